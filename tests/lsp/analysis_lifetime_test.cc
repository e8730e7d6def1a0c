// The analysis as a long-lived server runs it: a fatal end of the scan ends
// that analysis with zpp's message and leaves the next one as the first
// (no handle kept, no definition, no warning remembered), the files an
// editor holds are read instead of the disk's, and nothing is written into
// the user's tree or to the standard streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "tests/common/file_contents.h"
#include "tests/lsp/analysis_fixture.h"

namespace {

std::vector<std::string> sorted_lines(const document_analysis& analysis) {
  std::vector<std::string> lines;
  for (const message_record& message : analysis.messages) lines.push_back(message_line(analysis, message));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every handle above the standard ones is free.
void expect_no_handle_kept() {
  for (int handle = 3; handle < handle_limit; ++handle) EXPECT_FALSE(dos_handle_in_use(handle)) << "handle " << handle;
}

std::string many_definitions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "$define N" + std::to_string(i) + " " + std::to_string(i) + "\n";
  return text;
}

// A file that includes the next down to the last, which the document
// includes in turn: with the standard streams, the document, the output and
// the store file open, the fifteenth level finds no handle.
file_list include_chain(int levels) {
  file_list files;
  for (int level = 1; level < levels; ++level) {
    const std::string next = "chain" + std::to_string(level + 1) + ".h";
    files.push_back({"chain" + std::to_string(level) + ".h", "$include \"" + next + "\"\n"});
  }
  files.push_back({"chain" + std::to_string(levels) + ".h", "$define DEEP 1\n"});
  return files;
}

struct fatal_case {
  const char* name;
  file_list files;  // main.c is the document
};

void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.name; }

const file_list next_tree = {{"next.c", "$include \"defs.h\"\nSIZE N1 DEEP\n"}, {"defs.h", "$define SIZE 512\n"}};

std::vector<fatal_case> fatal_cases() {
  file_list too_deep = include_chain(20);
  too_deep.push_back({"main.c", "$include \"chain1.h\"\n"});
  return {
      // zpp refuses to include the output it writes, and its store file has
      // a name no source knows: the analysis writes both in memory, and an
      // include of either finds nothing, as zpp's does.
      {"IncludesItsOwnOutput", {{"main.c", "$include \"main.p\"\nA\n"}}},
      {"IncludesTheStoreName", {{"main.c", "$include \"zpp-analysis-store\"\nA\n"}}},
      {"TooManyDefines", {{"main.c", many_definitions(8001) + "N1\n"}}},
      {"IncludeTooDeep", too_deep},
      {"FileIncludesItself", {{"main.c", "A\n$include \"main.c\"\n"}}},
      {"MissingInclude", {{"main.c", "$define A 1\n$include \"missing.h\"\nA\n"}}},
      {"DefineCutByTheEnd", {{"main.c", "$define A 1\n$define B"}}},
      {"IncludeWithoutQuotes", {{"main.c", "$include defs.h\n"}}},
      // A name that ends with a separator names no file, though the file
      // without it was read already.
      {"IncludeNameEndsWithABackslash", {{"main.c", "$include \"defs.h\"\n$include \"defs.h\\\"\n"}}},
      {"IncludeNameEndsWithASlash", {{"main.c", "$include \"defs.h\"\n$include \"defs.h/\"\n"}}},
  };
}

class AnalysisFatalEnd : public testing::TestWithParam<fatal_case> {};

// The analysis gives zpp's messages, the last of them the fatal one, and
// says it ended early; the analysis after it is the one a fresh process
// gives, and so is the hundredth.
TEST_P(AnalysisFatalEnd, EndsTheAnalysisWithZppsMessageAndTheNextStartsAfresh) {
  file_list files = GetParam().files;
  files.insert(files.end(), next_tree.begin(), next_tree.end());
  const analysis_tree tree(files);
  const zpp_result zpp = run_zpp(tree, "main.c", {});
  ASSERT_FALSE(zpp.output_exists);
  const zpp_result next_zpp = run_zpp(tree, "next.c", {});

  const document_analysis first = analyse_document(tree.request("main.c"));
  EXPECT_TRUE(first.ended_early);
  EXPECT_EQ(sorted_lines(first), sorted(zpp.messages));
  EXPECT_FALSE(first.messages.empty() || first.messages.back().warning);
  expect_no_handle_kept();

  for (int run = 0; run < 100; ++run) analyse_document(tree.request("main.c"));
  expect_no_handle_kept();
  const document_analysis next = analyse_document(tree.request("next.c"));
  EXPECT_FALSE(next.ended_early);
  EXPECT_EQ(next.output, next_zpp.output);
  EXPECT_EQ(sorted_lines(next), sorted(next_zpp.messages));
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysisFatalEnd, testing::ValuesIn(fatal_cases()),
                         [](const testing::TestParamInfo<fatal_case>& info) { return info.param.name; });

