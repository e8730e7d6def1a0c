// End-to-end cases: files to set up, a command line, and everything the run
// must leave: output bytes on disk, standard output, standard error, status.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/text_mode.h"

// In file contents, arguments, link targets and expected texts, "@W@" stands
// for the scratch work directory without its leading '/', so "/@W@/x" is an
// absolute path to x and "@W@/x" is x as seen from the root.
struct e2e_case {
  std::string name{};                                        // test name: letters, digits and '_'
  std::vector<std::pair<std::string, std::string>> files{};  // path, bytes written in binary
  std::vector<std::string> args{};
  std::vector<std::pair<std::string, std::optional<std::string>>> outputs{};  // path, bytes, or absent
  std::string out{};  // standard output
  std::string err{};  // standard error
  int status = 0;
  std::vector<std::pair<std::string, std::string>> links{};  // path, target of a symbolic link
  int planted_store_names = 0;  // store file names of the run taken in advance by links to "victim"
  std::string store_directory = "t";  // ZIRVOTMP, as a name in the scratch directory ("t" exists)
  std::vector<std::pair<std::string, std::string>> environment{};  // further variables of the run
};

inline void PrintTo(const e2e_case& c, std::ostream* os) { *os << c.name; }

// A fresh directory /tmp/zeXXXXXX with the work directory w and the store
// directory t inside (short enough for ZIRVOTMP); removed on destruction.
struct scratch_directory {
  std::filesystem::path root;
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
};


// Sets the case up in a fresh scratch directory, runs zpp there with its own
// ZIRVOTMP and checks every result, including that no store file is left and
// that no file beyond the inputs and expected outputs exists.
void run_case(const e2e_case& c);

// The gtest name of a case row.
struct case_name {
  template <typename Info>
  std::string operator()(const Info& info) const { return info.param.name; }
};
