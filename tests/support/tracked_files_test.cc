// The file layer over real files in a scratch directory: open modes, close
// actions, removal by exact path, stale entries, the full table and the
// exclusive create. Platform calls are counted through the posix_calls table.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/common/file_contents.h"
#include "platform/posix_calls.h"
#include "support/tracked_files.h"
#include "tests/common/scratch_directory.h"

namespace {

int close_calls = 0;
int unlink_calls = 0;

int counting_close(int fd) {
  ++close_calls;
  return real_posix_calls().close(fd);
}

int counting_unlink(const char* path) {
  ++unlink_calls;
  return real_posix_calls().unlink(path);
}

long failing_write(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

int registered_count() {
  int count = 0;
  for (const tracked_entry* entry : file_table) count += entry != nullptr ? 1 : 0;
  return count;
}

class TrackedFiles : public testing::Test {
 protected:
  void SetUp() override {
    close_calls = 0;
    unlink_calls = 0;
    active_posix_calls().close = counting_close;
    active_posix_calls().unlink = counting_unlink;
  }
  void TearDown() override {
    restore_real_posix_calls();
    close_all_tracked();
  }

  scratch_directory scratch_;
};

// Appending to a missing file must create it (the retry with create), and
// appending to an existing one must keep what is there.
TEST_F(TrackedFiles, AppendCreatesAMissingFileAndKeepsAnExistingOne) {
  write_file("old", "one\n");
  for (const char* name : {"new", "old"}) {
    SCOPED_TRACE(name);
    dos_stream* stream = tracked_fopen(name, "ab", TF_BINARY);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(dos_stream_write(stream, "two\n", 4), 0);
    EXPECT_EQ(tracked_fclose(stream), 0);
  }
  EXPECT_EQ(read_file("new"), "two\n");
  EXPECT_EQ(read_file("old"), "one\ntwo\n");
  EXPECT_EQ(registered_count(), 0);
}

struct mode_case {
  const char* mode;
  std::string after;  // "one\n" on disk, then "XY" written through the stream
};

const mode_case mode_cases[] = {
    {"wb", "XY"},       {"w+b", "XY"},       {"ab", "one\nXY"},
    {"a+b", "one\nXY"}, {"r+b", "XYe\n"},
};

// Each mode letter must choose access, truncation and append as C streams do.
TEST_F(TrackedFiles, ModeLettersChooseTheOpen) {
  for (const mode_case& row : mode_cases) {
    SCOPED_TRACE(row.mode);
    write_file("f", "one\n");
    dos_stream* stream = tracked_fopen("f", row.mode, TF_BINARY);
    ASSERT_NE(stream, nullptr);
    dos_stream_write(stream, "XY", 2);
    EXPECT_EQ(tracked_fclose(stream), 0);
    EXPECT_EQ(read_file("f"), row.after);
  }
}

// A failed open must leave the table as it was.
TEST_F(TrackedFiles, FailedOpenRegistersNothing) {
  const int before = registered_count();
  EXPECT_EQ(tracked_fopen("absent", "r", TF_TEXT), nullptr);
  EXPECT_LT(tracked_open("absent", open_read_only, TF_TEXT), 0);
  EXPECT_EQ(registered_count(), before);
}

// A write that failed must never be reported as a successful close.
TEST_F(TrackedFiles, FcloseReportsAFailedWrite) {
  dos_stream* stream = tracked_fopen("out", "w", TF_TEXT);
  ASSERT_NE(stream, nullptr);
  const int handle = stream->handle;
  active_posix_calls().write = failing_write;
  dos_printf(stream, "lost\n");
  EXPECT_EQ(tracked_fclose(stream), -1);
  EXPECT_EQ(file_table[handle], nullptr);
}

// Removal must close only the lowest-numbered handle under the exact path;
// the same file under another spelling is another entry and stays open.
TEST_F(TrackedFiles, RemoveClosesTheLowestHandleWithThatExactPath) {
  write_file("f", "x");
  const int first = tracked_open("f", open_read_only, TF_TEXT);
  const int second = tracked_open("f", open_read_only, TF_TEXT);
  const int other_spelling = tracked_open("./f", open_read_only, TF_TEXT);
  ASSERT_GE(first, 0);
  ASSERT_LT(first, second);
  ASSERT_GE(other_spelling, 0);

  EXPECT_EQ(tracked_remove("f"), 0);
  EXPECT_FALSE(exists_at("f"));
  EXPECT_EQ(file_table[first], nullptr);
  ASSERT_NE(file_table[second], nullptr);
  EXPECT_STREQ(file_table[second]->name, "f");
  ASSERT_NE(file_table[other_spelling], nullptr);
  EXPECT_STREQ(file_table[other_spelling]->name, "./f");
  EXPECT_EQ(close_tracked_by_name("elsewhere"), -1);
}

// A delete-on-close file must be gone after its close, deleted exactly once
// also when the close happens inside tracked_remove.
TEST_F(TrackedFiles, DeleteOnCloseDeletesOnce) {
  for (const bool through_remove : {false, true}) {
    SCOPED_TRACE(through_remove ? "tracked_remove" : "tracked_close");
    write_file("d", "x");
    unlink_calls = 0;
    const int handle = tracked_open("d", open_read_only, TF_DELETE_ON_CLOSE);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(through_remove ? tracked_remove("d") : tracked_close(handle), 0);
    EXPECT_FALSE(exists_at("d"));
    EXPECT_EQ(unlink_calls, 1);
    EXPECT_EQ(file_table[handle], nullptr);
  }
}

// While a delete-on-close handle is released, another handle under the same
// path is closed before the delete, and the released one is not closed twice.
TEST_F(TrackedFiles, DeleteOnCloseClosesTheOtherHandleOfThePath) {
  write_file("d", "x");
  const int deleting = tracked_open("d", open_read_only, TF_DELETE_ON_CLOSE);
  const int plain = tracked_open("d", open_read_only, TF_TEXT);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(tracked_close(deleting), 0);
  EXPECT_EQ(close_calls, 2);
  EXPECT_EQ(file_table[plain], nullptr);
  EXPECT_FALSE(exists_at("d"));
}

// The close actions given to tracked_fdopen are added to those of the open.
TEST_F(TrackedFiles, FdopenAddsCloseActions) {
  write_file("d", "x");
  const int handle = tracked_open("d", open_read_only, TF_BINARY);
  ASSERT_GE(handle, 0);
  ASSERT_NE(tracked_fdopen(handle, "rb", TF_DELETE_ON_CLOSE), nullptr);
  EXPECT_EQ(tracked_close(handle), 0);
  EXPECT_FALSE(exists_at("d"));
  EXPECT_EQ(tracked_fdopen(handle, "r", TF_TEXT), nullptr);  // no entry any more
}

// Closing a handle the layer does not know must not reach the platform: it
// could be someone else's descriptor.
TEST_F(TrackedFiles, CloseOfAnUnknownHandleIsMinusOneWithoutAPlatformCall) {
  for (const int handle : {-1, 5, 19, 20, 1000}) {
    SCOPED_TRACE(handle);
    if (handle >= 0 && handle < handle_limit) {
      ASSERT_EQ(file_table[handle], nullptr);
    }
    EXPECT_EQ(tracked_close(handle), -1);
  }
  EXPECT_EQ(tracked_fclose(nullptr), -1);
  EXPECT_EQ(close_calls, 0);
}

struct stale_case {
  int flags;           // of the registration that finds the stale entry
  bool old_deleted;    // the stale entry's delete-on-close ran
};

const stale_case stale_cases[] = {{TF_TEXT, true}, {TF_KEEP_STALE, false}};

// A handle closed outside the layer and reused releases the old entry (with
// its close actions) unless the new open keeps it stale.
TEST_F(TrackedFiles, ReusedHandleReleasesTheStaleEntry) {
  for (const stale_case& row : stale_cases) {
    SCOPED_TRACE(row.flags);
    write_file("old", "x");
    write_file("new", "y");
    const int handle = tracked_open("old", open_read_only, TF_DELETE_ON_CLOSE);
    ASSERT_GE(handle, 0);
    dos_close(handle);
    ASSERT_EQ(tracked_open("new", open_read_only, row.flags), handle);
    EXPECT_EQ(exists_at("old"), !row.old_deleted);
    ASSERT_NE(file_table[handle], nullptr);
    EXPECT_STREQ(file_table[handle]->name, "new");
    tracked_close(handle);
  }
}

// Registering says whether the handle got its entry: 1 for a handle of the
// table, with the path and only the close actions of the flags; 0 for one
// outside 0-19, which gets no entry and leaves the table as it was.
TEST_F(TrackedFiles, RegisterTellsWhetherTheHandleGotItsEntry) {
  write_file("f", "x");
  const int handle = dos_open("f", open_read_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(tracked_register("f", TF_DELETE_ON_CLOSE | TF_BINARY, handle), 1);
  ASSERT_NE(file_table[handle], nullptr);
  EXPECT_STREQ(file_table[handle]->name, "f");
  EXPECT_EQ(file_table[handle]->flags, TF_DELETE_ON_CLOSE);
  const int registered = registered_count();
  for (const int outside : {-1, handle_limit}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(tracked_register("g", 0, outside), 0);
    EXPECT_EQ(registered_count(), registered);
  }
  EXPECT_EQ(tracked_close(handle), 0);
  EXPECT_FALSE(exists_at("f"));
}

// With every handle taken an open fails and registers nothing; after closing
// all, opens work again.
TEST_F(TrackedFiles, FullTableRefusesTheNextOpen) {
  write_file("f", "x");
  int free_handles = 0;
  for (int h = 0; h < handle_limit; ++h) free_handles += dos_handle_in_use(h) ? 0 : 1;
  int opened = 0;
  int handle = 0;
  while ((handle = tracked_open("f", open_read_only, TF_TEXT)) >= 0) {
    ASSERT_LT(handle, handle_limit);
    ASSERT_LT(++opened, handle_limit);
  }
  EXPECT_EQ(opened, free_handles);
  const int full = registered_count();
  EXPECT_EQ(tracked_fopen("f", "r", TF_TEXT), nullptr);
  EXPECT_LT(tracked_create("g", 0, TF_BINARY), 0);
  EXPECT_EQ(registered_count(), full);

  close_all_tracked();
  EXPECT_EQ(registered_count(), 0);
  handle = tracked_open("f", open_read_only, TF_TEXT);
  EXPECT_GE(handle, 0);
}

// The plain create truncates what is there and opens read/write, with or
// without TF_NO_SHARE: the sharing open is not in use, so the flag changes
// nothing.
TEST_F(TrackedFiles, CreateTruncatesAnExistingFile) {
  EXPECT_FALSE(shared_access_enabled());
  for (const int flags : {TF_BINARY, TF_BINARY | TF_NO_SHARE}) {
    SCOPED_TRACE(flags);
    write_file("f", "old contents");
    const int handle = tracked_create("f", 0, flags);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_write(handle, "new", 3), 3);
    EXPECT_EQ(tracked_close(handle), 0);
    EXPECT_EQ(read_file("f"), "new");
  }
}

// The exclusive create makes a new owner-only file and refuses anything
// planted at the path, leaving it and what it points at untouched.
TEST_F(TrackedFiles, ExclusiveCreateRefusesWhatIsPlanted) {
  const int handle = tracked_create("store", 0, TF_BINARY | TF_EXCLUSIVE);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(tracked_close(handle), 0);
  const auto permissions = std::filesystem::status("store").permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  write_file("target", "keep");
  std::filesystem::create_symlink("target", "to_target");
  std::filesystem::create_symlink("absent", "dangling");
  for (const char* planted : {"target", "to_target", "dangling", "store"}) {
    SCOPED_TRACE(planted);
    EXPECT_LT(tracked_create(planted, 0, TF_BINARY | TF_EXCLUSIVE), 0);
    EXPECT_EQ(registered_count(), 0);
  }
  EXPECT_EQ(read_file("target"), "keep");
  EXPECT_FALSE(exists_at("absent"));
}

}  // namespace
