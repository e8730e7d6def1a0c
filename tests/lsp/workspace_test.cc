// Where a document's run starts, found from zpp_flags.txt files in a
// scratch tree, and the file: URIs that name documents.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/documents/workspace.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

std::string generic(const fs::path& path) { return path.lexically_normal().generic_string(); }

}  // namespace

// The nearest zpp_flags.txt between the document and the workspace folder
// gives the run; one above the workspace folder is never taken.
TEST(RunSetup, TheNearestFlagsFileWithinTheWorkspaceGivesTheRun) {
  scratch_directory scratch;
  const fs::path root = scratch.path() / "w";
  fs::create_directories(root / "proj/src/deep");
  fs::create_directories(root / "other");
  write_file((root / "zpp_flags.txt").string(), "-Iabove\n");
  write_file((root / "proj/zpp_flags.txt").string(), "-Iinc\r\n-I\r\n/abs/lib\n\n-DIGNORED\n  -Ispaced  \n");
  const fs::path document = root / "proj/src/deep/main.c";
  struct row {
    const char* name;
    fs::path workspace;
    fs::path document;
    std::string directory;
    std::vector<std::string> include_dirs;
    std::string document_name;
  };
  const row rows[] = {
      {"flags file two levels up", root / "proj", document, generic(root / "proj"), {"inc", "/abs/lib", "spaced"},
       "src/deep/main.c"},
      {"the workspace folder's own flags file", root, root / "other/x.c", generic(root), {"above"}, "other/x.c"},
      {"no flags file within the workspace", root / "other", root / "other/x.c", generic(root / "other"), {}, "x.c"},
      {"a document outside the workspace", root / "other", document, generic(root / "other"), {}, "../proj/src/deep/main.c"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_setup setup = find_run_setup(r.document.string(), r.workspace.string(), {});
    EXPECT_EQ(setup.directory, r.directory);
    EXPECT_EQ(setup.include_dirs, r.include_dirs);
    EXPECT_EQ(setup.document_name, r.document_name);
  }
}

// The client's settings replace any flags file; a relative directory is the workspace folder's.
TEST(RunSetup, TheClientsSettingsReplaceTheFlagsFile) {
  scratch_directory scratch;
  const fs::path root = scratch.path() / "w";
  fs::create_directories(root / "src");
  write_file((root / "src/zpp_flags.txt").string(), "-Iinc\n");
  run_setup setup = find_run_setup((root / "src/a.c").string(), root.string(), {"build", {"lib", "/x"}});
  EXPECT_EQ(setup.directory, generic(root / "build"));
  EXPECT_EQ(setup.include_dirs, (std::vector<std::string>{"lib", "/x"}));
  EXPECT_EQ(setup.document_name, "../src/a.c");
}

TEST(FileUris, PathsAndUrisMapBothWays) {
  const std::pair<std::string, std::string> rows[] = {
      {"/tmp/a b/c%.c", "file:///tmp/a%20b/c%25.c"},
      {"C:/src/x.c", "file:///C:/src/x.c"},
      {"/t/\xc3\xa9.c", "file:///t/%C3%A9.c"},
  };
  for (const auto& [path, uri] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(uri_from_path(path), uri);
    EXPECT_EQ(path_from_uri(uri), path);
  }
  EXPECT_EQ(path_from_uri("file:///c%3A/x"), "c:/x") << "an escaped drive colon, as some editors send it";
  EXPECT_EQ(path_from_uri("untitled:Untitled-1"), std::nullopt);
}
