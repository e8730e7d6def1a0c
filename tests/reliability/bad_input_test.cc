// Bad input end to end: bytes a text file should not hold, line ends of
// every kind, Ctrl-Z where it ends more or less than expected, megabyte
// lines and directive operands, directories where files are expected, and
// read errors in the middle of a file. Each run must end with the exact
// output or the message and status of its row, leave nothing in ZIRVOTMP,
// and never hang.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"
#include "tests/reliability/failing_calls.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr std::size_t megabyte = 1 << 20;

struct bad_input_row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files{};  // path, bytes
  std::vector<std::string> directories{};
  std::vector<std::string> args{"s.c"};
  std::vector<std::pair<std::string, std::optional<std::string>>> outputs{};  // path, bytes or absent
  std::string out{};
  std::string err{};
  int status = 0;
};

void PrintTo(const bad_input_row& row, std::ostream* os) { *os << row.name; }

bad_input_row scan(std::string name, std::string source, const std::string& expected) {
  return {.name = std::move(name), .files = {{"s.c", std::move(source)}}, .outputs = {{"s.p", crlf(expected)}}};
}

bad_input_row fails(std::string name, std::string source, std::string err) {
  return {.name = std::move(name), .files = {{"s.c", std::move(source)}}, .outputs = {{"s.p", std::nullopt}},
          .err = std::move(err), .status = 10};
}

std::string repeated(const std::string& piece, std::size_t total_size) {
  std::string text;
  while (text.size() < total_size) text += piece;
  return text;
}

// Every byte value once, without LF, CR and Ctrl-Z, which have rows of their own.
std::string every_other_byte() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    if (c != '\n' && c != '\r' && c != 0x1a) bytes += static_cast<char>(c);
  }
  return bytes + "\n";
}

const std::string megabyte_line = repeated("abc, ", megabyte);

const bad_input_row bad_input_rows[] = {
    // Bytes that are no text: each is a delimiter and is copied as it is;
    // a byte read as signed must not index outside a table.
    scan("NulBytesAreDelimitersAndPassThrough", "a\0b\0\n$define A 1\nA\0A\n"s, "a\0b\0\n1\0"s + "1\n"),
    scan("ANulInAValueEndsTheValue", "$define A x\0y\nA\n"s, "x\n"),
    scan("EveryOtherByteValuePassesThrough", every_other_byte(), every_other_byte()),

    // A CR without its LF is an ordinary byte, also at the end of the file.
    scan("ALoneCrIsAnOrdinaryDelimiter", "a\rb\n$define A 1\nA\rA\n", "a\rb\n1\r1\n"),
    scan("ACrBeforeACrLfStaysALoneCr", "a\r\r\nb\r\n", "a\r\nb\n"),
    scan("ACrAsTheLastByteIsKept", "$define A 1\nA\r", "1\r"),

    // Ctrl-Z ends the file it is in: mid-line, in a directive, in an include.
    scan("ACtrlZInMidLineKeepsTheWordBeforeIt", "$define A 1\nx A\x1a" "A\n", "x 1"),
    fails("ACtrlZAfterADefineValueIsTheEndOfTheFile", "$define A 1\x1a" "\nA\n", "error parsing define\n"),
    {.name = "ACtrlZInAnIncludeEndsOnlyThatFile",
     .files = {{"s.c", "$include \"i.h\"\nafter\n"}, {"i.h", "in\x1a" "gone\n"}},
     .outputs = {{"s.p", crlf("in\nafter\n")}}},

    // Megabyte runs: a line of many tokens, and directive operands far
    // beyond their buffers, which must end the run and never overflow.
    scan("AMegabyteLinePassesThrough", "$define A 1\nA " + megabyte_line + " A\n", "1 " + megabyte_line + " 1\n"),
    fails("AMegabyteDefineNameEndsTheRun", "$define " + std::string(megabyte, 'n') + " 1\n", "define name too long\n"),
    fails("AMegabyteDefineValueEndsTheRun", "$define A " + std::string(megabyte, 'v') + "\n",
          "define value too long\n"),

    // Directories where files are expected never open.
    {.name = "ASourceThatIsADirectoryIsSkipped",
     .files = {{"s.c", "s\n"}},
     .directories = {"d.c"},
     .args = {"d.c", "s.c"},
     .outputs = {{"s.p", crlf("s\n")}},
     .out = "d.c\ncannot open d.c\ns.c\n",
     .status = 1},
    {.name = "AnIncludeThatIsADirectoryHereIsFoundFurtherAlong",
     .files = {{"s.c", "$include \"sub\"\n"}, {"inc/sub", "found\n"}},
     .directories = {"sub"},
     .args = {"-Iinc", "s.c"},
     .outputs = {{"s.p", crlf("found\n\n")}}},
    {.name = "AnEmptyArgumentIsNotOpened", .args = {""}, .out = "cannot open \n", .status = 1},
};

