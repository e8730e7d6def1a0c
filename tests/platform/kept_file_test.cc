// A file kept open after its close: taken up again by a read-only open of
// its path only while the path still names it, read from its first byte as
// a fresh open would read it, and never holding a handle.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/handles.h"
#include "tests/platform/platform_fixture.h"

namespace {

class KeptFile : public platform_test {
 protected:
  void TearDown() override {
    dos_release_kept_file();
    platform_test::TearDown();
  }
};

int opens_made = 0;

void count_opens() {
  opens_made = 0;
  active_posix_calls().open = [](const char* path, int flags, unsigned permission) {
    ++opens_made;
    return real_posix_calls().open(path, flags, permission);
  };
}

int open_for_reading(const char* path) { return dos_open(path, open_read_only | open_text); }

// Everything a handle reads from its position to the end of the file.
std::string read_rest(int handle) {
  std::string bytes;
  char buffer[4];
  for (long count = 0; (count = dos_read(handle, buffer, sizeof buffer)) > 0;) bytes.append(buffer, count);
  return bytes;
}

// Opens path, reads it whole and closes it with its file kept.
void read_and_keep(const char* path) {
  const int handle = open_for_reading(path);
  ASSERT_GE(handle, 0);
  read_rest(handle);
  dos_keep_when_closed(handle, path);
  ASSERT_EQ(dos_close(handle), 0);
}

// Rewrites a file in place: the same inode, new bytes.
void overwrite_in_place(const char* path, const std::string& bytes) {
  const int fd = open(path, O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  close(fd);
}

// A kept file must be read from its first byte, whatever position its last
// reader left, and its size taken at the new open.
TEST_F(KeptFile, IsTakenUpWithoutAnOpenAndReadFromItsFirstByte) {
  write_file("h", "abcdef");
  read_and_keep("h");
  count_opens();
  const int handle = open_for_reading("h");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(opens_made, 0);
  EXPECT_EQ(read_rest(handle), "abcdef");
  EXPECT_TRUE(dos_has_read_whole_file(handle));
  EXPECT_EQ(dos_close(handle), 0);
}

// Seeks and duplicates of a taken-up file go on from where its reads are.
TEST_F(KeptFile, ATakenUpFileSeeksFromWhereItsReadsGot) {
  write_file("h", "abcdef");
  read_and_keep("h");
  const int handle = open_for_reading("h");
  char two[2];
  ASSERT_EQ(dos_read(handle, two, sizeof two), 2);
  EXPECT_EQ(dos_seek(handle, 1, seek_from_current), 3);
  EXPECT_EQ(read_rest(handle), "def");
  EXPECT_EQ(dos_close(handle), 0);
}

struct change_row {
  const char* name;
  void (*change)();  // what happens to h between its close and the next open
  const char* bytes;  // what the next open must read
};

void rewrite_in_place() { overwrite_in_place("h", "ABCDEFGH"); }
void replace_by_another_file() {
  write_file("new", "new bytes");
  rename("new", "h");
}
void change_permission() { chmod("h", 0400); }

// A file changed since it was kept, in its bytes, under its name or in who
// may open it, is opened again, as a fresh open would find it.
TEST_F(KeptFile, AChangedFileIsOpenedAgain) {
  const change_row rows[] = {
      {"RewrittenInPlace", rewrite_in_place, "ABCDEFGH"},
      {"ReplacedByAnotherFile", replace_by_another_file, "new bytes"},
      {"GivenAnotherPermission", change_permission, "abcdef"},
  };
  for (const change_row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file("h", "abcdef");
    read_and_keep("h");
    row.change();
    count_opens();
    const int handle = open_for_reading("h");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(opens_made, 1);
    EXPECT_EQ(read_rest(handle), row.bytes);
    EXPECT_EQ(dos_close(handle), 0);
    restore_real_posix_calls();
    dos_release_kept_file();
    std::remove("h");
  }
}

// A name that leads nowhere fails as an open would, and the kept file goes.
TEST_F(KeptFile, AVanishedFileFailsAsAnOpenWould) {
  write_file("h", "old");
  read_and_keep("h");
  const int descriptors = count_open_descriptors();
  ASSERT_EQ(unlink("h"), 0);
  EXPECT_EQ(open_for_reading("h"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(count_open_descriptors(), descriptors - 1);
  write_file("h", "again");
  const int handle = open_for_reading("h");
  EXPECT_EQ(read_rest(handle), "again");
  EXPECT_EQ(dos_close(handle), 0);
}

// A kept file must never make an open fail that would have succeeded: it
// takes no handle, and with every handle taken it stays kept for later.
TEST_F(KeptFile, TakesNoHandle) {
  write_file("h", "header");
  write_file("f", "x");
  read_and_keep("h");
  std::vector<int> handles;
  for (int handle = open_for_reading("f"); handle >= 0; handle = open_for_reading("f")) handles.push_back(handle);
  EXPECT_EQ(static_cast<int>(handles.size()), handle_limit - 3);
  EXPECT_EQ(open_for_reading("h"), -1);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(dos_close(handles.back()), 0);
  handles.pop_back();
  count_opens();
  const int handle = open_for_reading("h");
  EXPECT_EQ(opens_made, 0);
  EXPECT_EQ(read_rest(handle), "header");
  EXPECT_EQ(dos_close(handle), 0);
  for (int open_handle : handles) EXPECT_EQ(dos_close(open_handle), 0);
}

// A kept file taken up as standard handle 0-2 (the lowest free) must sit on
// the descriptor of that number, as any open onto a standard handle does, so
// that whatever the run-time reads or writes through the number reaches it.
TEST_F(KeptFile, TakenUpOntoAFreeStandardHandleSitsOnItsDescriptor) {
  write_file("h", "abcdef");
  read_and_keep("h");
  const int saved_input = dup(0);
  ASSERT_GE(saved_input, 0);
  ASSERT_EQ(dos_close(0), 0);
  const int handle = open_for_reading("h");
  struct stat on_descriptor {};
  struct stat at_path {};
  const bool descriptor_known = fstat(0, &on_descriptor) == 0;
  const std::string bytes = read_rest(handle);
  const int closed = dos_close(handle);
  ASSERT_EQ(dup2(saved_input, 0), 0);
  close(saved_input);
  dos_restore_standard_handles();

  EXPECT_EQ(handle, 0);
  ASSERT_TRUE(descriptor_known) << "descriptor 0 is closed";
  ASSERT_EQ(stat("h", &at_path), 0);
  EXPECT_EQ(on_descriptor.st_ino, at_path.st_ino);
  EXPECT_EQ(on_descriptor.st_dev, at_path.st_dev);
  EXPECT_EQ(bytes, "abcdef");
  EXPECT_EQ(closed, 0);
}

// Only a plain read of the same path takes it up; a file opened for
// writing is closed as always.
TEST_F(KeptFile, OnlyAReadOnlyOpenOfTheSamePathTakesItUp) {
  write_file("h", "header");
  read_and_keep("h");
  count_opens();
  const int writer = dos_open("h", open_write_only | open_text);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(opens_made, 1);
  const int descriptors = count_open_descriptors();
  dos_keep_when_closed(writer, "h");
  EXPECT_EQ(dos_close(writer), 0);
  EXPECT_EQ(count_open_descriptors(), descriptors - 1);
  const int other_name = open_for_reading("./h");
  EXPECT_EQ(opens_made, 2);
  EXPECT_EQ(dos_close(other_name), 0);
}

}  // namespace
