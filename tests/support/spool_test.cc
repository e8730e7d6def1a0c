// Spooling: the command line and the directory it runs in, through a
// recording interpreter that runs nothing; the drive and directory
// afterwards; and one run through the real /bin/sh with a hostile file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/file_contents.h"
#include "platform/posix_calls.h"
#include "support/spool.h"
#include "support/tracked_files.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"

namespace {

struct interpreter_run {
  std::string interpreter;
  std::string line;
  std::filesystem::path directory;
};

std::vector<interpreter_run> runs;

int recording_interpreter(const char* interpreter, const char* line) {
  runs.push_back({interpreter, line, std::filesystem::current_path()});
  return 0;
}

// "/tmp/x" as the program writes it with a drive: "c:\tmp\x".
std::string with_drive(const std::filesystem::path& path) {
  std::string text = "c:" + path.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

class Spool : public testing::Test {
 protected:
  void SetUp() override {
    startup_slot = {};
    runs.clear();
    active_posix_calls().run_interpreter = recording_interpreter;
    std::filesystem::create_directories("a/b");
    write_file("a/b/f.txt", "text");
  }
  void TearDown() override {
    restore_real_posix_calls();
    close_all_tracked();
    startup_slot = {};
  }

  scratch_directory scratch_;
  scoped_environment spooler_{"SPOOLER", std::nullopt};
  scoped_environment spooldev_{"SPOOLDEV", std::nullopt};
  scoped_environment comspec_{"COMSPEC", std::nullopt};
};

struct place_case {
  std::string path;
  std::string directory;  // where the command runs, inside the scratch directory
};

// The command must run from the file's own directory with the bare name,
// whichever separators and drive prefix the path uses, and the drive and
// directory must be as before afterwards.
TEST_F(Spool, RunsFromTheFilesDirectoryWithTheBareName) {
  const std::vector<place_case> cases = {
      {"f.txt", "."},
      {"a/b/f.txt", "a/b"},
      {"a\\b\\f.txt", "a/b"},
      {"c:a\\b\\f.txt", "a/b"},
      {"C:a/b/f.txt", "a/b"},
      {with_drive(scratch_.path() / "a/b/f.txt"), "a/b"},
      {(scratch_.path() / "a/b/f.txt").string(), "a/b"},
      {"\\f.txt", "."},  // only a leading separator: the bare name, from here
      {"c:f.txt", "."},
  };
  for (const place_case& row : cases) {
    SCOPED_TRACE(row.path);
    runs.clear();
    EXPECT_EQ(spool_file(row.path.c_str()), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].interpreter, "/bin/sh");
    EXPECT_EQ(runs[0].line, "PRINT 'f.txt' ");
    EXPECT_EQ(runs[0].directory, std::filesystem::weakly_canonical(scratch_.path() / row.directory));
    EXPECT_EQ(std::filesystem::current_path(), scratch_.path());
  }
}

struct line_case {
  std::optional<std::string> spooler;
  std::optional<std::string> device;
  std::string name;
  std::string line;
};

// SPOOLER and SPOOLDEV go in as given; the file name is one quoted word
// whatever bytes it holds.
TEST_F(Spool, FormatsTheCommandLine) {
  const line_case cases[] = {
      {std::nullopt, std::nullopt, "f.txt", "PRINT 'f.txt' "},
      {"lpr -P office", "lpt1", "f.txt", "lpr -P office 'f.txt' lpt1"},
      {std::nullopt, "prn", "f.txt", "PRINT 'f.txt' prn"},
      {std::nullopt, std::nullopt, "it's", "PRINT 'it'\\''s' "},
      {std::nullopt, std::nullopt, "a b;c", "PRINT 'a b;c' "},
      {std::nullopt, std::nullopt, "$(id)`id`\"", "PRINT '$(id)`id`\"' "},
      {std::nullopt, std::nullopt, "''", "PRINT ''\\'''\\''' "},
  };
  for (const line_case& row : cases) {
    SCOPED_TRACE(row.name);
    scoped_environment spooler("SPOOLER", row.spooler);
    scoped_environment spooldev("SPOOLDEV", row.device);
    runs.clear();
    EXPECT_EQ(spool_file(row.name.c_str()), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].line, row.line);
  }
}

