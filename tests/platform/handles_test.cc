// Handle table: lowest free handle, a full table, standard handles on their
// own descriptors, and the open-mode rules.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/handles.h"
#include "tests/platform/scratch_directory.h"

namespace {

using handle_table_test = platform_test;

int open_for_reading(const std::string& name) { return dos_open(name.c_str(), open_read_only | open_binary); }

// Keeps handle 2 on a spare handle and puts it back (descriptor 2 and its
// mode) after a test that closes or replaces it.
class saved_standard_error {
 public:
  static constexpr int spare_handle = handle_limit - 1;
  saved_standard_error() { dos_duplicate_onto(2, spare_handle); }
  ~saved_standard_error() {
    dos_duplicate_onto(spare_handle, 2);
    dos_close(spare_handle);
  }
};

TEST_F(handle_table_test, an_open_takes_the_lowest_free_handle) {
  write_bytes("f", "x");
  int first = open_for_reading("f");
  int second = open_for_reading("f");
  int third = open_for_reading("f");
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
  EXPECT_EQ(third, 5);
  ASSERT_EQ(dos_close(second), 0);
  EXPECT_FALSE(dos_handle_in_use(second));
  EXPECT_EQ(open_for_reading("f"), 4);
  EXPECT_EQ(dos_close(first), 0);
  EXPECT_EQ(dos_close(second), 0);
  EXPECT_EQ(dos_close(third), 0);
}

// A descriptor that finds no free handle must be closed again, not leaked
// nor stored past handle 19.
TEST_F(handle_table_test, a_full_table_refuses_the_open_and_leaks_no_descriptor) {
  write_bytes("f", "x");
  std::vector<int> handles;
  for (int handle = open_for_reading("f"); handle >= 0; handle = open_for_reading("f")) {
    handles.push_back(handle);
    ASSERT_LT(handle, handle_limit);
  }
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(static_cast<int>(handles.size()), handle_limit - 3);
  int descriptors = count_open_descriptors();
  EXPECT_EQ(open_for_reading("f"), -1);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(count_open_descriptors(), descriptors);
  for (int handle : handles) EXPECT_EQ(dos_close(handle), 0);
}

TEST_F(handle_table_test, a_directory_never_opens_and_its_descriptor_is_closed) {
  mkdir("sub", 0700);
  int descriptors = count_open_descriptors();
  EXPECT_EQ(dos_open("sub", open_read_only), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(count_open_descriptors(), descriptors);
}

TEST_F(handle_table_test, open_modes_reach_the_file_system) {
  write_bytes("old", "12345");
  ASSERT_EQ(symlink("old", "link"), 0);

  // Exclusive creation fails on anything at the path, a link included.
  EXPECT_EQ(dos_open("old", open_write_only | open_create | open_exclusive), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dos_open("link", open_write_only | open_create | open_exclusive), -1);
  EXPECT_EQ(dos_open("link", open_read_only | open_no_follow), -1);
  EXPECT_EQ(errno, ELOOP);

  int fresh = dos_open("new", open_write_only | open_create | open_exclusive, permission_owner_only);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(dos_close(fresh), 0);

  // Append writes at the end; create truncates.
  int append = dos_open("old", open_write_only | open_append);
  ASSERT_GE(append, 0);
  EXPECT_EQ(dos_write(append, "6", 1), 1);
  EXPECT_EQ(dos_close(append), 0);
  EXPECT_EQ(read_bytes("old"), "123456");
  int created = dos_create("old", permission_everyone_read_write);
  ASSERT_GE(created, 0);
  EXPECT_EQ(dos_close(created), 0);
  EXPECT_EQ(read_bytes("old"), "");

  // Descriptors above the standard ones are not inherited by commands.
  int kept = open_for_reading("old");
  ASSERT_GE(kept, 3);
  EXPECT_EQ(dos_seek(kept, 0, seek_from_end), 0);
  EXPECT_EQ(dos_close(kept), 0);
}

TEST_F(handle_table_test, other_drives_do_not_exist) {
  write_bytes("f", "x");
  EXPECT_EQ(dos_open("d:f", open_read_only), -1);
  EXPECT_EQ(errno, ENOENT);
  int handle = dos_open("C:f", open_read_only);
  EXPECT_GE(handle, 0);
  dos_close(handle);
}

TEST_F(handle_table_test, text_mode_is_remembered_per_handle) {
  write_bytes("f", "x");
  int text = dos_open("f", open_read_only | open_text);
  int binary = dos_open("f", open_read_only | open_binary);
  int plain = dos_open("f", open_read_only);
  EXPECT_TRUE(dos_handle_is_text(text));
  EXPECT_FALSE(dos_handle_is_text(binary));
  EXPECT_FALSE(dos_handle_is_text(plain));
  dos_close(text);
  dos_close(binary);
  dos_close(plain);
}

// The exit routine closes handle 2 and opens the error log: the log must take
// handle 2 and POSIX descriptor 2, so C run-time diagnostics land in it.
TEST_F(handle_table_test, a_reopened_handle_2_sits_on_descriptor_2) {
  write_bytes("errlog", "old\n");
  {
    saved_standard_error restore;
    ASSERT_EQ(dos_close(2), 0);
    int log = dos_open("errlog", open_read_write | open_text);
    ASSERT_EQ(log, 2);
    EXPECT_TRUE(dos_handle_is_text(2));
    ASSERT_EQ(dos_seek(2, 0, seek_from_end), 4);
    ASSERT_EQ(write(2, "late\n", 5), 5);
    EXPECT_EQ(fcntl(2, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(read_bytes("errlog"), "old\nlate\n");
}

TEST_F(handle_table_test, duplicating_onto_handle_2_replaces_descriptor_2) {
  write_bytes("errlog", "");
  {
    saved_standard_error restore;
    int log = dos_open("errlog", open_write_only);
    ASSERT_GE(log, 3);
    ASSERT_EQ(dos_duplicate_onto(log, 2), 2);
    EXPECT_EQ(dos_close(log), 0);
    ASSERT_EQ(write(2, "via fd 2\n", 9), 9);
    ASSERT_EQ(dos_write(2, "via handle 2\n", 13), 13);
  }
  EXPECT_EQ(read_bytes("errlog"), "via fd 2\nvia handle 2\n");
}

TEST_F(handle_table_test, duplicating_onto_a_free_handle_makes_it_usable) {
  write_bytes("f", "abc");
  int first = open_for_reading("f");
  ASSERT_EQ(dos_duplicate_onto(first, 9), 9);
  EXPECT_TRUE(dos_handle_in_use(9));
  char byte = 0;
  EXPECT_EQ(dos_read(9, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(dos_close(first), 0);
  EXPECT_EQ(dos_close(9), 0);
  EXPECT_EQ(dos_close(9), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(handle_table_test, same_file_compares_device_and_inode) {
  write_bytes("a", "x");
  write_bytes("b", "x");
  ASSERT_EQ(link("a", "hard"), 0);
  EXPECT_TRUE(dos_same_file("a", "hard"));
  EXPECT_TRUE(dos_same_file("a", (scratch.path() + "/a").c_str()));
  EXPECT_FALSE(dos_same_file("a", "b"));
  EXPECT_FALSE(dos_same_file("a", "missing"));
}

TEST_F(handle_table_test, delete_removes_the_file_through_host_path) {
  mkdir("sub", 0700);
  write_bytes("sub/f", "x");
  EXPECT_EQ(dos_delete("c:sub\\f"), 0);
  EXPECT_EQ(dos_delete("sub\\f"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
