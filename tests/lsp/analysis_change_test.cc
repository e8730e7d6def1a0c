// The analysis of a changed text, which goes on from a checkpoint of the
// analysis before and takes the rest from it where its scan meets that
// analysis again, against a whole analysis of the same text: after every
// edit of a random sequence (define lines, quotes, comment openers, CR LF,
// Ctrl-Z, bytes that are no UTF-8, cuts), at random places and at the edges
// of checkpoints, the records, messages, output and flags are the same, and
// every checkpoint says truly where the scan stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "lsp/analysis/analysis.h"
#include "tests/lsp/analysis_fixture.h"
#include "tests/lsp/analysis_listing.h"

namespace {

const std::vector<std::string> include_dirs = {"inc"};

// The first line where two listings differ, with the line before it.
void expect_same_listing(const document_analysis& changed, const document_analysis& whole) {
  std::istringstream a(analysis_listing(changed)), b(analysis_listing(whole));
  std::string line_a, line_b, before;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return;
    ASSERT_EQ(line_a.substr(0, 300), line_b.substr(0, 300)) << "listing line " << line << ", after: " << before.substr(0, 300);
    ASSERT_EQ(line_a, line_b) << "listing line " << line;
    before = line_a;
  }
}

// A whole analysis as a partial one that ended at point has it: the
// records, files and output made before point.
document_analysis truncated_to(document_analysis whole, const scan_checkpoint& point) {
  whole.files.resize(point.files);
  whole.definitions.resize(point.counts.definitions);
  whole.includes.resize(point.counts.includes);
  whole.replacements.resize(point.counts.replacements);
  whole.regions.resize(point.counts.regions);
  whole.messages.resize(point.counts.messages);
  whole.output.resize(point.output);
  // An include whose file's scan was still under way holds every later record.
  for (include_record& include : whole.includes) {
    if (include.scan_end.definitions > point.counts.definitions) include.scan_end = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  }
  return whole;
}

// Each checkpoint of an analysis of text stands after an LF of it, with the
// LFs, the offset as read and the records and output before it as they are.
void expect_true_checkpoints(const document_analysis& analysis, const std::string& text) {
  std::uint32_t previous = 0;
  for (const scan_checkpoint& point : analysis.checkpoints) {
    SCOPED_TRACE("checkpoint at " + std::to_string(point.at));
    ASSERT_GT(point.at, previous);
    previous = point.at;
    ASSERT_LE(point.at, text.size());
    EXPECT_EQ(text[point.at - 1], '\n');
    EXPECT_EQ(point.lines_before, std::count(text.begin(), text.begin() + point.at, '\n'));
    std::uint32_t dropped = 0;
    for (std::uint32_t at = 1; at < point.at; ++at) dropped += text[at - 1] == '\r' && text[at] == '\n';
    EXPECT_EQ(point.at_as_read, point.at - dropped);
    ASSERT_LE(point.counts.replacements, analysis.replacements.size());
    ASSERT_LE(point.counts.definitions, analysis.definitions.size());
    for (std::size_t i = 0; i < analysis.replacements.size(); ++i) {
      const replacement_record& r = analysis.replacements[i];
      if (r.name_span.file != 0) continue;
      EXPECT_EQ(i < point.counts.replacements, r.name_span.end <= point.at) << "replacement " << i;
      // An analysis that ended early keeps its offsets in the output as
      // the scan wrote it.
      const std::uint32_t output = analysis.ended_early ? point.output_as_scanned : point.output;
      if (i < point.counts.replacements) {
        EXPECT_LE(r.output_at, output);
      } else {
        EXPECT_GE(r.output_at, output);
      }
    }
    // No comment, literal or directive is open at a checkpoint: each region
    // of the document lies before it or after it, as its number says.
    ASSERT_LE(point.counts.regions, analysis.regions.size());
    for (std::size_t i = 0; i < analysis.regions.size(); ++i) {
      const region_record& r = analysis.regions[i];
      if (r.span.file != 0) continue;
      if (i < point.counts.regions) {
        EXPECT_LE(r.span.end, point.at) << "region " << i;
      } else {
        EXPECT_GE(r.span.begin, point.at) << "region " << i;
      }
    }
    for (std::size_t i = 0; i < analysis.definitions.size(); ++i) {
      const definition_record& d = analysis.definitions[i];
      if (d.directive.file == 0) {
        EXPECT_EQ(i < point.counts.definitions, d.directive.begin < point.at) << "definition " << i;
      }
    }
    if (!analysis.ended_early) {
      ASSERT_LE(point.output, analysis.output.size());
      EXPECT_EQ(point.output - point.output_as_scanned,
                std::count(analysis.output.begin(), analysis.output.begin() + point.output, '\n'));
    }
  }
}

class edit_generator {
 public:
  explicit edit_generator(unsigned seed) : random_(seed) {}

