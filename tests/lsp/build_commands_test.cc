// The runs a build makes, read from zpp_commands.json: how an entry's
// arguments become the run, and how the list is found and preferred to a
// zpp_flags.txt.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/documents/build_commands.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

std::string generic(const fs::path& path) { return path.lexically_normal().generic_string(); }

}  // namespace

// Each entry's arguments are read as zpp reads its command line.
TEST(BuildCommands, ArgumentsAreReadAsZppReadsItsCommandLine) {
  struct row {
    const char* name;
    const char* entry;
    std::string file;
    std::string directory;
    std::vector<std::string> include_dirs;
    std::string document_name;
  };
  const row rows[] = {
      // The build's copy: file is the user's source, the run names the copy.
      {"a copy in the build tree",
       R"({"directory": "/b", "arguments": ["/bin/zpp", "-I/s", "-Iinc", "src/main.c"], "file": "/s/src/main.c"})",
       "/s/src/main.c", "/b", {"/s", "inc"}, "src/main.c"},
      // "-I" alone is an empty directory, as zpp takes it; the next word is a source.
      {"-I alone", R"({"directory": "/b", "arguments": ["zpp", "-I", "a.c"], "file": "a.c"})", "/b/a.c", "/b",
       {""}, "a.c"},
      {"the source that names file from the directory",
       R"({"directory": "/b", "arguments": ["zpp", "x/a.c", "y/a.c", "z.c"], "file": "/b/y/a.c"})", "/b/y/a.c",
       "/b", {}, "y/a.c"},
      {"else the source with the file's name",
       R"({"directory": "/b", "arguments": ["zpp", "one.c", "copy/two.c"], "file": "/s/two.c"})", "/s/two.c", "/b",
       {}, "copy/two.c"},
      {"a relative directory is the list's own folder's",
       R"({"directory": "out", "arguments": ["zpp", "m.c"], "file": "../m.c"})", "/list/m.c", "/list/out", {},
       "m.c"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto commands = read_build_commands(std::string("[") + r.entry + "]", "/list");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].file, r.file);
    EXPECT_EQ(commands[0].run.directory, r.directory);
    EXPECT_EQ(commands[0].run.include_dirs, r.include_dirs);
    EXPECT_EQ(commands[0].run.document_name, r.document_name);
  }
}

// A broken entry costs only itself; a text that is not a list gives nothing.
TEST(BuildCommands, BrokenEntriesAreSkipped) {
  const char* list = R"([
    {"directory": "/b", "arguments": ["zpp", "a.c"]},
    {"directory": 7, "arguments": ["zpp", "a.c"], "file": "a.c"},
    {"directory": "/b", "command": "zpp a.c", "file": "a.c"},
    {"directory": "/b", "arguments": ["zpp", 3], "file": "a.c"},
    "text",
    {"directory": "/b", "arguments": ["zpp", "good.c"], "file": "good.c"}
  ])";
  auto commands = read_build_commands(list, "/");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].file, "/b/good.c");
  for (const char* text : {"", "{}", "[", "{\"directory\": \"/b\"}"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(read_build_commands(text, "/").empty());
  }
}

// The list in the build folder gives the run of a source it names, before
// any zpp_flags.txt; a document it does not name keeps the flags file's run.
TEST(BuildCommands, TheBuildsRunComesBeforeTheFlagsFile) {
  scratch_directory scratch;
  const fs::path root = scratch.path() / "w";
  fs::create_directories(root / "src");
  fs::create_directories(root / "build");
  write_file((root / "src/zpp_flags.txt").string(), "-Iinc\n");
  const std::string build = generic(root / "build");
  write_file((root / "build/zpp_commands.json").string(),
             "[{\"directory\": \"" + build + "\", \"arguments\": [\"zpp\", \"-I" + generic(root) +
                 "/lib\", \"src/main.c\"], \"file\": \"" + generic(root / "src/main.c") + "\"}]");

  run_setup listed = find_run_setup((root / "src/main.c").string(), root.string(), {});
  EXPECT_EQ(listed.directory, build);
  EXPECT_EQ(listed.include_dirs, (std::vector<std::string>{generic(root) + "/lib"}));
  EXPECT_EQ(listed.document_name, "src/main.c");
  EXPECT_EQ(listed.origin, "zpp_commands.json");
  EXPECT_EQ(listed.origin_file, build + "/zpp_commands.json");

  run_setup unlisted = find_run_setup((root / "src/other.c").string(), root.string(), {});
  EXPECT_EQ(unlisted.directory, generic(root / "src"));
  EXPECT_EQ(unlisted.include_dirs, (std::vector<std::string>{"inc"}));
  EXPECT_EQ(unlisted.origin, "zpp_flags.txt");
  EXPECT_EQ(unlisted.origin_file, generic(root / "src/zpp_flags.txt"));

  // The client's own settings still come first.
  run_setup client = find_run_setup((root / "src/main.c").string(), root.string(), {"src", {}});
  EXPECT_EQ(client.directory, generic(root / "src"));
  EXPECT_EQ(client.origin, "settings");

  // A list above the workspace folder is never taken.
  EXPECT_EQ(find_build_commands_file((root / "src/main.c").string(), (root / "src").string()), std::nullopt);
}

// The list is kept between documents, but a rewritten one is read again.
TEST(BuildCommands, ARewrittenListIsReadAgain) {
  scratch_directory scratch;
  const fs::path root = scratch.path() / "w";
  fs::create_directories(root);
  const std::string source = generic(root / "a.c");
  auto write_list = [&](const std::string& dir) {
    write_file((root / "zpp_commands.json").string(),
               "[{\"directory\": \"" + generic(root) + "\", \"arguments\": [\"zpp\", \"-I" + dir +
                   "\", \"a.c\"], \"file\": \"a.c\"}]");
  };
  write_list("one");
  ASSERT_TRUE(find_build_run(source, root.string()));
  EXPECT_EQ(find_build_run(source, root.string())->include_dirs, (std::vector<std::string>{"one"}));
  write_list("three");
  ASSERT_TRUE(find_build_run(source, root.string()));
  EXPECT_EQ(find_build_run(source, root.string())->include_dirs, (std::vector<std::string>{"three"}));
}
