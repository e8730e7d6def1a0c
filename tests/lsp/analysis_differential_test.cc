// The analysis against the zpp binary on generated trees: sources with
// definitions (some of a name defined before, some too long), includes
// across "." and two -I directories (one file in two of them, one nested,
// one missing), comments, literals and apostrophes, CR LF and lone CR line
// ends, a Ctrl-Z, and directives that end a run. For every source, the
// output rebuilt from the records (values in place of the replaced names,
// included files in place of their directives) is the analysis's output,
// which is the file zpp writes byte for byte; every message is a line that
// zpp prints under ZPP_DIAGNOSTICS=locations,warnings, and zpp prints no
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/common/file_contents.h"
#include "tests/e2e/e2e_case.h"
#include "tests/lsp/analysis_fixture.h"

namespace {

const std::vector<std::string> include_dirs = {"inc", "lib"};

// Generates the lines of one file from a seed: each a directive or a line
// of code, with names that the tree defines and some it does not.
class tree_generator {
 public:
  explicit tree_generator(unsigned seed) : random_(seed) {}

  std::string file(int lines, bool may_end_run) {
    std::string text;
    const bool crlf = pick(3) == 0;
    for (int i = 0; i < lines; ++i) {
      text += line(may_end_run);
      text += crlf || pick(8) == 0 ? "\r\n" : "\n";
    }
    if (pick(6) == 0) text += "tail " + name();  // no line end at the end
    if (pick(10) == 0) text += "\x1a$define LOST 1\n";
    return text;
  }

 private:
  std::mt19937 random_;

  unsigned pick(unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random_); }

  std::string name() {
    static const char* const names[] = {"A", "B", "SIZE", "MAX_USERS", "name_2", "Q", "unused", "LONGER_NAME"};
    return names[pick(8)];
  }

  std::string value() {
    static const char* const values[] = {"1", "512", "x+y", "\"s\"", "it's", "/*", "*/", "B", "A"};
    return values[pick(9)];
  }

  std::string line(bool may_end_run) {
    switch (pick(may_end_run ? 16 : 14)) {
      case 0:
      case 1: return "$define " + name() + " " + value();
      case 2: return "$define " + name() + "\t" + value() + " trailing text " + name();
      case 3: return "$include \"common.h\"";
      case 4: return "$include \"deep.h\"";
      case 5: return "$include \"only_here.h\"";
      case 6: return "int " + name() + " = " + name() + "; /* " + name() + " */ " + name();
      case 7: return "// it's " + name() + " and " + name();
      case 8: return "printf(\"" + name() + " %d\", " + name() + ");";
      case 9: return "x = '" + name() + "' + " + name() + "\\" + name();
      case 10: return "/* open " + name();
      case 11: return name() + "*/ " + name() + " $not_first " + name();
      case 12: {
        // A keyword's delimiter vanishes with it, also one that opens a
        // literal or a comment with the byte after it.
        static const char* const delimiters[] = {" ", "/*", "\"", "'"};
        return std::string("$ifdef") + delimiters[pick(4)] + name() + " rest";
      }
      case 13: return name() + name() + " " + name() + "_ _" + name();
      case 14: return pick(2) == 0 ? "$include \"missing.h\"" : "$include common.h";
      default: return "$define " + std::string(300, 'N') + " 1";
    }
  }
};

// Seeds from large_tree_seeds on make a main.c of several stream buffers,
// so tokens, directives and CR LF pairs are cut by refills.
constexpr unsigned large_tree_seeds = 1000;

file_list generated_tree(unsigned seed) {
  tree_generator generate(seed);
  return {
      {"main.c", generate.file(seed >= large_tree_seeds ? 9000 : 24, seed % 3 == 0)},
      {"second.c", generate.file(12, false)},
      {"inc/common.h", generate.file(8, false)},
      {"lib/common.h", "$define SHADOWED 1\n"},
      {"lib/deep.h", "$include \"common.h\"\n" + generate.file(4, false)},
      {"only_here.h", generate.file(3, false)},
  };
}

class AnalysisAgainstZpp : public testing::TestWithParam<unsigned> {};

