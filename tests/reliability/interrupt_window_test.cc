// Signals at the worst moments. Right after the output or the store file
// has been created, before the run could go on: the open entry of the call
// table sends the run SIGTERM as soon as the real open has succeeded, so the
// signal deterministically lands there; and while every store name is found
// taken. The new file must still be removed:
// an empty output left by an interrupted run looks newer than its source to
// make and would never be rebuilt. And while the run waits in the open of
// an output that is a FIFO nobody reads: the signal must still end it.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/posix_calls.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/reliability/child_run.h"
#include "tests/reliability/failing_calls.h"

namespace fs = std::filesystem;

namespace {

// In the child: the kind of file whose creation is followed by the signal.
file_kind signalled_file = output_file;
std::string signalled_store_directory;

int open_then_signal(const char* path, int flags, unsigned permission) {
  const int fd = real_posix_calls().open(path, flags, permission);
  if (fd >= 0 && (flags & O_CREAT) != 0 && classify_path(path, signalled_store_directory) == signalled_file) {
    raise(SIGTERM);
  }
  return fd;
}

class SignalAfterCreation : public testing::TestWithParam<file_kind> {};

TEST_P(SignalAfterCreation, StillRemovesTheNewFile) {
  scratch_directory area;
  write_file(area.work() / "s.c", "$define A 1\nA\n");

  const int status = run_in_process(area, {"s.c"}, [&] {
    signalled_file = GetParam();
    signalled_store_directory = area.store().string();
    active_posix_calls().open = open_then_signal;
  });

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "the output stayed";
  EXPECT_TRUE(list_entries(area.store()).empty()) << "the store file stayed";
}

INSTANTIATE_TEST_SUITE_P(Files, SignalAfterCreation, testing::Values(output_file, store_file),
                         [](const testing::TestParamInfo<file_kind>& info) {
                           return std::string(info.param == output_file ? "TheOutput" : "TheStoreFile");
                         });

// In the child: every store name is taken (the exclusive create fails with
// EEXIST), and the first try sends the run SIGTERM, which the run holds
// while it tries the names.
int store_names_taken_and_signal(const char* path, int flags, unsigned permission) {
  if ((flags & O_EXCL) != 0 && classify_path(path, signalled_store_directory) == store_file) {
    static bool signalled = false;
    if (!signalled) raise(SIGTERM);
    signalled = true;
    errno = EEXIST;
    return -1;
  }
  return real_posix_calls().open(path, flags, permission);
}

// A signal held while the store names are tried must still end the run
// when they have all failed: the fatal end must not swallow it, so the
// caller sees an interrupted run and the output is gone, and the message
// has told why the run could not go on.
TEST(SignalWhileStoreNamesFail, StillEndsTheRunBySignal) {
  scratch_directory area;
  write_file(area.work() / "s.c", "$define A 1\nA\n");

  const int status = run_in_process(area, {"s.c"}, [&] {
    signalled_store_directory = area.store().string();
    active_posix_calls().open = store_names_taken_and_signal;
  });

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
  EXPECT_EQ(read_file(area.out()), "cannot creat temp file\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "the output stayed";
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// True once the process has the file open.
bool has_open(pid_t process, const fs::path& file) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ignored)) {
    if (fs::read_symlink(entry.path(), ignored) == file) return true;
  }
  return false;
}

TEST(BlockedOpen, ARunWaitingToOpenAFifoOutputStillStops) {
  scratch_directory area;
  write_file(area.work() / "s.c", "text\n");
  ASSERT_EQ(mkfifo((area.work() / "s.p").c_str(), 0600), 0);

  const pid_t child = start_binary(area, {"s.c"});
  ASSERT_GT(child, 0);
  // Once the source is open the run goes on to the output's open and waits there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!has_open(child, area.work() / "s.c") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  const int status = wait_bounded(child);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
  EXPECT_TRUE(fs::is_fifo(area.work() / "s.p")) << "a FIFO the run never opened was removed";
  EXPECT_TRUE(list_entries(area.store()).empty());
}

}  // namespace
