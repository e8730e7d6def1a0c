// Drive, current directory, the command interpreter and process exit.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/stream.h"
#include "platform/system.h"
#include "tests/common/scoped_environment.h"
#include "tests/platform/platform_fixture.h"

namespace {

using System = platform_test;

constexpr int only_drive = 2;  // c:, the one drive of a POSIX machine

TEST_F(System, ThereIsOneDriveC) {
  EXPECT_EQ(dos_current_drive(), only_drive);
  dos_select_drive(3);
  EXPECT_EQ(dos_current_drive(), only_drive);
  dos_select_drive(only_drive);
  EXPECT_EQ(dos_current_drive(), only_drive);
}

TEST_F(System, TheCurrentDirectoryHasNoLeadingSeparator) {
  char directory[4096];
  ASSERT_EQ(dos_current_directory(directory, sizeof directory), 0);
  EXPECT_EQ(std::string("/") + directory, std::filesystem::current_path().string());

  ASSERT_EQ(dos_change_directory("c:\\"), 0);
  ASSERT_EQ(dos_current_directory(directory, sizeof directory), 0);
  EXPECT_STREQ(directory, "");

  // Too small a buffer fails rather than cutting the name.
  std::string scratch_path = scratch.path().string();
  std::replace(scratch_path.begin(), scratch_path.end(), '/', '\\');
  ASSERT_EQ(dos_change_directory(("c:" + scratch_path).c_str()), 0);
  std::size_t length = scratch.path().string().size() - 1;
  EXPECT_EQ(dos_current_directory(directory, length), -1);
  EXPECT_EQ(errno, ERANGE);
  ASSERT_EQ(dos_current_directory(directory, length + 1), 0);
  EXPECT_EQ(std::string(directory), scratch.path().string().substr(1));
}

TEST_F(System, ChangingDirectoryFailsForMissingPlacesAndOtherDrives) {
  EXPECT_EQ(dos_change_directory("missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos_change_directory("d:\\"), -1);
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());
}

// The command must receive exactly "-c" and the line, whatever the line holds.
TEST_F(System, TheInterpreterNamedByComspecGetsDashCAndTheLine) {
  write_file("record.sh",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$#\" > arguments\n"
              "for argument in \"$@\"; do printf '[%s]\\n' \"$argument\" >> arguments; done\n"
              "cat data > seen 2>/dev/null\n"
              "exit 3\n");
  ASSERT_EQ(chmod("record.sh", 0700), 0);
  std::string interpreter = scratch / "record.sh";
  scoped_environment comspec("COMSPEC", interpreter);

  // Streams are flushed before the command runs.
  dos_stream* data = dos_stream_open(dos_open("data", open_write_only | open_create), "wb");
  ASSERT_NE(data, nullptr);
  dos_putc('d', data);

  const char* line = "PRINT my file.c 'q\"; rm -rf x; $(touch y) ";
  EXPECT_EQ(dos_run_interpreter(line), 3);
  EXPECT_EQ(read_file("arguments"), std::string("2\n[-c]\n[") + line + "]\n");
  EXPECT_EQ(read_file("seen"), "d");
  EXPECT_FALSE(std::filesystem::exists("y"));
  EXPECT_EQ(dos_stream_close(data), 0);
}

TEST_F(System, WithoutComspecTheLineRunsThroughBinSh) {
  scoped_environment comspec("COMSPEC", std::nullopt);
  EXPECT_EQ(dos_run_interpreter("echo ran > out; exit 7"), 7);
  EXPECT_EQ(read_file("out"), "ran\n");
}

TEST_F(System, AnInterpreterThatCannotStartGivesMinusOne) {
  scoped_environment comspec("COMSPEC", "c:\\no\\such\\interpreter");
  EXPECT_EQ(dos_run_interpreter("true"), -1);
  scoped_environment other_drive("COMSPEC", "e:\\command.com");
  EXPECT_EQ(dos_run_interpreter("true"), -1);
}

// A command ended by a signal must never look like success: its result is
// 128 plus the signal's number, as a shell gives it.
TEST_F(System, ACommandEndedByASignalGives128PlusTheSignal) {
  scoped_environment comspec("COMSPEC", std::nullopt);
  EXPECT_EQ(dos_run_interpreter("kill -TERM $$"), 128 + SIGTERM);
  EXPECT_EQ(dos_run_interpreter("kill -KILL $$"), 128 + SIGKILL);
}

void note_alarm(int) {}

// Sets a signal's handler (without SA_RESTART) for one test and puts the
// one before it back at the end, even when an assertion ends the test.
class scoped_signal_handler {
 public:
  scoped_signal_handler(int signal_number, void (*handler)(int)) : signal_number_(signal_number) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    set_ = sigaction(signal_number, &action, &previous_) == 0;
  }
  ~scoped_signal_handler() {
    if (set_) sigaction(signal_number_, &previous_, nullptr);
  }
  scoped_signal_handler(const scoped_signal_handler&) = delete;
  scoped_signal_handler& operator=(const scoped_signal_handler&) = delete;
  bool set() const { return set_; }

 private:
  int signal_number_;
  struct sigaction previous_ {};
  bool set_ = false;
};

// A caught signal (here SIGALRM every 20 ms, with a handler that does not
// restart calls) interrupts the wait for the command again and again; the
// wait must go on and give the command's own status.
TEST_F(System, TheWaitForACommandGoesOnAfterACaughtSignal) {
  scoped_environment comspec("COMSPEC", std::nullopt);
  scoped_signal_handler noting(SIGALRM, note_alarm);
  ASSERT_TRUE(noting.set());
  itimerval every_20_ms{};
  every_20_ms.it_value.tv_usec = 20000;
  every_20_ms.it_interval.tv_usec = 20000;
  setitimer(ITIMER_REAL, &every_20_ms, nullptr);

  const int result = dos_run_interpreter("sleep 0.3; exit 5");

  const itimerval stopped{};
  setitimer(ITIMER_REAL, &stopped, nullptr);
  signal(SIGALRM, SIG_IGN);  // drops an alarm still pending
  EXPECT_EQ(result, 5);
}

// With SIGCHLD ignored the command is reaped by the system and its status
// is lost: the call must say so with -1 rather than invent one.
TEST_F(System, ACommandThatCannotBeWaitedForGivesMinusOne) {
  scoped_environment comspec("COMSPEC", std::nullopt);
  scoped_signal_handler ignoring(SIGCHLD, SIG_IGN);
  ASSERT_TRUE(ignoring.set());
  EXPECT_EQ(dos_run_interpreter("exit 0"), -1);
}

TEST_F(System, TheInterpreterCallGoesThroughTheTable) {
  static std::string received_interpreter;
  static std::string received_line;
  active_posix_calls().run_interpreter = [](const char* interpreter, const char* line) {
    received_interpreter = interpreter;
    received_line = line;
    return 0;
  };
  scoped_environment comspec("COMSPEC", "C:\\bin\\command");
  EXPECT_EQ(dos_run_interpreter("PRINT a "), 0);
  EXPECT_EQ(received_interpreter, "/bin/command");
  EXPECT_EQ(received_line, "PRINT a ");
}

// A quoted word goes out whole or not at all: it must fit with both quotes
// and the terminator, and a buffer without room for the closing quote
// refuses it rather than giving a word that runs on into the rest of the
// line.
TEST(ShellQuoting, AWordFitsWithItsClosingQuoteOrIsRefused) {
  struct quoting_row {
    const char* argument;
    const char* quoted;
  };
  for (const quoting_row& row : {quoting_row{"a b", "'a b'"}, quoting_row{"a'b", "'a'\\''b'"}}) {
    SCOPED_TRACE(row.argument);
    const std::size_t needed = std::strlen(row.quoted) + 1;
    std::vector<char> room(needed);
    EXPECT_EQ(dos_quote_argument(row.argument, room.data(), needed), static_cast<int>(needed - 1));
    EXPECT_STREQ(room.data(), row.quoted);
    EXPECT_EQ(dos_quote_argument(row.argument, room.data(), needed - 1), 0);  // no room for the closing quote
  }
}

TEST_F(System, EnvironmentAndProcessIdentifierComeFromTheHost) {
  scoped_environment set("ZPP_PLATFORM_TEST_VARIABLE", "value");
  EXPECT_STREQ(dos_getenv("ZPP_PLATFORM_TEST_VARIABLE"), "value");
  scoped_environment unset("ZPP_PLATFORM_TEST_VARIABLE", std::nullopt);
  EXPECT_EQ(dos_getenv("ZPP_PLATFORM_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(dos_getpid(), static_cast<long>(getpid()));
}

// Bytes still in a stream buffer at exit must reach the file.
TEST_F(System, ExitFlushesAndClosesTheStreamsStillOpen) {
  EXPECT_EXIT(
      {
        dos_stream* text = dos_stream_open(dos_open("text", open_write_only | open_create | open_text), "w");
        dos_putc('a', text);
        dos_putc('\n', text);
        dos_exit(4);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_EQ(read_file("text"), "a\r\n");
}

// Messages are binary and must be out before the next thing happens.
TEST_F(System, StandardOutputIsBinaryAndFlushedAfterEachPrintf) {
  write_file("stdout", "");
  int saved = dup(1);
  int file = dos_open("stdout", open_write_only | open_binary);
  ASSERT_GE(file, 0);
  ASSERT_EQ(dos_duplicate_onto(file, 1), 1);
  dos_close(file);
  EXPECT_EQ(dos_printf(dos_standard_output(), "line %d\n", 1), 7);
  std::string seen = read_file("stdout");
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(seen, "line 1\n");
}

}  // namespace