TEST_P(AnalysisAgainstZpp, RecordsRebuildTheOutputAndMessagesAreZppsLines) {
  const file_list files = generated_tree(GetParam());
  const analysis_tree tree(files);
  for (const std::string source : {"main.c", "second.c"}) {
    SCOPED_TRACE(source);
    const document_analysis analysis = analyse_document(tree.request(source, include_dirs));
    const zpp_result zpp = run_zpp(tree, source, include_dirs);

    EXPECT_EQ(analysis.ended_early, !zpp.output_exists);
    if (zpp.output_exists) {
      EXPECT_EQ(analysis.output, zpp.output);
      EXPECT_EQ(rebuilt_output(analysis), analysis.output);
    }
    // zpp prints errors on standard output and warnings on standard error,
    // so only the order within each is known.
    std::vector<std::string> lines;
    for (const message_record& message : analysis.messages) lines.push_back(message_line(analysis, message));
    std::vector<std::string> zpp_lines = zpp.messages;
    std::sort(lines.begin(), lines.end());
    std::sort(zpp_lines.begin(), zpp_lines.end());
    EXPECT_EQ(lines, zpp_lines);
  }
}

// Sources the driver refuses, or runs it ends before any source: the
// analysis gives zpp's message and nothing else, and writes no output.
struct refused_case {
  const char* name;
  std::string document;                                 // as named on zpp's command line
  std::vector<std::pair<std::string, std::string>> hard_links{};  // second name, file it names
  std::vector<std::pair<std::string, std::string>> links{};       // symbolic link, its target
  std::vector<std::string> include_dirs{};
  bool ends_early = false;  // zpp ends the run (status 6) rather than skipping the source
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

std::vector<refused_case> refused_cases() {
  return {
      {.name = "OutputHardLinkedToTheSource", .document = "src/main.c", .hard_links = {{"src/main.p", "src/main.c"}}},
      {.name = "OutputLinkedToTheSource", .document = "src/main.c", .links = {{"src/main.p", "main.c"}}},
      {.name = "OutputLinkedToTheSourceFromAbove", .document = "src/main.c", .links = {{"src/main.p", "../top.c"}}},
      {.name = "SourceEndingInP", .document = "prog.p"},
      {.name = "SeventeenIncludeDirectories", .document = "src/main.c",
       .include_dirs = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"},
       .ends_early = true},
  };
}

class RefusedSource : public testing::TestWithParam<refused_case> {};

TEST_P(RefusedSource, GivesZppsMessageAndNoOutput) {
  const refused_case& c = GetParam();
  if (const char* reason = host_skip_reason(c.name)) GTEST_SKIP() << reason;
  const std::string source_text = "$define SIZE 1\nSIZE\n";
  const analysis_tree tree({{"src/main.c", source_text}, {"prog.p", source_text}});
  // The top file is the second name of src/main.c through src/main.p's link.
  std::filesystem::create_hard_link(tree.work() / "src/main.c", tree.work() / "top.c");
  for (const auto& [name, file] : c.hard_links) std::filesystem::create_hard_link(tree.work() / file, tree.work() / name);
  for (const auto& [name, target] : c.links) std::filesystem::create_symlink(target, tree.work() / name);

  // Every document holds the same text, the editor's.
  analysis_request request = tree.request("src/main.c", c.include_dirs);
  request.document_name = c.document;
  const document_analysis analysis = analyse_document(request);
  std::vector<std::string> lines;
  for (const message_record& message : analysis.messages) lines.push_back(message_line(analysis, message));
  const zpp_result zpp = run_zpp(tree, c.document, c.include_dirs);

  EXPECT_EQ(lines, zpp.messages);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(analysis.ended_early, c.ends_early);
  EXPECT_TRUE(analysis.output.empty());
  EXPECT_TRUE(analysis.replacements.empty()) << "a refused source is not scanned";
  EXPECT_EQ(read_file(tree.work() / "src/main.c"), source_text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSource, testing::ValuesIn(refused_cases()),
                         [](const testing::TestParamInfo<refused_case>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(GeneratedTrees, AnalysisAgainstZpp, testing::Range(1u, 61u));
INSTANTIATE_TEST_SUITE_P(LargeGeneratedTrees, AnalysisAgainstZpp,
                         testing::Range(large_tree_seeds, large_tree_seeds + 4));

}  // namespace