// A drive or directory that cannot be made current, or a name too long for
// the command line, runs nothing and leaves the directory as it was.
TEST_F(Spool, RefusesWithoutRunningAnything) {
  const std::string too_long(5000, 'n');
  for (const std::string& path : {std::string("d:\\a\\b\\f.txt"), std::string("missing/f.txt"), too_long}) {
    SCOPED_TRACE(path.substr(0, 20));
    EXPECT_EQ(spool_file(path.c_str()), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(std::filesystem::current_path(), scratch_.path());
  }
}

// A command line must fit its 4,096 bytes with the terminator: one byte
// more (here a long SPOOLDEV) runs nothing at all rather than a cut line.
TEST_F(Spool, RunsALineThatJustFitsAndNothingLonger) {
  const std::string line_start = "PRINT 'f.txt' ";
  for (const std::size_t length : {std::size_t{4095}, std::size_t{4096}}) {
    SCOPED_TRACE(length);
    const std::string device(length - line_start.size(), 'd');
    scoped_environment spooldev("SPOOLDEV", device);
    runs.clear();
    EXPECT_EQ(spool_file("f.txt"), length < 4096 ? 1 : 0);
    ASSERT_EQ(runs.size(), length < 4096 ? 1u : 0u);
    if (!runs.empty()) {
      EXPECT_EQ(runs[0].line, line_start + device);
    }
    EXPECT_EQ(std::filesystem::current_path(), scratch_.path());
  }
}

// The directory part of the path has 1,024 bytes of room with its
// terminator: a directory of 1,023 bytes is made current and the command
// runs there; one of 1,024 runs nothing, although it is there too.
TEST_F(Spool, TakesADirectoryPartThatJustFitsAndNoLonger) {
  const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(200, 'd') + "/" +
                           std::string(200, 'd') + "/" + std::string(200, 'd') + "/";
  for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}}) {
    SCOPED_TRACE(length);
    const std::string directory = deep + std::string(length - deep.size(), 'e');
    std::filesystem::create_directories(directory);
    write_file(directory + "/f.txt", "text");
    runs.clear();
    EXPECT_EQ(spool_file((directory + "/f.txt").c_str()), length < 1024 ? 1 : 0);
    ASSERT_EQ(runs.size(), length < 1024 ? 1u : 0u);
    if (!runs.empty()) {
      EXPECT_EQ(runs[0].directory, scratch_.path() / directory);
    }
    EXPECT_EQ(std::filesystem::current_path(), scratch_.path());
  }
}

// A slot holds a separator, the current directory and a terminator in 128
// bytes: a directory that just fits is recorded whole, and one a byte longer
// is not recorded at all, since going back to a cut path would go elsewhere.
TEST_F(Spool, RecordsADirectoryThatJustFitsTheSlot) {
  const std::size_t scratch_length = scratch_.path().string().size() - 1;  // without the leading '/'
  ASSERT_LT(scratch_length + 2, directory_size - 2) << "the scratch directory is too deep for this test";
  for (const std::size_t length : {directory_size - 2, directory_size - 1}) {
    SCOPED_TRACE(length);
    const std::filesystem::path deep = scratch_.path() / std::string(length - scratch_length - 1, 'd');
    std::filesystem::create_directory(deep);
    std::filesystem::current_path(deep);
    drive_dir_slot slot;
    save_drive_dir(slot);
    std::filesystem::current_path(scratch_.path());
    EXPECT_EQ(slot.recorded, length < directory_size - 1);
    if (slot.recorded) {
      EXPECT_EQ(std::string(slot.directory), "\\" + deep.string().substr(1));
    }
  }
}

// The first spool_file records the start-up directory; a later one from
// elsewhere must not overwrite it.
TEST_F(Spool, RecordsTheStartupDirectoryOnce) {
  const std::string expected = "\\" + scratch_.path().string().substr(1);
  ASSERT_EQ(spool_file("a/b/f.txt"), 1);
  ASSERT_TRUE(startup_slot.recorded);
  EXPECT_EQ(std::string(startup_slot.directory), expected);

  std::filesystem::current_path("a");
  ASSERT_EQ(spool_file("b/f.txt"), 1);
  EXPECT_EQ(std::string(startup_slot.directory), expected);
  EXPECT_EQ(std::filesystem::current_path(), scratch_.path() / "a");
}

// Closing a file opened to be printed on close runs the spooler on it.
TEST_F(Spool, PrintsOnClose) {
  dos_stream* stream = tracked_fopen("a/b/out.txt", "w", TF_PRINT_ON_CLOSE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(tracked_fclose(stream), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].line, "PRINT 'out.txt' ");
  EXPECT_EQ(runs[0].directory, scratch_.path() / "a/b");
}

// Through the real command interpreter, a name with quotes, blanks, ';' and
// $(...) must reach the spooler as one argument and run nothing else.
TEST_F(Spool, HostileNameReachesTheRealSpoolerAsOneArgument) {
  restore_real_posix_calls();
  const std::string record = scratch_ / "record";
  const std::string script = scratch_ / "spooler.sh";
  write_file(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > " + record +
                         "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  scoped_environment spooler("SPOOLER", script);

  const std::string name = "it's a \"q\"; $(touch pwned) `touch pwned` x";
  write_file("a/b/" + name, "text");
  EXPECT_EQ(spool_file((with_drive(scratch_.path() / "a/b") + "\\" + name).c_str()), 1);
  EXPECT_EQ(read_file(record), "1\n" + name + "\n" + (scratch_.path() / "a/b").string() + "\n");
  EXPECT_FALSE(exists_at("pwned"));
  EXPECT_FALSE(exists_at("a/b/pwned"));
  EXPECT_EQ(std::filesystem::current_path(), scratch_.path());
}

}  // namespace
