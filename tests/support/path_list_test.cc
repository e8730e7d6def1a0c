// Path lists: the elements built for a list under a given DBPATH, and
// open_on_path over real files in a scratch directory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/common/file_contents.h"
#include "support/path_list.h"
#include "support/tracked_files.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"

namespace {

constexpr const char* none = "(none)";

// Every result of walking list for "errlog", up to and including the first
// nullptr (shown as "(none)"), at most eight.
std::vector<std::string> walk(const char* list) {
  std::vector<std::string> results;
  const char* result = next_path_element(list, "errlog");
  while (result != nullptr && results.size() < 8) {
    results.emplace_back(result);
    result = next_path_element(nullptr, "errlog");
  }
  results.emplace_back(result == nullptr ? none : "(more)");
  return results;
}

struct walk_case {
  std::string list;
  std::optional<std::string> dbpath;
  std::vector<std::string> expected;
};

const std::string long_value(path_result_size, 'v');
// DBPATH values whose path of errlog (value, separator, name) just fits
// path_result with its terminator, and is a byte too long for it.
const std::string value_that_fits(path_result_size - 1 - 1 - 6, 'v');
const std::string value_one_byte_over = value_that_fits + "v";
const std::string long_name(300, 'N');
// A list element written out whose path of errlog just fits path_result,
// and one a byte longer.
const std::string element_that_fits(path_result_size - 1 - 1 - 6, 'd');
const std::string element_one_byte_over = element_that_fits + "d";

const walk_case walk_cases[] = {
    // The error log's list: the DBPATH directory, then the current one.
    {"$DBPATH:", "/var/db", {"/var/db\\errlog", "errlog", none}},
    {"$DBPATH:", std::nullopt, {"", "errlog", none}},
    {"$DBPATH:", "/var/db\\", {"/var/db\\errlog", "errlog", none}},
    {"$DBPATH:", "/var/db/", {"/var/db/errlog", "errlog", none}},
    // A colon in the value does not split it.
    {"$DBPATH:", "c:\\db", {"c:\\db\\errlog", "errlog", none}},
    // The name ends at a separator, which stays in the path.
    {"$DBPATH\\logs:", "/var/db", {"/var/db\\logs\\errlog", "errlog", none}},
    {"$DBPATH/logs", "/var/db", {"/var/db/logs\\errlog", none}},
    {"$DBPATH\\logs", std::nullopt, {"", none}},
    // Plain lists.
    {"one", std::nullopt, {"one\\errlog", none}},
    {"", std::nullopt, {"errlog", none}},
    {"a::b", std::nullopt, {"a\\errlog", "errlog", "b\\errlog", none}},
    {"a:", std::nullopt, {"a\\errlog", "errlog", none}},
    // What does not fit is skipped rather than cut short.
    {"$DBPATH:", long_value, {"", "errlog", none}},
    {"$DBPATH:", value_that_fits, {value_that_fits + "\\errlog", "errlog", none}},
    {"$DBPATH:", value_one_byte_over, {"", "errlog", none}},
    {"$DBPATH:", long_value + long_value, {"", "errlog", none}},
    {element_that_fits + ":", std::nullopt, {element_that_fits + "\\errlog", "errlog", none}},
    {element_one_byte_over + ":", std::nullopt, {"", "errlog", none}},
    {"$" + long_name + ":x", std::nullopt, {"", "x\\errlog", none}},
};

// A wrong split, a doubled or missing separator, or an overrun shows as the
// row that names its list and DBPATH.
TEST(NextPathElement, WalksTheTable) {
  for (const walk_case& row : walk_cases) {
    SCOPED_TRACE("list \"" + row.list.substr(0, 20) + "\" DBPATH " + (row.dbpath ? row.dbpath->substr(0, 20) : "unset"));
    scoped_environment dbpath("DBPATH", row.dbpath);
    EXPECT_EQ(walk(row.list.c_str()), row.expected);
  }
}

// A variable name has 226 bytes of room with its terminator: a name of 225
// bytes is looked up, one of 226 marks its element missing even when a
// variable of that name is set.
TEST(NextPathElement, TakesAVariableNameThatJustFitsAndNoLonger) {
  const std::string fits(225, 'V');
  const std::string too_long(226, 'V');
  scoped_environment set_fits(fits.c_str(), "/fits");
  scoped_environment set_too_long(too_long.c_str(), "/too/long");
  EXPECT_EQ(walk(("$" + fits).c_str()), (std::vector<std::string>{"/fits\\errlog", none}));
  EXPECT_EQ(walk(("$" + too_long).c_str()), (std::vector<std::string>{"", none}));
}

// A used-up list gives nullptr again and again until a new list is given.
TEST(NextPathElement, StaysUsedUp) {
  ASSERT_STREQ(next_path_element("a", "f"), "a\\f");
  EXPECT_EQ(next_path_element(nullptr, "f"), nullptr);
  EXPECT_EQ(next_path_element(nullptr, "f"), nullptr);
  EXPECT_STREQ(next_path_element("b", "f"), "b\\f");
}

class OpenOnPath : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory("db"); }
  void TearDown() override { close_all_tracked(); }

  // The path under which the handle was opened.
  static std::string opened_name(int handle) {
    if (handle < 0 || handle >= handle_limit || file_table[handle] == nullptr) return "(not open)";
    return file_table[handle]->name;
  }

  scratch_directory scratch_;
};

// The DBPATH directory comes first, the current directory second.
TEST_F(OpenOnPath, OpensTheFirstThatExists) {
  const std::string db = scratch_ / "db";
  write_file("errlog", "here");
  {
    scoped_environment dbpath("DBPATH", db);
    EXPECT_EQ(opened_name(open_on_path("$DBPATH:", "errlog", open_read_only, TF_TEXT)), "errlog");
    write_file("db/errlog", "there");
    EXPECT_EQ(opened_name(open_on_path("$DBPATH:", "errlog", open_read_only, TF_TEXT)), db + "\\errlog");
  }
  scoped_environment unset("DBPATH", std::nullopt);
  EXPECT_EQ(opened_name(open_on_path("$DBPATH:", "errlog", open_read_only, TF_TEXT)), "errlog");
}

// Nothing to open gives a negative result and creates nothing.
TEST_F(OpenOnPath, FindsNothingWithoutCreating) {
  scoped_environment dbpath("DBPATH", scratch_ / "db");
  EXPECT_LT(open_on_path("$DBPATH:", "errlog", open_read_write, TF_TEXT), 0);
  scoped_environment unset("UNSET_FOR_THIS_TEST", std::nullopt);
  EXPECT_EQ(open_on_path("$UNSET_FOR_THIS_TEST", "errlog", open_read_write, TF_TEXT), -1);  // nothing tried
  EXPECT_FALSE(exists_at("errlog"));
  EXPECT_FALSE(exists_at("db/errlog"));
}

}  // namespace
