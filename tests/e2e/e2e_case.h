// End-to-end cases: files to set up, a command line, and everything the run
// must leave: output bytes on disk, standard output, standard error, status.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"

// In file contents, arguments, link targets and expected texts, "@W@" stands
// for the scratch work directory as seen from the root of its drive, without
// the leading separator, so "/@W@/x" is an absolute path to x and "@W@/x" is
// x as seen from the root.
struct e2e_case {
  std::string name{};                                        // test name: CamelCase letters and digits
  std::vector<std::pair<std::string, std::string>> files{};  // path, bytes written in binary
  std::vector<std::string> args{};
  std::vector<std::pair<std::string, std::optional<std::string>>> outputs{};  // path, bytes, or absent
  std::string out{};  // standard output
  std::string err{};  // standard error
  int status = 0;
  std::vector<std::pair<std::string, std::string>> links{};  // path, target of a symbolic link
  std::vector<std::pair<std::string, std::string>> hard_links{};  // path, the file it is a second name of
  std::vector<std::string> read_only{};  // files made read-only (on Windows the attribute) before the run
  int planted_store_names = 0;  // store file names of the run taken in advance by links to "victim"
  std::string store_directory = "t";  // ZIRVOTMP, as a name in the scratch directory ("t" exists)
  std::vector<std::pair<std::string, std::string>> environment{};  // further variables of the run
};

inline void PrintTo(const e2e_case& c, std::ostream* os) { *os << c.name; }

// What one run of the binary ended with.
struct run_end {
  bool exited = false;     // ended by its own exit (not a signal)
  int status = 0;          // the exit status when it exited
  std::string description;  // how it ended, for a failure message
};

// The host's part of the runner (e2e_posix_host.cc, e2e_windows_host.cc).
// Runs the binary in work with the given ZIRVOTMP and further variables,
// DBPATH and ZPP_DEPFILE unset, standard input empty and standard output
// and error into out and err; first takes planted_store_names of the run's
// store file names with files or links (to ../w/victim).
run_end run_binary(const std::vector<std::string>& args, const std::filesystem::path& work,
                   const std::filesystem::path& store_directory, const std::filesystem::path& out,
                   const std::filesystem::path& err, int planted_store_names,
                   const std::vector<std::pair<std::string, std::string>>& environment);
// What "@W@" stands for: the work directory as seen from the root of its
// drive, without the leading separator.
std::string work_from_root(const std::filesystem::path& work);
// Why the host cannot hold a case, or nullptr when it can.
const char* host_skip_reason(const std::string& case_name);


// Sets the case up in a fresh scratch directory, runs zpp there with its own
// ZIRVOTMP and checks every result, including that no store file is left and
// that no file beyond the inputs and expected outputs exists.
void run_case(const e2e_case& c);

// The gtest name of a case row.
struct case_name {
  template <typename Info>
  std::string operator()(const Info& info) const { return info.param.name; }
};
