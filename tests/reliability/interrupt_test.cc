// Interrupted runs. The file being read is a FIFO that the test fills with
// more than a stream buffer's worth of text and keeps open, so the run is
// caught in the middle of its scan with the output partly written and the
// store file present; then it gets the signal. It must remove both and end
// killed by that same signal, so whoever started it sees an interruption
// and never a finished output.
//
// The child starts with default dispositions (a test runner under a
// non-interactive shell may hand down SIGINT ignored); one row starts it
// with SIGHUP ignored, as nohup does, and then the run must finish.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"
#include "tests/reliability/fifo_feed.h"

namespace fs = std::filesystem;

namespace {

constexpr auto patience = std::chrono::seconds(20);  // reached only when the run is stuck
constexpr int partial_lines = 20000;                 // about 300 KB: a stream buffer of output is flushed before the signal

enum class stopped_file { only_source, second_source, include };

struct interrupt_row {
  std::string name;
  stopped_file layout;
  int signal_number;
  bool ignored_at_start = false;
};

void PrintTo(const interrupt_row& row, std::ostream* os) { *os << row.name; }

// Waits until part of the output is on disk and the store file exists.
bool wait_for_partial_files(const scratch_directory& area, const fs::path& output) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    if (fs::file_size(output, ignored) > 0 && !list_entries(area.store()).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

class InterruptedRun : public testing::TestWithParam<interrupt_row> {};

TEST_P(InterruptedRun, LeavesNoPartialFiles) {
  const interrupt_row& row = GetParam();
  scratch_directory area;
  std::vector<std::string> args = {"s.c"};
  fs::path fifo = area.work() / "s.c";
  switch (row.layout) {
    case stopped_file::only_source: break;
    case stopped_file::second_source:
      write_file(area.work() / "a.c", "first\n");
      args = {"a.c", "s.c"};
      break;
    case stopped_file::include:
      write_file(area.work() / "s.c", "$include \"f.h\"\n");
      fifo = area.work() / "f.h";
      break;
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ignored_sigpipe sigpipe_guard;

  binary_options options;
  if (row.ignored_at_start) options.ignored_signals = {row.signal_number};
  const pid_t child = start_binary(area, args, options);
  ASSERT_GT(child, 0);
  const int fd = open_fifo_for_writing(fifo, child);
  if (fd < 0) {
    kill(child, SIGKILL);
    wait_bounded(child);
    FAIL() << "the run never opened " << fifo.filename();
  }
  const bool written = write_all(fd, "$define A 1\n" + repeated("A partial line\n", partial_lines));
  const bool partial = written && wait_for_partial_files(area, area.work() / "s.p");
  kill(child, row.signal_number);
  if (row.ignored_at_start) write_all(fd, "end\n");
  close(fd);
  const int status = wait_bounded(child);
  ASSERT_TRUE(partial) << "the run never reached the middle of its scan";

  if (row.layout == stopped_file::second_source) {
    EXPECT_EQ(read_file(area.work() / "a.p"), crlf("first\n")) << "a finished output must stay";
  }
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
  if (row.ignored_at_start) {
    ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(area.work() / "s.p"), crlf(repeated("1 partial line\n", partial_lines) + "end\n"));
    return;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal_number) << describe_wait_status(status);
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "partial output left behind";
}

const interrupt_row interrupt_rows[] = {
    {"SigintInTheOnlySource", stopped_file::only_source, SIGINT},
    {"SigtermInTheOnlySource", stopped_file::only_source, SIGTERM},
    {"SighupInTheOnlySource", stopped_file::only_source, SIGHUP},
    // Signals that end a run from outside as well (a timer, another program).
    {"SigalrmInTheOnlySource", stopped_file::only_source, SIGALRM},
    {"Sigusr1InTheOnlySource", stopped_file::only_source, SIGUSR1},
    // Only the file being written goes; the finished one stays.
    {"SigtermInTheSecondSource", stopped_file::second_source, SIGTERM},
    // Stopped inside an include: the output is still the one removed.
    {"SigintInAnInclude", stopped_file::include, SIGINT},
    // A signal ignored when the run started stays ignored.
    {"SighupIgnoredAtStartLetsTheRunFinish", stopped_file::only_source, SIGHUP, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, testing::ValuesIn(interrupt_rows),
                         [](const testing::TestParamInfo<interrupt_row>& info) { return info.param.name; });

}  // namespace