  unsigned pick(unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random_); }

  std::string name() {
    static const char* const names[] = {"A", "B", "SIZE", "MAX_USERS", "name_2", "unused", "NEW"};
    return names[pick(7)];
  }

  std::string line() {
    // Literals and comments left open are rare, as in real sources: the
    // edits make more of them.
    switch (pick(60)) {
      case 0: return "// it's " + name();
      case 1: return "/* open " + name();
      case 2: return name() + " */ " + name();
      case 3:
      case 4: return "$define " + name() + " " + std::to_string(pick(100));
      case 5: return "$include \"common.h\"";
      case 6:
      case 7:
      case 8: return "int " + name() + " = " + name() + "; /* " + name() + " */ " + name();
      case 9:
      case 10:
      case 11: return "printf(\"" + name() + " %d\", " + name() + ");";
      default: return "    total += " + name() + " * " + name() + " + count;";
    }
  }

  std::string document(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += line() + (pick(10) == 0 ? "\r\n" : "\n");
    return text;
  }

  // Where an edit goes: anywhere, or at a checkpoint's edge.
  std::size_t place(const std::string& text, const document_analysis& analysis) {
    if (!analysis.checkpoints.empty() && pick(3) == 0) {
      const std::size_t at = analysis.checkpoints[pick(static_cast<unsigned>(analysis.checkpoints.size()))].at;
      return std::min(text.size(), at + pick(3) - std::min<std::size_t>(at, 1));
    }
    return pick(static_cast<unsigned>(text.size() + 1));
  }

  void edit(std::string& text, const document_analysis& analysis) {
    static const char* const inserts[] = {"\"", "'", "/*", "*/", "\r\n", "\n", "\r", "\x1a", "\xff\xfe", "\\", "$", "A ", "NEW"};
    // A Ctrl-Z ends the text as read; taken out again soon, so that the
    // edits after it are read too.
    if (const std::size_t ctrl_z = text.find('\x1a'); ctrl_z != std::string::npos && pick(2) == 0) {
      text.erase(ctrl_z, 1);
      return;
    }
    const std::size_t at = place(text, analysis);
    switch (pick(5)) {
      case 0: {  // a define line at a line start
        const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t line_start = at == 0 || start == std::string::npos ? 0 : start + 1;
        text.insert(line_start, "$define " + name() + " " + std::to_string(pick(9)) + "\n");
        break;
      }
      case 1:  // a cut
        text.erase(at, std::min<std::size_t>(text.size() - at, 1 + pick(40)));
        break;
      case 2:  // a line of code
        text.insert(at, line() + "\n");
        break;
      default: text.insert(at, inserts[pick(std::size(inserts))]); break;
    }
  }

 private:
  std::mt19937 random_;
};

class AnalysisOfAChange : public testing::TestWithParam<unsigned> {};

TEST_P(AnalysisOfAChange, IsTheWholeAnalysisOfTheNewText) {
  edit_generator generate(GetParam());
  // Half the seeds begin with a header of a hundred definitions, so that
  // the store after them is copied and put back from change to change.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "$define MANY_" + std::to_string(i) + " " + std::to_string(i) + "\n";
  std::string text = (GetParam() % 2 == 1 ? "$include \"many.h\"\n" : "") + generate.document(2500);
  const analysis_tree tree({{"main.c", text},
                            {"inc/common.h", "$define SIZE 512\n$define B SIZE+1\n// it's here\n"},
                            {"inc/many.h", many},
                            {"other.c", ""}});
  analysis_request request = tree.request("main.c", include_dirs);
  document_analysis analysis = analyse_document(request);
  ASSERT_GT(analysis.checkpoints.size(), 5u);
  int taken_from_before = 0;  // analyses that met the one before and took its rest
  for (int step = 0; step < 40; ++step) {
    generate.edit(text, analysis);
    SCOPED_TRACE("step " + std::to_string(step));
    request.document_text = text;
    // Now and then an answer needs only the text up to a place: the
    // analysis ends at the checkpoint after it, and the next goes on from
    // there.
    request.needed_to = generate.pick(4) == 0 ? generate.pick(static_cast<unsigned>(text.size())) : UINT32_MAX;
    // Every other analysis takes the records of the one before instead of
    // copying them; a partial one must leave it as it was.
    const bool taking = step % 2 == 0;
    const std::string listing_before = taking ? analysis_listing(analysis) : "";
    document_analysis changed =
        taking ? analyse_document_change_taking(request, analysis) : analyse_document_change(request, analysis);
    if (taking && changed.partial) {
      ASSERT_EQ(analysis_listing(analysis), listing_before);
    }
    request.needed_to = UINT32_MAX;
    const document_analysis whole = analyse_document(request);
    if (changed.partial) {
      ASSERT_FALSE(changed.checkpoints.empty());
      EXPECT_EQ(changed.scanned_to, changed.checkpoints.back().at);
      // A whole analysis that a fatal end cut later has no output and keeps
      // its offsets as the scan wrote them: the partial one cannot be cut from it.
      if (!whole.ended_early) {
        ASSERT_NO_FATAL_FAILURE(expect_same_listing(changed, truncated_to(whole, changed.checkpoints.back())));
      }
    } else {
      ASSERT_NO_FATAL_FAILURE(expect_same_listing(changed, whole));
    }
    expect_true_checkpoints(changed, text);
    if (HasFatalFailure() || HasFailure()) return;
    taken_from_before += !changed.partial && changed.scanned_to < text.size();
    analysis = std::move(changed);
  }
  EXPECT_GE(taken_from_before, 2);
}

