// Printing on Windows, with real drives and a real cmd.exe: a recording
// spooler batch file writes down the word it got and the directory it ran
// in. The file's drive and directory are current while it runs; afterwards
// the drive and directory of before are current again, and the file's drive
// has its old directory back, also when the file's directory is missing. A
// name that cmd.exe has no safe quoting for is refused before anything runs
// or changes.
#include <cctype>
#include <filesystem>
#include <string>

#include "support/spool.h"
#include "tests/windows/windows_fixture.h"

namespace {

std::string current_directory() { return std::filesystem::current_path().string(); }

class WindowsSpool : public testing::Test {
 protected:
  void SetUp() override {
    startup_slot = {};
    write_file(record_, "@echo off\r\n>>\"%~dp0runs.txt\" echo [%1] [%CD%]\r\n");
    // The file to print on another drive when there is one: under Wine the
    // directory the test started in, on z:.
    const bool other_drive = toupper(start_[0]) != toupper(scratch_.path().string()[0]);
    files_ = (other_drive ? start_ : scratch_.path().string()) + "\\zpp-spool-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(files_ + "\\dir");
    std::filesystem::current_path(scratch_.path());
  }
  void TearDown() override {
    startup_slot = {};
    std::error_code ignored;
    std::filesystem::remove_all(files_, ignored);
  }

  std::string runs() { return read_file(scratch_ / "runs.txt"); }

  const std::string start_ = std::filesystem::current_path().string();
  scratch_directory scratch_;
  const std::string record_ = scratch_ / "record.bat";
  std::string files_;
  scoped_environment spooler_{"SPOOLER", record_};
  scoped_environment spooldev_{"SPOOLDEV", std::nullopt};
  scoped_environment comspec_{"COMSPEC", std::nullopt};
};

TEST_F(WindowsSpool, TheFileIsPrintedFromItsOwnDriveAndDirectory) {
  const std::string file = files_ + "\\dir\\f.txt";
  write_file(file, "text");
  const std::string before = current_directory();
  EXPECT_EQ(spool_file(file.c_str()), 1);
  EXPECT_EQ(runs(), "[\"f.txt\"] [" + files_ + "\\dir]\r\n");
  EXPECT_EQ(current_directory(), before);
  EXPECT_TRUE(startup_slot.recorded);
  // The file's drive has its old directory back (selecting it goes there).
  const std::string drive = files_.substr(0, 2);
  std::filesystem::current_path(drive);
  EXPECT_NE(current_directory(), files_ + "\\dir");
}

// The file's drive is made current before its directory: when that
// directory cannot be made current, nothing runs and the drive of before is
// current again, in its own directory.
TEST_F(WindowsSpool, AFileWhoseDirectoryIsMissingLeavesTheDriveAsItWas) {
  const std::string before = current_directory();
  EXPECT_EQ(spool_file((files_ + "\\missing\\f.txt").c_str()), 0);
  EXPECT_EQ(current_directory(), before);
  EXPECT_FALSE(exists_at(scratch_ / "runs.txt")) << "a spooler ran";
}

// Blanks and cmd.exe's special bytes stay one literal word.
TEST_F(WindowsSpool, SpecialBytesStayInTheWord) {
  const std::string name = "a & b (c) ^d;e,f.txt";
  write_file(files_ + "\\dir\\" + name, "text");
  EXPECT_EQ(spool_file((files_ + "\\dir\\" + name).c_str()), 1);
  EXPECT_EQ(runs(), "[\"" + name + "\"] [" + files_ + "\\dir]\r\n");
}

TEST_F(WindowsSpool, ANameWithoutSafeQuotingIsRefused) {
  for (const char* name : {"100%.txt", "%SPOOLER%.txt", "say\"hi\".txt", "wow!.txt"}) {
    SCOPED_TRACE(name);
    const std::string before = current_directory();
    EXPECT_EQ(spool_file((files_ + "\\dir\\" + name).c_str()), 0);
    EXPECT_EQ(current_directory(), before);
  }
  EXPECT_FALSE(exists_at(scratch_ / "runs.txt")) << "a spooler ran";
}

}  // namespace