// A chain one level short of the limit opens after any number of fatal
// ends: they give back every handle they took.
TEST(AnalysisLifetime, FatalEndsLeaveEveryHandleForTheNextIncludes) {
  file_list files = include_chain(14);
  files.push_back({"deep.c", "$include \"chain1.h\"\nDEEP\n"});
  files.push_back({"main.c", "$include \"missing.h\"\n"});
  const analysis_tree tree(files);
  const zpp_result zpp = run_zpp(tree, "deep.c", {});
  ASSERT_TRUE(zpp.output_exists);
  for (int run = 0; run < 100; ++run) ASSERT_TRUE(analyse_document(tree.request("main.c")).ended_early);
  const document_analysis deep = analyse_document(tree.request("deep.c"));
  EXPECT_FALSE(deep.ended_early);
  EXPECT_EQ(deep.output, zpp.output);
}

// What one analysis defined or warned about is nothing to the next: a name
// defined by the document before is not replaced, and the same warning is
// given each time the same document is analysed.
TEST(AnalysisLifetime, AnAnalysisDoesNotDependOnTheOnesBefore) {
  const analysis_tree tree({
      {"defines.c", "$define A 1\n$define A 2\nA\n"},
      {"uses.c", "A\n"},
  });
  const document_analysis first = analyse_document(tree.request("defines.c"));
  const document_analysis uses = analyse_document(tree.request("uses.c"));
  const document_analysis again = analyse_document(tree.request("defines.c"));
  EXPECT_EQ(uses.output, "A\r\n");
  EXPECT_TRUE(uses.replacements.empty());
  ASSERT_EQ(first.messages.size(), 1u);
  EXPECT_TRUE(first.messages[0].warning);
  EXPECT_EQ(sorted_lines(again), sorted_lines(first));
  EXPECT_EQ(again.output, first.output);
}

// The document's text and an included file that the editor holds are read
// from the editor, unsaved; the disk's files are not changed or read.
TEST(AnalysisLifetime, TheEditorsTextsAreReadInsteadOfTheDisks) {
  const analysis_tree tree({
      {"main.c", "$include \"defs.h\"\nON DISK\n"},
      {"inc/defs.h", "$define SIZE disk\n"},
  });
  analysis_request request = tree.request("main.c", {"inc"});
  request.document_text = "$include \"defs.h\"\nSIZE\r\n";
  const std::string header = tree.path_of("inc/defs.h");
  request.editor_text = [&](const std::string& path) -> std::optional<std::string> {
    if (path == header) return std::string("$define SIZE editor\n");
    return std::nullopt;
  };
  const document_analysis analysis = analyse_document(request);
  EXPECT_EQ(analysis.output, "\r\neditor\r\n");
  ASSERT_EQ(analysis.files.size(), 2u);
  EXPECT_EQ(analysis.files[0].text, request.document_text);
  EXPECT_EQ(analysis.files[1].name, "inc/defs.h");
  EXPECT_EQ(analysis.files[1].path, header);
  EXPECT_EQ(analysis.files[1].text, "$define SIZE editor\n");
  ASSERT_EQ(analysis.replacements.size(), 1u);
  EXPECT_EQ(analysis.replacements[0].name_span.begin, 18u);
  EXPECT_EQ(analysis.definitions[analysis.replacements[0].definition].value_span.file, 1);
}

// Analyses, ended early or not, write nothing into the tree (no output, no
// store file) and print nothing: their messages are only in the records.
TEST(AnalysisLifetime, WritesNothingIntoTheTreeOrToTheStandardStreams) {
  const file_list files = {
      {"main.c", "$define A 1\n$define A 2\n$foo\nA 'B\n"},
      {"fatal.c", "$include \"missing.h\"\n"},
      {"main.p", "an output zpp wrote before\n"},  // neither emptied nor removed
      {"fatal.p", "an output zpp wrote before\n"},
  };
  const analysis_tree tree(files);
  const std::set<std::string> before = list_entries(tree.work());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const document_analysis warned = analyse_document(tree.request("main.c"));
  const document_analysis fatal = analyse_document(tree.request("fatal.c"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(warned.messages.size(), 3u);
  EXPECT_EQ(fatal.messages.size(), 1u);
  EXPECT_EQ(list_entries(tree.work()), before);
  EXPECT_EQ(read_file(tree.work() / "main.p"), "an output zpp wrote before\n");
  EXPECT_EQ(read_file(tree.work() / "fatal.p"), "an output zpp wrote before\n");
}

// The output an analysis writes is the one an include of the output's name
// reaches, as zpp's is: the include is refused, not served from the output
// an earlier run of zpp left on disk.
TEST(AnalysisLifetime, AnIncludeOfTheOutputIsRefusedWhateverTheDiskHolds) {
  const analysis_tree tree({{"main.c", "$include \"main.p\"\nA\n"}, {"main.p", "$define A 1\n"}});
  const document_analysis analysis = analyse_document(tree.request("main.c"));
  EXPECT_EQ(read_file(tree.work() / "main.p"), "$define A 1\n");
  const zpp_result zpp = run_zpp(tree, "main.c", {});
  EXPECT_TRUE(analysis.ended_early);
  EXPECT_FALSE(zpp.output_exists);
  EXPECT_EQ(sorted_lines(analysis), sorted(zpp.messages));
  EXPECT_TRUE(analysis.definitions.empty());
}

}  // namespace
