// Runs that meet the limits of their surroundings: a standard output or an
// output that is a pipe whose reader has gone, a file size limit and a
// descriptor limit, each set on the built binary as a shell pipeline,
// `ulimit -f` or `ulimit -n` would set it. Whatever ends such a run, it
// leaves no partial output and no store file, and the outputs of the
// sources finished before stay.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

constexpr std::size_t output_buffer_bytes = 256 * 1024;  // what one write of the output carries

// Lines of text that come out of the run as they went in, about `bytes` of them.
std::string plain_lines(std::size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) text += "line " + std::to_string(line) + " of plain text\n";
  return text;
}

bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

bool killed_by(int wait_status, int signal_number) {
  return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number;
}

// A pipe for the run's standard output; the test keeps the reading end.
struct output_pipe {
  int read_end = -1;
  int write_end = -1;
  output_pipe() {
    int ends[2];
    if (pipe(ends) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~output_pipe() {
    close_reader();
    close_writer();
  }
  output_pipe(const output_pipe&) = delete;
  output_pipe& operator=(const output_pipe&) = delete;
  void close_reader() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_writer() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  // Reads exactly count bytes; what arrived before the pipe ended otherwise.
  std::string read_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = read(read_end, bytes.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
};

// A reader that is gone before the run's fatal message: the run ends as a
// pipeline's writer does, killed by SIGPIPE, or, with SIGPIPE ignored as a
// shell's trap can leave it, with status 10; either way its output and its
// store file are removed (they stayed when SIGPIPE killed the run outright).
TEST(ClosedPipe, AFatalMessageLeavesNoPartialFiles) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored at start" : "SIGPIPE as the run got it");
    scratch_directory area;
    write_file(area.work() / "y.c", plain_lines(2 * output_buffer_bytes) + "$include \"missing.h\"\n");
    output_pipe out;
    ASSERT_GE(out.read_end, 0);
    out.close_reader();
    binary_options options;
    options.standard_output = out.write_end;
    if (ignored) options.ignored_signals = {SIGPIPE};
    const int status = run_binary(area, {"y.c"}, options);

    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << describe_wait_status(status);
    } else {
      EXPECT_TRUE(killed_by(status, SIGPIPE)) << describe_wait_status(status);
    }
    EXPECT_FALSE(present(area.work() / "y.p")) << "partial output left behind";
    EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
  }
}

// The reader takes the echo of the first source and goes; the run dies of
// SIGPIPE at the echo of the second, between sources, where the store file
// serving the whole run exists and no output is being written.
TEST(ClosedPipe, ARunKilledBetweenSourcesLeavesNoStoreFile) {
  scratch_directory area;
  const fs::path first = area.work() / "a.c";
  ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
  write_file(area.work() / "s.c", "second\n");
  ignored_sigpipe sigpipe_guard;
  output_pipe out;
  ASSERT_GE(out.read_end, 0);
  binary_options options;
  options.standard_output = out.write_end;
  const pid_t child = start_binary(area, {"a.c", "s.c"}, options);
  ASSERT_GT(child, 0);
  out.close_writer();
  EXPECT_EQ(out.read_bytes(4), "a.c\n");
  out.close_reader();
  // a.c is fed only now, so the run reaches the next echo after the reader left.
  const int fd = open_fifo_for_writing(first, child);
  const bool fed = fd >= 0 && write_all(fd, "$define A 1\nfirst A\n");
  if (fd >= 0) close(fd);
  const int status = wait_bounded(child);
  ASSERT_TRUE(fed) << "the run never read a.c";

  EXPECT_TRUE(killed_by(status, SIGPIPE)) << describe_wait_status(status);
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("first 1\n")) << "a finished output must stay";
  EXPECT_FALSE(present(area.work() / "s.p"));
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
}

// An output that is a FIFO whose reader goes away: the full buffer that
// meets the closed pipe is written behind the scan, by a thread of its own,
// and the run must still end by SIGPIPE with its files removed (the
// signal used to kill the run in that thread before any cleanup).
TEST(ClosedPipe, AWriteBehindIntoAPipeWithoutReaderLeavesNoStoreFile) {
  scratch_directory area;
  write_file(area.work() / "y.c", plain_lines(3 * output_buffer_bytes));
  const fs::path output = area.work() / "y.p";
  ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
  const pid_t child = start_binary(area, {"y.c"});
  ASSERT_GT(child, 0);
  const int reader = open(output.c_str(), O_RDONLY);  // returns once the run has opened its output
  ASSERT_GE(reader, 0);
  char some[4096];
  const bool read_some = read(reader, some, sizeof some) > 0;
  close(reader);
  const int status = wait_bounded(child);
  ASSERT_TRUE(read_some);

  EXPECT_TRUE(killed_by(status, SIGPIPE)) << describe_wait_status(status);
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
}

// An output past the file size limit fails as a full disk does: "cannot
// write", status 10, nothing left (SIGXFSZ used to kill the run with both
// files in place). The limit is met by the last write, which the close
// makes, or by a full buffer written behind the scan.
TEST(FileSizeLimit, AnOutputPastTheLimitIsAFailedWrite) {
  constexpr rlim_t limit = 600 * 1024;
  const std::vector<std::pair<std::string, std::size_t>> rows = {
      {"met at the close", 650 * 1024},
      {"met by a write behind", 900 * 1024},
  };
  for (const auto& [name, size] : rows) {
    SCOPED_TRACE(name);
    scratch_directory area;
    write_file(area.work() / "y.c", plain_lines(size));
    binary_options options;
    options.file_size_limit = limit;
    const int status = run_binary(area, {"y.c"}, options);

    ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_EQ(read_file(area.out()), "cannot write y.p\n");
    EXPECT_FALSE(present(area.work() / "y.p")) << "partial output left behind";
    EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
  }
}

// A source's result must not depend on the sources before it: the header
// kept open after a.c costs a descriptor that b.c's deepest include needs
// under the smallest limit at which b.c alone succeeds.
TEST(DescriptorLimit, TheKeptHeaderGivesWayToAnOpen) {
  scratch_directory area;
  write_file(area.work() / "a.c", "$include \"h.h\"\na\n");
  write_file(area.work() / "h.h", "$define A 1\n");
  write_file(area.work() / "b.c", "$include \"n1.h\"\nb\n");
  for (int level = 1; level < 4; ++level) {
    write_file(area.work() / ("n" + std::to_string(level) + ".h"),
               "$include \"n" + std::to_string(level + 1) + ".h\"\n");
  }
  write_file(area.work() / "n4.h", "deepest\n");
  const std::string expected_b = crlf("deepest\n\n\n\n\nb\n");

  rlim_t tightest = 0;
  for (rlim_t limit = 4; limit <= 32 && tightest == 0; ++limit) {
    binary_options options;
    options.descriptor_limit = limit;
    const int status = run_binary(area, {"b.c"}, options);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) tightest = limit;
  }
  ASSERT_NE(tightest, 0u) << "b.c never succeeded";
  ASSERT_EQ(read_file(area.work() / "b.p"), expected_b);
  fs::remove(area.work() / "b.p");

  binary_options options;
  options.descriptor_limit = tightest;
  const int status = run_binary(area, {"a.c", "b.c"}, options);
  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(area.out());
  EXPECT_EQ(read_file(area.out()), "a.c\nb.c\n");
  EXPECT_EQ(read_file(area.work() / "b.p"), expected_b);
}

}  // namespace
