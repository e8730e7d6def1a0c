// Where a document's run starts, found from zpp_flags.txt files in a
// scratch tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/documents/workspace.h"
#include "platform/path_spelling.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

std::string normal(const fs::path& path) { return normal_host_path(path.string()); }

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
      {"flags file two levels up", root / "proj", document, normal(root / "proj"), {"inc", "/abs/lib", "spaced"},
       "src/deep/main.c"},
      {"a flags file between the document and the workspace folder", root, document, normal(root / "proj"),
       {"inc", "/abs/lib", "spaced"}, "src/deep/main.c"},
      {"the workspace folder's own flags file", root, root / "other/x.c", normal(root), {"above"}, "other/x.c"},
      {"no flags file within the workspace", root / "other", root / "other/x.c", normal(root / "other"), {}, "x.c"},
      {"a document outside the workspace", root / "other", document, normal(root / "other"), {}, "../proj/src/deep/main.c"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_setup setup = find_run_setup(normal(r.document), normal(r.workspace), {});
    EXPECT_EQ(setup.directory, r.directory);
    EXPECT_EQ(setup.include_dirs, r.include_dirs);
    EXPECT_EQ(setup.document_name, r.document_name);
  }
}

// The client's settings replace any flags file; a relative directory is the
// workspace folder's, or without one the document's directory's (never the
// server's own current directory).
TEST(RunSetup, TheClientsSettingsReplaceTheFlagsFile) {
  scratch_directory scratch;
  const fs::path root = scratch.path() / "w";
  fs::create_directories(root / "src");
  write_file((root / "src/zpp_flags.txt").string(), "-Iinc\n");
  run_setup setup = find_run_setup(normal(root / "src/a.c"), normal(root), {"build", {"lib", "/x"}});
  EXPECT_EQ(setup.directory, normal(root / "build"));
  EXPECT_EQ(setup.include_dirs, (std::vector<std::string>{"lib", "/x"}));
  EXPECT_EQ(setup.document_name, "../src/a.c");
  EXPECT_EQ(find_run_setup(normal(root / "src/a.c"), "", {".", {"lib"}}).directory, normal(root / "src"));
}
