// A file kept open after its close: taken up again by a read-only open of
// its path only while the path still names it, read from its first byte as
// a fresh open would read it, and never holding a handle.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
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

// A kept file must be read as it is now, from its first byte, whatever
// position its last reader left, and its size taken at the new open.
TEST_F(KeptFile, IsTakenUpWithoutAnOpenAndReadsTheBytesItHoldsNow) {
  write_file("h", "abcdef");
  read_and_keep("h");
  overwrite_in_place("h", "ABCDEFGH");
  count_opens();
  const int handle = open_for_reading("h");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(opens_made, 0);
  EXPECT_EQ(read_rest(handle), "ABCDEFGH");
  EXPECT_TRUE(dos_read_whole_file(handle));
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

// Another file under the name, or none, is what an open would find.
TEST_F(KeptFile, AFileReplacedUnderItsNameIsOpenedAndAVanishedOneFailsAsAnOpenWould) {
  write_file("h", "old");
  write_file("new", "new bytes");
  read_and_keep("h");
  ASSERT_EQ(rename("new", "h"), 0);
  count_opens();
  int handle = open_for_reading("h");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(opens_made, 1);
  EXPECT_EQ(read_rest(handle), "new bytes");
  dos_keep_when_closed(handle, "h");
  EXPECT_EQ(dos_close(handle), 0);

  const int descriptors = count_open_descriptors();
  ASSERT_EQ(unlink("h"), 0);
  EXPECT_EQ(open_for_reading("h"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(count_open_descriptors(), descriptors - 1) << "the kept file of a vanished name is released";
  write_file("h", "again");
  handle = open_for_reading("h");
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