class BadInput : public testing::TestWithParam<bad_input_row> {};

TEST_P(BadInput, GivesTheExpectedEnd) {
  const bad_input_row& row = GetParam();
  scratch_directory area;
  std::set<std::string> expected_entries;
  for (const std::string& directory : row.directories) {
    fs::create_directories(area.work() / directory);
    expected_entries.insert(directory + "/");
  }
  for (const auto& [path, bytes] : row.files) {
    write_file(area.work() / path, bytes);
    for (fs::path p = path; !p.empty(); p = p.parent_path()) {
      expected_entries.insert(p == fs::path(path) ? p.string() : p.string() + "/");
    }
  }

  const int status = run_binary(area, row.args);

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), row.status);
  EXPECT_EQ(read_file(area.out()), row.out);
  EXPECT_EQ(read_file(area.err()), row.err);
  for (const auto& [path, bytes] : row.files) {
    EXPECT_EQ(read_file(area.work() / path), bytes) << "input " << path << " changed";
  }
  for (const auto& [path, bytes] : row.outputs) {
    if (bytes) {
      expected_entries.insert(path);
      EXPECT_EQ(read_file(area.work() / path), *bytes) << "output " << path;
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / path))) << path << " should not exist";
    }
  }
  EXPECT_EQ(list_entries(area.work()), expected_entries);
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(bad_input_rows),
                         [](const testing::TestParamInfo<bad_input_row>& info) { return info.param.name; });

// A read error in the middle of a file (its second read, after a full
// stream buffer) must end the run with "cannot read", never pass for the
// end of the file and leave a cut output that looks finished.
struct read_error_row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  file_kind failing_file;
  std::string message;
};

void PrintTo(const read_error_row& row, std::ostream* os) { *os << row.name; }

const std::string long_text = "$define A 1\n" + repeated("A text\n", 100 * 1024);

class ReadErrorMidFile : public testing::TestWithParam<read_error_row> {};

TEST_P(ReadErrorMidFile, EndsTheRunWithCannotRead) {
  const read_error_row& row = GetParam();
  scratch_directory area;
  for (const auto& [path, bytes] : row.files) write_file(area.work() / path, bytes);
  shared_fault_report shared;
  const fault_plan plan{failing_entry::read, fault_kind::eio, static_cast<unsigned>(row.failing_file), 2,
                        area.store().string()};

  const int status = run_in_process(area, {"s.c"}, [&] { install_failing_call(plan, shared.report); });

  ASSERT_TRUE(shared.report->fired) << "the file was read fewer than two times";
  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(read_file(area.out()), row.message);
  EXPECT_EQ(read_file(area.err()), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "the cut output stayed";
  EXPECT_TRUE(list_entries(area.store()).empty()) << "store file left behind";
}

const read_error_row read_error_rows[] = {
    {"InTheSource", {{"s.c", long_text}}, source_file, "cannot read s.c\n"},
    {"InAnInclude", {{"s.c", "$include \"i.h\"\n"}, {"i.h", long_text}}, include_file, "cannot read ./i.h\n"},
};

INSTANTIATE_TEST_SUITE_P(Reads, ReadErrorMidFile, testing::ValuesIn(read_error_rows),
                         [](const testing::TestParamInfo<read_error_row>& info) { return info.param.name; });

}  // namespace
