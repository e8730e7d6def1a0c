// Tests of the run's fatal end under a handler of the host's own: the end
// removes just the files this run made, closes nothing it need not, and
// hands the status to the handler instead of ending the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "support/tracked_files.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace {

struct run_ended {
  int status;
};

void throw_run_ended(int status) { throw run_ended{status}; }

// The handler for one test, put back at its end even when it fails.
class scoped_run_end_handler {
 public:
  explicit scoped_run_end_handler(run_end_handler handler) : before_(set_run_end_handler(handler)) {}
  ~scoped_run_end_handler() { set_run_end_handler(before_); }
  scoped_run_end_handler(const scoped_run_end_handler&) = delete;
  scoped_run_end_handler& operator=(const scoped_run_end_handler&) = delete;

 private:
  run_end_handler before_;
};

int status_of_fatal_exit(int status) {
  try {
    fatal_exit(status);
  } catch (const run_ended& end) {
    return end.status;
  }
  return -1;
}

// A host that takes over the end gets its status, and what the run made
// (the output, the store file) is gone, while the same files not marked as
// made by the run stay: a second end removes nothing more.
TEST(RunEnd, AHandlerGetsTheStatusAfterTheRunsOwnFilesAreRemoved) {
  const scratch_directory scratch;
  const scoped_run_end_handler handler(throw_run_ended);
  std::strcpy(output_name, "out.p");
  std::strcpy(temp_name, "store");
  write_file("out.p", "partial");
  write_file("store", "records");
  output_created = store_created = true;

  EXPECT_EQ(status_of_fatal_exit(10), 10);
  EXPECT_FALSE(exists_at("out.p"));
  EXPECT_FALSE(exists_at("store"));
  EXPECT_FALSE(output_created);
  EXPECT_FALSE(store_created);

  write_file("out.p", "someone else's");
  write_file("store", "someone else's");
  EXPECT_EQ(status_of_fatal_exit(6), 6);
  EXPECT_EQ(read_file("out.p"), "someone else's");
  EXPECT_EQ(read_file("store"), "someone else's");
}

// An output that is still open is closed before it is removed, so the
// removal cannot fail on a file in use (Windows) and no handle stays.
TEST(RunEnd, AnOpenOutputIsClosedAndRemoved) {
  const scratch_directory scratch;
  const scoped_run_end_handler handler(throw_run_ended);
  std::strcpy(output_name, "out.p");
  dos_stream* output = tracked_fopen(output_name, "w", TF_TEXT);
  ASSERT_NE(output, nullptr);
  const int handle = output->handle;
  output_created = true;

  EXPECT_EQ(status_of_fatal_exit(10), 10);
  EXPECT_FALSE(exists_at("out.p"));
  EXPECT_EQ(file_table[handle], nullptr);
}

}  // namespace
