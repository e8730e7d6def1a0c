// Directory listings on Windows: folders told from files, the program-path
// forms of the path asked for, and the failures a caller must tell apart
// from an empty directory (whose "dir\*" finds only "." and "..").
#include <errno.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/host_path.h"
#include "tests/windows/windows_fixture.h"

namespace {

std::vector<std::string> shown(const std::vector<directory_entry>& entries) {
  std::vector<std::string> names;
  for (const directory_entry& entry : entries) names.push_back(entry.name + (entry.directory ? "/" : ""));
  return names;
}

class WindowsDirectoryListing : public testing::Test {
 protected:
  void SetUp() override {
    write_file(scratch.work() / "tree/b.h", "");
    write_file(scratch.work() / "tree/A.h", "");
    write_file(scratch.work() / "tree/sub/deep.h", "");
    std::filesystem::create_directory(scratch.work() / "empty");
    std::filesystem::current_path(scratch.work());
  }
  void TearDown() override { set_relative_path_base(nullptr); }

  scratch_directory scratch;
};

}  // namespace

// Each path names tree or tree\sub in one of the spellings zpp passes on;
// folders end in '/' here, and entries come in byte order.
TEST_F(WindowsDirectoryListing, ListsFilesAndFoldersInByteOrder) {
  const std::string absolute = scratch.work().string();
  struct row {
    const char* name;
    std::string path;
    const char* base;
    std::vector<std::string> expected;
  };
  const row rows[] = {
      {"relative", "tree", nullptr, {"A.h", "b.h", "sub/"}},
      {"'/' and a trailing separator", "tree/sub/", nullptr, {"deep.h"}},
      {"'\\' between names", "tree\\sub", nullptr, {"deep.h"}},
      {"with its drive", absolute + "\\tree\\sub", nullptr, {"deep.h"}},
      {"relative to the base", "sub", "tree", {"deep.h"}},
      {"an empty directory", "empty", nullptr, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(set_relative_path_base(r.base == nullptr ? nullptr : (absolute + "\\" + r.base).c_str()));
    std::vector<directory_entry> entries{{"stale", true}};
    ASSERT_EQ(dos_list_directory(r.path.c_str(), entries), 0) << "errno " << errno;
    EXPECT_EQ(shown(entries), r.expected);
  }
}

TEST_F(WindowsDirectoryListing, FailsWithTheReasonAndLeavesNoEntries) {
  const std::string missing_drive_path = std::string(1, missing_drive()) + ":\\x";
  struct row {
    const char* name;
    std::string path;
    int expected_errno;
  };
  const row rows[] = {
      {"nothing there", "missing", ENOENT},
      {"a file", "tree\\b.h", ENOTDIR},
      {"an empty path", "", ENOENT},
      {"a drive that does not exist", missing_drive_path, ENOENT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<directory_entry> entries{{"stale", false}};
    EXPECT_EQ(dos_list_directory(r.path.c_str(), entries), -1);
    EXPECT_EQ(errno, r.expected_errno);
    EXPECT_TRUE(entries.empty());
  }
}
