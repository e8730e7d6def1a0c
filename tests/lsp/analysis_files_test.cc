// What an analysis reads, and how much it does: only regular files (a
// device or a FIFO gets "cannot open" on its include instead of a read
// that could wait for ever or never end), a header unchanged on disk from
// memory, output up to a bound, and no more once its caller asks it to
// stop. And what it leaves: the caller's files open, its hooks unset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/memory_files.h"
#include "preprocessor/source_place.h"
#include "preprocessor/scan_watcher.h"
#include "support/tracked_files.h"
#include "tests/common/file_contents.h"
#include "tests/e2e/e2e_case.h"
#include "tests/lsp/analysis_fixture.h"

namespace fs = std::filesystem;

namespace {

struct unreadable_case {
  const char* name;
  std::string include;  // the include's name, as written
  bool fifo = false;    // the test makes a FIFO at include in the tree
};

void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.name; }

class UnreadableInclude : public testing::TestWithParam<unreadable_case> {};

// The include of a file that is no regular one ends the analysis with
// "cannot open" on the include's line; the analysis returns (a FIFO with no
// writer, or the process's own standard input, would keep a read waiting).
TEST_P(UnreadableInclude, EndsTheAnalysisWithCannotOpenOnTheInclude) {
  const unreadable_case& c = GetParam();
  if (const char* reason = host_skip_reason(c.name)) GTEST_SKIP() << reason;
  const analysis_tree tree({{"main.c", "A\n$include \"" + c.include + "\"\nB\n"}});
  if (c.fifo) {
    ASSERT_EQ(std::system(("mkfifo '" + tree.path_of(c.include) + "'").c_str()), 0);
  }

  const document_analysis analysis = analyse_document(tree.request("main.c"));
  EXPECT_TRUE(analysis.ended_early);
  ASSERT_EQ(analysis.messages.size(), 1u);
  EXPECT_EQ(message_line(analysis, analysis.messages[0]), "main.c:2: cannot open " + c.include);
  EXPECT_EQ(analysis.messages[0].kind, message_kind::include_not_found);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableInclude,
                         testing::Values(unreadable_case{"ADevice", "/dev/zero"},
                                         unreadable_case{"TheServersStandardInput", "/dev/stdin"},
                                         unreadable_case{"AFifo", "fifo", true}),
                         [](const testing::TestParamInfo<unreadable_case>& info) { return info.param.name; });

// A header is read from disk again only when it changed: the same size and
// modification time give the text read before, even where the bytes
// differ (proof that the disk was not read), and a new size the new text.
TEST(AnalysisFiles, AnUnchangedHeaderIsNotReadAgain) {
  const analysis_tree tree({{"main.c", "$include \"defs.h\"\nSIZE\n"}, {"defs.h", "$define SIZE 111\n"}});
  const fs::path header = tree.work() / "defs.h";
  // A time in whole seconds, which every host sets and gives back exactly.
  const fs::file_time_type modified = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(header));
  fs::last_write_time(header, modified);
  EXPECT_EQ(analyse_document(tree.request("main.c")).output, "\r\n111\r\n");

  write_file(header, "$define SIZE 222\n");
  fs::last_write_time(header, modified);
  EXPECT_EQ(analyse_document(tree.request("main.c")).output, "\r\n111\r\n") << "read from memory";

  write_file(header, "$define SIZE 3333\n");
  fs::last_write_time(header, modified);
  EXPECT_EQ(analyse_document(tree.request("main.c")).output, "\r\n3333\r\n") << "its size changed";

  write_file(header, "$define SIZE 4444\n");
  fs::last_write_time(header, modified + std::chrono::seconds(2));
  EXPECT_EQ(analyse_document(tree.request("main.c")).output, "\r\n4444\r\n") << "its time changed";
}

// A small document that includes a header of 1 MiB three hundred times
// would write 300 MiB: the analysis stops at its bound, 256 MiB for any
// document under 4 MiB, and says so.
TEST(AnalysisFiles, TheOutputStopsAtItsBoundWithAMessage) {
  std::string document;
  for (int i = 0; i < 300; ++i) document += "$include \"big.h\"\n";
  const std::string line(1023, 'x');
  std::string big;
  for (int i = 0; i < 1024; ++i) big += line + "\n";
  const analysis_tree tree({{"main.c", document}, {"big.h", big}});

  const document_analysis analysis = analyse_document(tree.request("main.c"));
  EXPECT_TRUE(analysis.ended_early);
  EXPECT_TRUE(analysis.output.empty());
  ASSERT_FALSE(analysis.messages.empty());
  EXPECT_EQ(analysis.messages.back().text,
            "the output passed 268435456 bytes, the most an analysis of this document writes: the analysis stops "
            "there");
}

// A stop asked for ends the analysis at once, with no message of its own,
// and the next analysis is a whole one.
TEST(AnalysisFiles, AStopAskedForEndsTheAnalysisAndTheNextRunsWhole) {
  const analysis_tree tree(file_list{{"main.c", "$define A 1\nA\n$include \"missing.h\"\n"}});
  std::atomic<bool> stop{true};
  analysis_request request = tree.request("main.c");
  request.stop = &stop;
  const document_analysis stopped = analyse_document(request);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.ended_early);
  EXPECT_TRUE(stopped.messages.empty());

  stop = false;
  const document_analysis whole = analyse_document(request);
  EXPECT_FALSE(whole.stopped);
  ASSERT_EQ(whole.messages.size(), 1u);
  EXPECT_EQ(whole.messages[0].text, "cannot open missing.h");
  EXPECT_EQ(whole.replacements.size(), 1u);
}

// An analysis closes what it opened and nothing else, and puts back every
// hook it set, also after a fatal end: its caller's tracked file stays
// open, messages are printed again, no watcher follows the next scan,
// writes go to the disk again.
TEST(AnalysisFiles, LeavesTheCallersFilesOpenAndItsHooksUnset) {
  const analysis_tree tree({{"main.c", "A\n"}, {"fatal.c", "$include \"missing.h\"\n"}, {"mine.txt", "mine\n"}});
  const int mine = tracked_open(tree.path_of("mine.txt").c_str(), open_read_only, TF_BINARY);
  ASSERT_GE(mine, 0);
  for (const char* document : {"main.c", "fatal.c"}) {
    SCOPED_TRACE(document);
    analyse_document(tree.request(document));
    EXPECT_NE(file_table[mine], nullptr);
    EXPECT_EQ(set_message_taker(nullptr), nullptr);
    EXPECT_EQ(scan_watch, nullptr);
    EXPECT_EQ(current_memory_file_source(), nullptr);
    EXPECT_FALSE(set_memory_writes(false));
  }
  tracked_close(mine);
}

}  // namespace
