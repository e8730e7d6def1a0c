// Directory listings on POSIX: what is listed and how, the program-path
// rules of the path asked for, and the failures a caller must tell apart
// from an empty directory.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/directory_listing.h"
#include "platform/host_path.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace {

// "name" for a file, "name/" for a directory, in the order listed.
std::vector<std::string> shown(const std::vector<directory_entry>& entries) {
  std::vector<std::string> names;
  for (const directory_entry& entry : entries) names.push_back(entry.name + (entry.directory ? "/" : ""));
  return names;
}

class DirectoryListing : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(scratch.work() / "tree/b.h", "");
    write_file(scratch.work() / "tree/A.h", "");
    write_file(scratch.work() / "tree/sub/deep.h", "");
    write_file(scratch.work() / "tree/\xc3\xa9t\xc3\xa9.h", "");  // UTF-8 past ASCII
    write_file(scratch.work() / "tree/raw\xff.h", "");            // no UTF-8 at all
    ASSERT_EQ(symlink("sub", (scratch.work() / "tree/to_sub").c_str()), 0);
    ASSERT_EQ(symlink("gone", (scratch.work() / "tree/dangling").c_str()), 0);
    ASSERT_EQ(chdir(scratch.work().c_str()), 0);
  }
  void TearDown() override { set_relative_path_base(nullptr); }

  scratch_directory scratch;
};

}  // namespace

// Every entry once, "." and ".." left out, in byte order; a link that leads
// to a directory is one (an include goes through it), a dangling one is not;
// names are the host's bytes, whatever their encoding.
TEST_F(DirectoryListing, ListsEachEntryInByteOrderWithLinksFollowed) {
  std::vector<directory_entry> entries{{"stale", true}};
  ASSERT_EQ(dos_list_directory("tree", entries), 0);
  EXPECT_EQ(shown(entries), (std::vector<std::string>{"A.h", "b.h", "dangling", "raw\xff.h", "sub/", "to_sub/",
                                                      "\xc3\xa9t\xc3\xa9.h"}));
}

// The path is a program path: '\' separates, a trailing separator and the
// drive c: change nothing, and a relative one is taken from the base while
// one is set, not from the current directory.
TEST_F(DirectoryListing, TakesTheDirectoryAsAProgramPath) {
  const std::string absolute_sub = (scratch.work() / "tree/sub").string();
  struct row {
    const char* name;
    std::string path;
    const char* base;
  };
  const row rows[] = {
      {"'\\' between names", "tree\\sub", nullptr},
      {"a trailing separator", "tree/sub/", nullptr},
      {"through a link", "tree/to_sub", nullptr},
      {"the drive c:", "c:" + absolute_sub, nullptr},
      {"relative to the base", "sub", "tree"},
      {"absolute, the base aside", absolute_sub, "elsewhere"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(set_relative_path_base(r.base));
    std::vector<directory_entry> entries;
    ASSERT_EQ(dos_list_directory(r.path.c_str(), entries), 0) << "errno " << errno;
    EXPECT_EQ(shown(entries), std::vector<std::string>{"deep.h"});
  }
}

// Nothing there, a file, an empty path and a directory that may not be
// read are failures with their reasons, and leave no entries; an empty
// directory is a success with none.
TEST_F(DirectoryListing, FailsWithTheReasonAndTellsAnEmptyDirectoryApart) {
  std::filesystem::create_directory(scratch.work() / "empty");
  std::filesystem::create_directory(scratch.work() / "locked");
  ASSERT_EQ(chmod((scratch.work() / "locked").c_str(), 0), 0);
  const bool root = geteuid() == 0;  // root reads any directory
  struct row {
    const char* path;
    int expected_errno;  // 0: listed, empty
  };
  const row rows[] = {
      {"empty", 0}, {"missing", ENOENT}, {"tree/b.h", ENOTDIR}, {"", ENOENT},
      {"d:\\tree", ENOENT},  // no drive but c:
      {"locked", root ? 0 : EACCES},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    std::vector<directory_entry> entries{{"stale", false}};
    errno = 0;
    const int result = dos_list_directory(r.path, entries);
    EXPECT_EQ(result, r.expected_errno == 0 ? 0 : -1);
    EXPECT_EQ(errno, r.expected_errno);
    EXPECT_TRUE(entries.empty());
  }
}
