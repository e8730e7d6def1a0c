// The Windows host's files: faults injected through the Windows call table
// reach the program as POSIX reasons, the store file's exclusive create, and
// text mode on Windows handles.
#include <errno.h>

#include <filesystem>
#include <string>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/stream.h"
#include "tests/windows/windows_fixture.h"

namespace {

class WindowsFiles : public testing::Test {
 protected:
  void TearDown() override { restore_real_windows_calls(); }

  scratch_directory scratch_;
};

BOOL full_disk_write(HANDLE, const void*, DWORD, DWORD* done) {
  *done = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// A failing close still closes the real handle, as a sweep needs.
BOOL failing_close(HANDLE handle) {
  real_windows_calls().close_handle(handle);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL broken_pipe_read(HANDLE, void*, DWORD, DWORD* done) {
  *done = 0;
  SetLastError(ERROR_BROKEN_PIPE);
  return FALSE;
}

// A full disk must reach the stream as ENOSPC and make its close fail.
TEST_F(WindowsFiles, AFullDiskIsReportedAsEnospc) {
  dos_stream* stream = dos_stream_open(dos_open("out", open_write_only | open_create | open_text), "w");
  ASSERT_NE(stream, nullptr);
  dos_putc('a', stream);
  active_windows_calls().write_file = full_disk_write;
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(WindowsFiles, AFailedCloseIsReportedAndFreesTheHandle) {
  const int handle = dos_open("f", open_write_only | open_create);
  ASSERT_GE(handle, 0);
  active_windows_calls().close_handle = failing_close;
  EXPECT_EQ(dos_close(handle), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(dos_handle_in_use(handle));
}

// A pipe whose writer is gone has ended; that is no read error.
TEST_F(WindowsFiles, ABrokenPipeReadsAsTheEnd) {
  write_file("in", "data");
  const int handle = dos_open("in", open_read_only);
  ASSERT_GE(handle, 0);
  active_windows_calls().read_file = broken_pipe_read;
  char buffer[8];
  EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 0);
  restore_real_windows_calls();
  dos_close(handle);
}

TEST_F(WindowsFiles, MissingFilesAndDirectoriesHaveTheirReasons) {
  EXPECT_EQ(dos_open("missing", open_read_only), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos_open("no\\such\\dir\\f", open_read_only), -1);
  EXPECT_EQ(errno, ENOENT);
  std::filesystem::create_directory("d");
  EXPECT_EQ(dos_open("d", open_read_only), -1);
  EXPECT_EQ(errno, EISDIR);
}

// The store file is created exclusively: a file already at the name is
// neither truncated nor opened.
TEST_F(WindowsFiles, AnExclusiveCreateLeavesAnExistingFileAlone) {
  write_file("store", "planted");
  EXPECT_EQ(dos_open("store", open_read_write | open_create | open_exclusive | open_binary, permission_owner_only), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file("store"), "planted");

  const int handle = dos_open("fresh", open_read_write | open_create | open_exclusive | open_binary,
                              permission_owner_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_write(handle, "x\n", 2), 2);
  EXPECT_EQ(dos_close(handle), 0);
  EXPECT_EQ(read_file("fresh"), "x\n");
  EXPECT_EQ(dos_delete("fresh"), 0);
}

// A link planted at the store file's name is never followed (where Windows
// lets this user make one).
TEST_F(WindowsFiles, AnExclusiveCreateDoesNotFollowALink) {
  write_file("victim", "secret");
  std::error_code error;
  std::filesystem::create_symlink("victim", "store", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_EQ(dos_open("store", open_read_write | open_create | open_exclusive | open_binary, permission_owner_only), -1);
  EXPECT_EQ(dos_open("store", open_read_write | open_no_follow | open_binary), -1);
  EXPECT_EQ(read_file("victim"), "secret");
}

// An open file can still be deleted, as the interrupt handler needs.
TEST_F(WindowsFiles, AnOpenFileCanBeDeleted) {
  const int handle = dos_open("open", open_write_only | open_create | open_text);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_delete("open"), 0);
  dos_close(handle);
  EXPECT_FALSE(std::filesystem::exists("open"));
}

// Windows keeps no file past its close: a file asked to be kept is closed,
// so its name can be taken by a new file at once.
TEST_F(WindowsFiles, AFileAskedToBeKeptIsClosedAllTheSame) {
  write_file("h", "old");
  const int handle = dos_open("h", open_read_only | open_text);
  ASSERT_GE(handle, 0);
  dos_keep_when_closed(handle, "h");
  EXPECT_EQ(dos_close(handle), 0);
  ASSERT_TRUE(std::filesystem::remove("h"));
  write_file("h", "new");
  const int again = dos_open("h", open_read_only | open_binary);
  char bytes[3];
  EXPECT_EQ(dos_read(again, bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "new");
  dos_close(again);
}

// A positioned read starts at its offset, wherever the file's pointer was.
TEST_F(WindowsFiles, APositionedReadStartsAtItsOffset) {
  write_file("f", "abcdef");
  host_open_facts facts;
  const host_file file = host_open("f", open_read_only, permission_everyone_read_write, facts);
  ASSERT_NE(file, no_host_file);
  char bytes[3];
  EXPECT_EQ(host_read_at(file, bytes, sizeof bytes, 2), 3);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "cde");
  EXPECT_EQ(host_read_at(file, bytes, sizeof bytes, 0), 3);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "abc");
  host_close(file);
}

// Appending goes to the end even after another writer lengthened the file.
TEST_F(WindowsFiles, AppendWritesAtTheEnd) {
  write_file("log", "one\n");
  const int handle = dos_open("log", open_write_only | open_append | open_binary);
  ASSERT_GE(handle, 0);
  write_file("log", "one\ntwo\n");
  EXPECT_EQ(dos_write(handle, "three\n", 6), 6);
  dos_close(handle);
  EXPECT_EQ(read_file("log"), "one\ntwo\nthree\n");
}

}  // namespace
