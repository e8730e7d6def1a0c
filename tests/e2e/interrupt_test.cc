// An interrupted run must leave neither its partial output nor its store
// file. The source is a FIFO that the test keeps open without ending it, so
// zpp is caught in mid-scan with both files open; then it gets the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e_case.h"

namespace fs = std::filesystem;

namespace {

pid_t start_zpp_on(const fs::path& work, const fs::path& store_directory, const char* source) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // A test started with these signals ignored (a background job of a
    // script) would pass that on, and zpp keeps an inherited ignore: the
    // signal would then never end the run and the test would wait forever.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      signal(signal_number, SIG_DFL);
      sigaddset(&unblocked, signal_number);
    }
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    setenv("ZIRVOTMP", store_directory.c_str(), 1);
    unsetenv("DBPATH");
    execl(ZPP_BINARY, ZPP_BINARY, source, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

class InterruptedRun : public testing::TestWithParam<int> {};

TEST_P(InterruptedRun, RemovesThePartialOutputAndTheStoreFile) {
  const int signal_number = GetParam();
  scratch_directory scratch;
  const fs::path work = scratch.work();
  const fs::path store_directory = scratch.store();
  ASSERT_EQ(mkfifo((work / "s.c").c_str(), 0600), 0);

  const pid_t child = start_zpp_on(work, store_directory, "s.c");
  ASSERT_GT(child, 0);
  // Opening the writing end waits for zpp to open the source.
  const int fifo = open((work / "s.c").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  const char text[] = "$define A 1\nA partial line\n";
  ASSERT_EQ(write(fifo, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));

  // Wait (generously) until the output and the store file both exist.
  bool both_exist = false;
  for (int tries = 0; tries < 1000 && !both_exist; ++tries) {
    both_exist = fs::exists(work / "s.p") && !fs::is_empty(store_directory);
    if (!both_exist) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(both_exist) << "zpp never reached the scan";

  kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  close(fifo);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "s.p")));
  EXPECT_TRUE(fs::is_empty(store_directory));
}

std::string signal_name(const testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case SIGINT: return "Sigint";
    case SIGTERM: return "Sigterm";
    default: return "Sighup";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, testing::Values(SIGINT, SIGTERM, SIGHUP), signal_name);

}  // namespace
