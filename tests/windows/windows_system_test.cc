// The Windows host: real drives with a current directory each, the
// command-line quoting for cmd.exe, and the interpreter's command line.
#include <errno.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/system.h"
#include "tests/windows/windows_fixture.h"

namespace {

std::string current_directory() {
  char directory[MAX_PATH * 4];
  EXPECT_EQ(dos_current_directory(directory, sizeof directory), 0);
  return directory;
}

char current_letter() { return static_cast<char>('A' + dos_current_drive()); }

// The scratch path without its drive and leading separator, as
// dos_current_directory reports it.
std::string reported(const scratch_directory& scratch) { return scratch.path().string().substr(3); }

// Two scratch directories on two drives: one at the root of the temporary
// directory's drive, one in the directory the test started in when that is
// on another drive (under Wine: c: in the prefix and z: in the build tree),
// else at the root of another drive.
class WindowsDrives : public testing::Test {
 protected:
  void SetUp() override {
    if (toupper(start_[0]) != toupper(first_.path().string()[0])) {
      other_ = static_cast<char>(toupper(start_[0]));
      second_.emplace(start_);
    } else {
      other_ = another_drive(first_.path().string()[0]);
      if (other_ == 0) GTEST_SKIP() << "only one drive";
      second_.emplace(std::string(1, other_) + ":\\");
    }
    std::filesystem::create_directory(*second_ / "sub");
    // Back on the first drive, in its scratch directory.
    std::filesystem::current_path(first_.path());
  }
  void TearDown() override { restore_real_windows_calls(); }

  const std::string start_ = std::filesystem::current_path().string();
  scratch_directory first_;
  char other_ = 0;
  std::optional<scratch_directory> second_;
};

// Each drive keeps its own directory while another one is current.
TEST_F(WindowsDrives, EachDriveKeepsItsDirectory) {
  const char first = current_letter();
  EXPECT_EQ(current_directory(), reported(first_));
  ASSERT_EQ(dos_change_directory((*second_ / "sub").c_str()), 0);
  // Changing another drive's directory leaves the current drive as it was.
  EXPECT_EQ(current_letter(), first);
  EXPECT_EQ(current_directory(), reported(first_));

  dos_select_drive(other_ - 'A');
  EXPECT_EQ(current_letter(), other_);
  EXPECT_EQ(current_directory(), reported(*second_) + "\\sub");
  ASSERT_EQ(dos_change_directory(".."), 0);

  dos_select_drive(first - 'A');
  EXPECT_EQ(current_letter(), first);
  EXPECT_EQ(current_directory(), reported(first_));
  dos_select_drive(other_ - 'A');
  EXPECT_EQ(current_directory(), reported(*second_));
  dos_select_drive(first - 'A');
}

TEST_F(WindowsDrives, ADriveThatDoesNotExistChangesNothing) {
  const char first = current_letter();
  const char missing = missing_drive();
  ASSERT_NE(missing, 0);
  dos_select_drive(missing - 'A');
  EXPECT_EQ(current_letter(), first);
  EXPECT_EQ(current_directory(), reported(first_));
  const std::string elsewhere = std::string(1, missing) + ":\\x";
  EXPECT_EQ(dos_change_directory(elsewhere.c_str()), -1);
  EXPECT_EQ(dos_change_directory("no such directory"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(current_directory(), reported(first_));
}

struct quoting_case {
  const char* argument;
  const char* quoted;  // nullptr: refused
};

// Inside double quotes cmd.exe takes blanks and & | < > ( ) ^ ; , literally;
// a quote, '%' and '!' (variables, even inside quotes) and control bytes
// have no safe form and must be refused, never passed on.
TEST(CmdQuoting, AWordIsQuotedForCmdOrRefused) {
  const quoting_case cases[] = {
      {"f.txt", "\"f.txt\""},
      {"my file.txt", "\"my file.txt\""},
      {"a&b|c<d>e(f)g^h;i,j=k", "\"a&b|c<d>e(f)g^h;i,j=k\""},
      {"", "\"\""},
      {"say\"hi\".txt", nullptr},
      {"100%.txt", nullptr},
      {"%PATH%", nullptr},
      {"wow!.txt", nullptr},
      {"line\nbreak", nullptr},
      {"tab\there", nullptr},
  };
  for (const quoting_case& row : cases) {
    SCOPED_TRACE(row.argument);
    char out[64] = "untouched";
    const int length = dos_quote_argument(row.argument, out, sizeof out);
    if (row.quoted == nullptr) {
      EXPECT_EQ(length, 0);
    } else {
      EXPECT_STREQ(out, row.quoted);
      EXPECT_EQ(length, static_cast<int>(std::string(row.quoted).size()));
    }
  }
  char small[4];
  EXPECT_EQ(dos_quote_argument("abc", small, sizeof small), 0);
  // Room for the word and its opening quote, none for the closing one.
  char no_closing_quote[5];
  EXPECT_EQ(dos_quote_argument("abc", no_closing_quote, sizeof no_closing_quote), 0);
  char just_fits[6];
  EXPECT_EQ(dos_quote_argument("abc", just_fits, sizeof just_fits), 5);
  EXPECT_STREQ(just_fits, "\"abc\"");
}

std::string received_command_line;

long recording_interpreter(const char* interpreter, char* command_line) {
  EXPECT_EQ(interpreter, nullptr);
  received_command_line = command_line;
  return 5;
}

class InterpreterCommandLine : public testing::Test {
 protected:
  void SetUp() override { active_windows_calls().run_interpreter = recording_interpreter; }
  void TearDown() override { restore_real_windows_calls(); }
};

// cmd.exe gets /s /c and the line in quotes, which it takes off again, so
// quotes in the line arrive as they are; another interpreter gets /c and
// the line, as COMMAND did.
TEST_F(InterpreterCommandLine, CmdGetsTheLineInQuotesAndOthersGetItAsItStands) {
  {
    scoped_environment comspec("COMSPEC", std::nullopt);
    EXPECT_EQ(dos_run_interpreter("PRINT \"a b.txt\" "), 5);
    EXPECT_EQ(received_command_line, "\"cmd.exe\" /s /c \"PRINT \"a b.txt\" \"");
  }
  {
    scoped_environment comspec("COMSPEC", "C:\\windows\\system32\\CMD.EXE");
    dos_run_interpreter("x");
    EXPECT_EQ(received_command_line, "\"C:\\windows\\system32\\CMD.EXE\" /s /c \"x\"");
  }
  {
    scoped_environment comspec("COMSPEC", "C:\\tools\\4dos.exe");
    dos_run_interpreter("PRINT \"f\" ");
    EXPECT_EQ(received_command_line, "\"C:\\tools\\4dos.exe\" /c PRINT \"f\" ");
  }
}

// A real run through cmd.exe: the exit status comes back.
TEST(InterpreterRun, CmdRunsTheLineAndReportsItsStatus) {
  scoped_environment comspec("COMSPEC", std::nullopt);
  EXPECT_EQ(dos_run_interpreter("exit 7"), 7);
}

TEST(WindowsProcess, EnvironmentAndProcessIdentifierComeFromWindows) {
  scoped_environment set("ZPP_WINDOWS_TEST_VARIABLE", "value");
  EXPECT_STREQ(dos_getenv("ZPP_WINDOWS_TEST_VARIABLE"), "value");
  EXPECT_EQ(dos_getpid(), static_cast<long>(GetCurrentProcessId()));
}

}  // namespace
