// The output preview's map from each output line to the source line it
// starts with.
#include <gtest/gtest.h>

#include <algorithm>

#include "lsp/features/output_lines.h"
#include "tests/lsp/analysis_fixture.h"

namespace {

// "NAME:LINE" (from 1) for each output line, "?" for a line left unplaced.
std::vector<std::string> placed_lines(const document_analysis& analysis) {
  std::vector<std::string> places;
  for (const output_line_source& source : output_line_sources(analysis)) {
    if (source.file < 0) {
      places.push_back("?");
      continue;
    }
    const scanned_file& file = analysis.files[static_cast<std::size_t>(source.file)];
    const auto line = 1 + std::count(file.text.begin(), file.text.begin() + source.offset, '\n');
    places.push_back(file.name + ":" + std::to_string(line));
  }
  return places;
}

}  // namespace

// Each case's output lines, with the line of the source each one starts
// with: lines that directives leave out, a value that starts a line, a
// header read twice, CR LF, a Ctrl-Z, a comment over lines and a last line
// without its LF.
TEST(OutputLineSources, EachLineLeadsToTheLineItStartsWith) {
  struct row {
    const char* name;
    file_list files;
    std::vector<std::string> places;
  };
  const row rows[] = {
      {"definitions leave no line",
       {{"main.c", "$define A 1\n$define B 2\nA B\nend\n"}},
       {"main.c:3", "main.c:4"}},
      {"a value starts the line",
       {{"main.c", "$define V value\nV\nV tail\n"}},
       {"main.c:2", "main.c:3"}},
      {"a header read twice, and the include's line end",
       {{"main.c", "top\n$include \"h.h\"\nmid\n$include \"h.h\"\n"}, {"h.h", "$define X 1\nX in h\n"}},
       {"main.c:1", "./h.h:2", "main.c:2", "main.c:3", "./h.h:2", "main.c:4"}},
      {"CR LF line ends",
       {{"main.c", "one\r\n$define Q q\r\ntwo Q\r\nthree"}},
       {"main.c:1", "main.c:3", "main.c:4"}},
      {"a Ctrl-Z ends the file", {{"main.c", "kept\n\x1alost\nlost\n"}}, {"main.c:1"}},
      {"a comment over lines is copied",
       {{"main.c", "/* one\n$define NOT 1\n*/ NOT\n"}},
       {"main.c:1", "main.c:2", "main.c:3"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const analysis_tree tree(r.files);
    const document_analysis analysis = analyse_document(tree.request("main.c"));
    ASSERT_FALSE(analysis.ended_early);
    EXPECT_EQ(placed_lines(analysis), r.places);
  }
}

TEST(OutputLineSources, AnAnalysisThatEndedEarlyHasNoLines) {
  const analysis_tree tree(file_list{{"main.c", "text\n$include \"gone.h\"\n"}});
  const document_analysis analysis = analyse_document(tree.request("main.c"));
  ASSERT_TRUE(analysis.ended_early);
  EXPECT_TRUE(output_line_sources(analysis).empty());
}
