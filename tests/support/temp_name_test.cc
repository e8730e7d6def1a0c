// Temporary names: the directory chosen from ZIRVOTMP, the process
// identifier and the counter, and a buffer that is never overrun.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/system.h"
#include "support/temp_name.h"
#include "tests/common/scoped_environment.h"

namespace {

// Splits a name into what precedes the counter and the counter itself.
struct split_name {
  std::string stem;
  long counter;
};

split_name split_at_last_dot(const std::string& name) {
  const auto dot = name.rfind('.');
  return {name.substr(0, dot + 1), std::stol(name.substr(dot + 1))};
}

std::string process_part() {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.5ld", dos_getpid());
  return digits;
}

std::string next_name() {
  char buffer[temp_name_size];
  make_temp_name(buffer);
  return buffer;
}

struct directory_case {
  std::optional<std::string> zirvotmp;
  std::string directory;
};

const directory_case directory_cases[] = {
    {std::nullopt, "\\tmp"},
    {"\\scratch", "\\scratch"},
    {"/var/tmp", "/var/tmp"},
    {"d:\\work", "d:\\work"},
    {"c:/scratch", "c:/scratch"},
    {"\\scratch\\", "\\scratch\\"},           // a trailing separator is kept: two in a row
    {"\\abcdefghijklmnop", "\\abcdefghijklmnop"},  // 17 characters
    {"\\abcdefghijklmnopq", "\\tmp"},             // 18 characters
    {"tmp", "\\tmp"},                             // relative
    {"d:", "\\tmp"},
    {"", "\\tmp"},
};

// A wrong length limit, a relative directory let through or a missing
// separator check shows as the row that names its value.
TEST(MakeTempName, ChoosesTheDirectoryFromZirvotmp) {
  for (const directory_case& row : directory_cases) {
    SCOPED_TRACE(row.zirvotmp ? "ZIRVOTMP=" + *row.zirvotmp : std::string("ZIRVOTMP unset"));
    scoped_environment zirvotmp("ZIRVOTMP", row.zirvotmp);
    EXPECT_EQ(split_at_last_dot(next_name()).stem, row.directory + "\\pl" + process_part() + ".");
  }
}

// Two calls in one run must give two different names: the counter goes up by one.
TEST(MakeTempName, CountsTheNamesBuilt) {
  scoped_environment zirvotmp("ZIRVOTMP", std::nullopt);
  const split_name first = split_at_last_dot(next_name());
  const split_name second = split_at_last_dot(next_name());
  EXPECT_EQ(first.stem, second.stem);
  EXPECT_EQ(second.counter, first.counter + 1);
}

// The longest directory with a long process identifier still fits the
// buffer, and a short buffer gets a terminated prefix and nothing past it.
TEST(MakeTempName, StaysInsideTheBuffer) {
  scoped_environment zirvotmp("ZIRVOTMP", "\\abcdefghijklmnop");
  const std::string whole = next_name();
  EXPECT_LT(whole.size(), temp_name_size);
  EXPECT_EQ(whole.substr(0, 20), "\\abcdefghijklmnop\\pl");

  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  make_temp_name(buffer, 10);
  EXPECT_EQ(std::string(buffer), "\\abcdefgh");
  for (std::size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
}

}  // namespace