INSTANTIATE_TEST_SUITE_P(RandomEdits, AnalysisOfAChange, testing::Range(0u, 24u));

// An edit of a line of code in the middle of a long document is scanned
// from the checkpoint before it to the one after it, not to the end.
TEST(AnalysisOfAChange, AnEditInCodeScansOnlyAroundIt) {
  edit_generator generate(7);
  std::string text = "$include \"common.h\"\n";
  for (int i = 0; i < 20000; ++i) text += "    total += SIZE * B + count_" + std::to_string(i) + ";\n";
  const analysis_tree tree({{"main.c", text}, {"inc/common.h", "$define SIZE 512\n$define B SIZE+1\n"}});
  analysis_request request = tree.request("main.c", include_dirs);
  const document_analysis before = analyse_document(request);
  const std::size_t middle = text.find("count_10000;");
  text.insert(middle, "B + ");
  request.document_text = text;
  const document_analysis changed = analyse_document_change(request, before);
  expect_same_listing(changed, analyse_document(request));
  EXPECT_LT(changed.scanned_to - changed.scanned_from, 40000u);
  EXPECT_LE(changed.scanned_from, middle);
  EXPECT_GE(changed.scanned_to, middle);

  // A define just after the $include is scanned from the line after it,
  // not with the header again, and on to the end: every later name may
  // mean something else now.
  const std::size_t second_line = text.find('\n') + 1;
  text.insert(second_line, "$define count_5 five\n");
  request.document_text = text;
  const document_analysis defined = analyse_document_change(request, changed);
  expect_same_listing(defined, analyse_document(request));
  EXPECT_EQ(defined.scanned_from, second_line);
  EXPECT_EQ(defined.scanned_to, text.size());
}

}  // namespace

// Lines put in just at a checkpoint meet the analysis before at that same
// checkpoint, which then stands twice: where it was, and after the lines.
TEST(AnalysisOfAChange, LinesPutInAtACheckpointMeetItThere) {
  std::string text = "$include \"common.h\"\n";
  for (int i = 0; i < 2000; ++i) text += "    total += SIZE * B + count_" + std::to_string(i) + ";\n";
  const analysis_tree tree({{"main.c", text}, {"inc/common.h", "$define SIZE 512\n$define B SIZE+1\n"}});
  analysis_request request = tree.request("main.c", include_dirs);
  const document_analysis before = analyse_document(request);
  ASSERT_GT(before.checkpoints.size(), 3u);
  const std::uint32_t at = before.checkpoints[2].at;
  for (const char* lines : {"x = B;\n", "x = B;\ny = SIZE;\n"}) {
    for (const bool taking : {false, true}) {
      SCOPED_TRACE(std::string(lines) + (taking ? " taking" : " copying"));
      std::string changed_text = text;
      changed_text.insert(at, lines);
      request.document_text = changed_text;
      document_analysis taken = before;
      const document_analysis changed =
          taking ? analyse_document_change_taking(request, taken) : analyse_document_change(request, before);
      EXPECT_LT(changed.scanned_to, changed_text.size());
      expect_same_listing(changed, analyse_document(request));
      expect_true_checkpoints(changed, changed_text);
    }
  }
}

// An edit above the first checkpoint, in a comment over the $include line,
// is scanned from the top, and through the included file again, but not to
// the end: the scan meets the analysis before after the $include line.
TEST(AnalysisOfAChange, AnEditAboveTheIncludeMeetsTheAnalysisBeforeAfterIt) {
  std::string text = "/* top */\n$include \"common.h\"\n";
  for (int i = 0; i < 20000; ++i) text += "    total += SIZE * B + count_" + std::to_string(i) + ";\n";
  const analysis_tree tree({{"main.c", text}, {"inc/common.h", "$define SIZE 512\n$define B SIZE+1\n"}});
  analysis_request request = tree.request("main.c", include_dirs);
  document_analysis before = analyse_document(request);
  text.insert(3, "the ");
  request.document_text = text;
  const document_analysis changed = analyse_document_change_taking(request, before);
  expect_same_listing(changed, analyse_document(request));
  expect_true_checkpoints(changed, text);
  EXPECT_EQ(changed.scanned_from, 0u);
  EXPECT_LT(changed.scanned_to, 20000u);
}
