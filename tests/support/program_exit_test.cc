// Ending a run, each in a child process: cleanup_exit keeps the status,
// closes the tracked files, goes back to the start-up directory and appends
// what standard error still gets to the errlog found along "$DBPATH:";
// report_version prints the version line for "-version" alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/stream.h"
#include "platform/system.h"
#include "support/program_exit.h"
#include "support/spool.h"
#include "support/tracked_files.h"
#include "tests/common/file_contents.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"

namespace {

constexpr const char* late_diagnostic = "late diagnostic\n";

// In the child: leaves a diagnostic in standard error's buffer (written out
// only by the exit, after the log took over handle 2) and a tracked file that
// is deleted when it is closed, then ends the run.
[[noreturn]] void end_run_with_pending_output(int status) {
  dos_stream_write(dos_standard_error(), late_diagnostic, std::strlen(late_diagnostic));
  write_file("doomed", "x");
  tracked_open("doomed", open_read_only, TF_DELETE_ON_CLOSE);
  cleanup_exit(status);
}

struct log_case {
  const char* title;
  bool dbpath_set;
  bool log_in_db;
  bool log_here;
  std::optional<std::string> expected_db;    // db/errlog afterwards; std::nullopt: still absent
  std::optional<std::string> expected_here;  // errlog afterwards
};

const log_case log_cases[] = {
    {"log along DBPATH", true, true, true, "old\n" + as_message(late_diagnostic), "old\n"},
    {"DBPATH directory without a log", true, false, true, std::nullopt, "old\n" + as_message(late_diagnostic)},
    {"DBPATH unset", false, true, true, "old\n", "old\n" + as_message(late_diagnostic)},
    {"no log anywhere", true, false, false, std::nullopt, std::nullopt},
};

// The log at path holds expected, or for std::nullopt was never created.
void expect_log(const char* path, const std::optional<std::string>& expected) {
  if (expected) {
    EXPECT_EQ(read_file(path), *expected) << path;
  } else {
    EXPECT_FALSE(exists_at(path)) << path << " was created";
  }
}

class CleanupExit : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory("db"); }
  scratch_directory scratch_;
};

// Later diagnostics must be appended to the right log (never truncating it
// and never creating one), the status must be kept, and the tracked files
// must be closed with their close actions.
TEST_F(CleanupExit, AppendsLaterDiagnosticsToTheErrorLog) {
  for (const log_case& row : log_cases) {
    SCOPED_TRACE(row.title);
    std::filesystem::remove("db/errlog");
    std::filesystem::remove("errlog");
    if (row.log_in_db) write_file("db/errlog", "old\n");
    if (row.log_here) write_file("errlog", "old\n");
    scoped_environment dbpath("DBPATH", row.dbpath_set ? std::optional<std::string>(scratch_ / "db") : std::nullopt);

    EXPECT_EXIT(end_run_with_pending_output(10), testing::ExitedWithCode(10), "");
    expect_log("db/errlog", row.expected_db);
    expect_log("errlog", row.expected_here);
    EXPECT_FALSE(exists_at("doomed"));
  }
}

// With standard input closed the log opens as handle 0; it must still be
// moved onto handle 2, so that later diagnostics reach it.
TEST_F(CleanupExit, MovesALogOpenedAsHandleZeroOntoStandardError) {
  scoped_environment dbpath("DBPATH", std::nullopt);
  write_file("errlog", "old\n");
  EXPECT_EXIT(
      {
        dos_close(0);
        end_run_with_pending_output(10);
      },
      testing::ExitedWithCode(10), "");
  EXPECT_EQ(read_file("errlog"), "old\n" + as_message(late_diagnostic));
}

// The start-up directory comes back before the log is looked for, so the
// errlog of the start-up directory is found, not one where the run ended.
TEST_F(CleanupExit, ReturnsToTheStartupDirectoryFirst) {
  scoped_environment dbpath("DBPATH", std::nullopt);
  write_file("errlog", "");
  write_file("db/errlog", "");
  EXPECT_EXIT(
      {
        save_drive_dir(startup_slot);
        change_dir("db");
        end_run_with_pending_output(6);
      },
      testing::ExitedWithCode(6), "");
  EXPECT_EQ(read_file("errlog"), as_message(late_diagnostic));
  EXPECT_EQ(read_file("db/errlog"), "");
}

// In the child: standard output goes to stdout.txt, and a call that
// returns ends the run with status 3.
[[noreturn]] void run_report_version(const std::vector<std::string>& words) {
  const int out = dos_open("stdout.txt", open_write_only | open_create | open_truncate | open_binary);
  dos_duplicate_onto(out, 1);
  std::vector<std::string> copies = words;
  std::vector<char*> arguments;
  for (std::string& word : copies) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  report_version(static_cast<int>(words.size()), arguments.data());
  dos_exit(3);
}

using ReportVersion = CleanupExit;

// "-version" alone prints exactly the version line on standard output and
// ends with status 0.
TEST_F(ReportVersion, PrintsTheVersionLineForVersionAlone) {
  EXPECT_EXIT(run_report_version({"zpp", "-version"}), testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("stdout.txt"), as_message("3.2-860623 RARIROR   MULTI-USR 01\n"));
}

// Any other command line is not a version request: the call returns and
// prints nothing.
TEST_F(ReportVersion, ReturnsForOtherCommandLines) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"zpp"}, {"zpp", "-version", "x.c"}, {"zpp", "x.c", "-version"}, {"zpp", "-versions"}, {"zpp", "-v"}};
  for (const auto& words : command_lines) {
    SCOPED_TRACE(words.back());
    EXPECT_EXIT(run_report_version(words), testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_file("stdout.txt"), "");
  }
}

}  // namespace
