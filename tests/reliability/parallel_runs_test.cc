// Parallel runs: sixteen runs at once, each on its own source, all with one
// ZIRVOTMP, as `make -j` or `xargs -P` start them. Each run's open entry
// holds it, once its store file is open, until all sixteen have theirs, so
// the sixteen store files certainly exist side by side; each records the
// name it got in shared memory. Every output must be exact, no two runs may
// have shared a store name, and nothing may be left in ZIRVOTMP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "platform/posix_calls.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int run_count = 16;
constexpr int lines_per_source = 6000;
constexpr auto barrier_patience = std::chrono::seconds(20);  // reached only when a run never gets its store

// Shared by the test and all runs.
struct meeting_board {
  std::atomic<int> runs_with_store{0};
  char store_names[run_count][64]{};
};

// In each child: its number, the board and the store directory.
int run_number = 0;
meeting_board* board = nullptr;
std::string store_prefix;

// Opens as usual; once the run's store file is open for use (the reopen
// after the exclusive create), records its name and waits for the others.
int open_and_meet(const char* path, int flags, unsigned permission) {
  const int fd = real_posix_calls().open(path, flags, permission);
  const bool store_reopened =
      fd >= 0 && (flags & O_EXCL) == 0 && std::strncmp(path, store_prefix.c_str(), store_prefix.size()) == 0;
  if (!store_reopened) return fd;
  std::snprintf(board->store_names[run_number], sizeof board->store_names[run_number], "%s", path);
  board->runs_with_store.fetch_add(1);
  const auto deadline = std::chrono::steady_clock::now() + barrier_patience;
  while (board->runs_with_store.load() < run_count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return fd;
}

std::string source_of(int run) {
  std::string text = "$define K " + std::to_string(run) + "\n$define NAME run" + std::to_string(run) + "\n";
  for (int line = 0; line < lines_per_source; ++line) text += "NAME K filler;\n";
  return text;
}

std::string output_of(int run) {
  std::string text;
  for (int line = 0; line < lines_per_source; ++line) {
    text += "run" + std::to_string(run) + " " + std::to_string(run) + " filler;\n";
  }
  return crlf(text);
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "s" + std::to_string(run) at -O3.
std::string file_name(int run, char last) {
  std::string name = "s";
  name += std::to_string(run);
  name += '.';
  name += last;
  return name;
}
std::string source_name(int run) { return file_name(run, 'c'); }
std::string output_name(int run) { return file_name(run, 'p'); }

// Each run keeps its own standard output and error.
void capture_streams_of(const scratch_directory& area, int run) {
  const int out_fd = open((area.path() / ("out" + std::to_string(run))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open((area.path() / ("err" + std::to_string(run))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  close(out_fd);
  close(err_fd);
}

TEST(ParallelRuns, SixteenRunsWithOneStoreDirectoryNeverMeet) {
  scratch_directory area;
  std::set<std::string> expected_entries;
  for (int run = 0; run < run_count; ++run) {
    write_file(area.work() / source_name(run), source_of(run));
    expected_entries.insert(source_name(run));
    expected_entries.insert(output_name(run));
  }
  void* memory = mmap(nullptr, sizeof(meeting_board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  meeting_board* shared = new (memory) meeting_board{};

  pid_t children[run_count];
  for (int run = 0; run < run_count; ++run) {
    children[run] = start_in_process(area, {source_name(run)}, [&, run] {
      capture_streams_of(area, run);
      run_number = run;
      board = shared;
      store_prefix = area.store().string() + "/";
      active_posix_calls().open = open_and_meet;
    });
  }
  for (int run = 0; run < run_count; ++run) {
    const int status = wait_bounded(children[run]);
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_wait_status(status);
    EXPECT_EQ(read_file(area.work() / output_name(run)), output_of(run));
    EXPECT_EQ(read_file(area.path() / ("out" + std::to_string(run))), "");
    EXPECT_EQ(read_file(area.path() / ("err" + std::to_string(run))), "");
  }

  EXPECT_EQ(shared->runs_with_store.load(), run_count) << "not every run had its store file open at once";
  std::set<std::string> names;
  for (const auto& name : shared->store_names) names.insert(name);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(run_count)) << "runs shared a store name";
  EXPECT_EQ(list_entries(area.work()), expected_entries);
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store files left behind";
  munmap(memory, sizeof(meeting_board));
}

}  // namespace
