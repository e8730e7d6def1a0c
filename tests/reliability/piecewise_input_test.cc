// A source that arrives in pieces: the run reads it from a FIFO that the
// test writes a piece at a time, waiting until each has been read, so every
// piece comes to the scanner as a buffer of its own. A name cut into
// several pieces must still be looked up whole, also when the source ends
// right after it. A header that is a FIFO is read from its writer by each
// source that includes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"
#include "tests/reliability/fifo_feed.h"

namespace fs = std::filesystem;

namespace {

struct piece_row {
  std::string name;
  std::vector<std::string> pieces;  // after the definitions of abcdef and Ab_9cD
  std::string expected;             // the output, before text mode
};

void PrintTo(const piece_row& row, std::ostream* os) { *os << row.name; }

class PiecewiseSource : public testing::TestWithParam<piece_row> {};

TEST_P(PiecewiseSource, ReplacesACutNameWhole) {
  const piece_row& row = GetParam();
  scratch_directory area;
  ASSERT_EQ(mkfifo((area.work() / "s.c").c_str(), 0600), 0);
  ignored_sigpipe sigpipe_guard;

  const pid_t child = start_binary(area, {"s.c"});
  ASSERT_GT(child, 0);
  const int fd = open_fifo_for_writing(area.work() / "s.c", child);
  bool fed = fd >= 0;
  std::vector<std::string> pieces = {"$define abcdef whole\n$define Ab_9cD mixed\n"};
  pieces.insert(pieces.end(), row.pieces.begin(), row.pieces.end());
  for (const std::string& piece : pieces) {
    fed = fed && write_all(fd, piece) && wait_until_read(fd, child);
  }
  if (fd >= 0) close(fd);
  const int status = wait_bounded(child);

  ASSERT_TRUE(fed) << "the run did not take every piece";
  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(area.work() / "s.p"), crlf(row.expected));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

const piece_row piece_rows[] = {
    {"InThreePiecesWithADelimiter", {"abc", "de", "f "}, "whole "},
    {"InThreePiecesAtTheEnd", {"abc", "de", "f"}, "whole"},
    {"OfMixedBytesAtTheEnd", {"x Ab_", "9cD"}, "x mixed"},
    {"OfMixedBytesCutAtEveryByte", {"A", "b", "_", "9", "c", "D", ";"}, "mixed;"},
    {"AsTheOnlyTextOfEachPiece", {"a", "b", "c", "d", "e", "f", "\n"}, "whole\n"},
};

INSTANTIATE_TEST_SUITE_P(Pieces, PiecewiseSource, testing::ValuesIn(piece_rows),
                         [](const testing::TestParamInfo<piece_row>& info) { return info.param.name; });

// A header that is a FIFO, included first by two sources while nothing is
// defined: a regular file read so would stay open for the next source and
// be read again with positioned reads; a FIFO must be opened again by each
// source and read from its writer, here with another definition each time.
TEST(FifoHeader, IsOpenedAndReadAgainByEachSource) {
  scratch_directory area;
  write_file(area.work() / "a.c", "$include \"inc.h\"\nN\n");
  write_file(area.work() / "b.c", "$include \"inc.h\"\nN\n");
  ASSERT_EQ(mkfifo((area.work() / "inc.h").c_str(), 0600), 0);
  ignored_sigpipe sigpipe_guard;

  const pid_t child = start_binary(area, {"a.c", "b.c"});
  ASSERT_GT(child, 0);
  auto feed = [&](const std::string& definition) {
    const int fd = open_fifo_for_writing(area.work() / "inc.h", child);
    const bool written = fd >= 0 && write_all(fd, definition);
    if (fd >= 0) close(fd);
    return written;
  };
  // The second writer waits for the echo of b.c, so that it cannot join
  // the first source's open of the FIFO before that source has closed it.
  auto b_c_begun = [&] {
    for (int wait = 0; wait < 3000; ++wait) {
      if (read_file(area.out()).find("b.c\n") != std::string::npos) return true;
      siginfo_t ended{};
      if (waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child) return false;
      usleep(10000);
    }
    return false;
  };
  const bool fed = feed("$define N 1\n") && b_c_begun() && feed("$define N 2\n");
  const int status = wait_bounded(child);

  ASSERT_TRUE(fed) << "the run did not open the header once for each source";
  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(area.out()), "a.c\nb.c\n");
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("\n1\n"));
  EXPECT_EQ(read_file(area.work() / "b.p"), crlf("\n2\n"));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

}  // namespace
