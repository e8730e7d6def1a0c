// Fault sweeps: for one entry of the POSIX call table and one kind of
// fault, round n makes the nth watched call misbehave, in a forked child
// running zpp_main over a small real scenario, and the parent checks what
// the round left. The sweep stops at the first round in which the fault did
// not fire, so every call the scenario makes is hit once.
//
// Every round must end in one of the outcomes a batch procedure can trust:
// success with exactly the expected bytes in every output, a skipped source
// (status 1) or a fatal end (status 10) with the message for the file that
// failed; and never anything left in ZIRVOTMP, never an output that is
// present but wrong, never a stray file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"
#include "tests/reliability/failing_calls.h"

namespace fs = std::filesystem;

namespace {

constexpr int round_limit = 300;  // far beyond the calls of the scenario: a sweep that gets here never ends

// Four sources: a.c (CR LF line ends, with definitions, an include found
// through -Iinc and macro uses; its output is larger than a stream buffer,
// so one write of it goes behind the scan), b.c, and c.c and d.c, which
// both begin by including one header of definitions (d.c takes up the
// definitions kept from c.c, and reads the header kept open with
// positioned reads).
constexpr int filler_lines = 7000;  // about 320 KB of a.p, over one 256 KiB stream buffer

struct scenario_file {
  std::string path;
  std::string bytes;
};

std::string make_big_source() {
  std::string text =
      "$define LIMIT 100\r\n"
      "$define NAME zpp\r\n"
      "$include \"i.h\"\r\n"
      "/* LIMIT is not replaced in a comment */\r\n"
      "int limit = LIMIT; const char* text = \"NAME\"; const char* tool = NAME;\r\n";
  for (int line = 0; line < filler_lines; ++line) text += "filler_line = filler_line + 1; /* spacer */\r\n";
  return text + "int last = LIMIT + WIDTH;\r\n";
}

std::string make_big_output() {
  std::string text =
      "int width = 80;\n"
      "\n"
      "/* LIMIT is not replaced in a comment */\n"
      "int limit = 100; const char* text = \"NAME\"; const char* tool = zpp;\n";
  for (int line = 0; line < filler_lines; ++line) text += "filler_line = filler_line + 1; /* spacer */\n";
  return crlf(text + "int last = 100 + 80;\n");
}

const std::vector<scenario_file> scenario_inputs = {
    {"a.c", make_big_source()},
    {"inc/i.h", "$define WIDTH 80\nint width = WIDTH;\n"},
    {"b.c", "$define LIMIT 7\nLIMIT WIDTH\n"},
    {"inc/d.h", "$define P 1\n$define Q 2\n"},
    {"c.c", "$include \"d.h\"\nP Q\n"},
    {"d.c", "$include \"d.h\"\nQ P\n"},
};
const std::vector<std::string> scenario_args = {"-Iinc", "a.c", "b.c", "c.c", "d.c"};
const std::vector<std::string> sources = {"a.c", "b.c", "c.c", "d.c"};
const std::vector<scenario_file> expected_outputs = {
    {"a.p", make_big_output()},
    {"b.p", crlf("7 WIDTH\n")},
    {"c.p", crlf("\n1 2\n")},
    {"d.p", crlf("\n2 1\n")},
};

// What a round may end in, given the file its fault hit.
enum class end_kind {
  completes,           // status 0, every output exact, every name echoed
  completes_unheard,   // as completes, but standard output itself lost a line
  skips_source,        // status 1: the source that failed to open is skipped
  fails,               // status 10 with one of the messages; later outputs absent
};

struct expected_end {
  end_kind kind = end_kind::completes;
  std::vector<std::string> messages{};  // fails: the accepted last lines of standard output
  std::string kept_store{};             // a store file that may stay: the one whose removal failed
};

struct sweep_row {
  std::string name;
  failing_entry entry;
  fault_kind fault;
  unsigned watched_files;
  bool may_see_no_call = false;  // the scenario need not make such a call at all
  bool reaches_write_behind = false;  // some round must fail a write made behind the scan
};

void PrintTo(const sweep_row& row, std::ostream* os) { *os << row.name; }

// A path as seen from base; a relative path is taken as already seen from there.
std::string relative_to(const fs::path& path, const fs::path& base) {
  return path.is_relative() ? path.string() : path.lexically_relative(base).string();
}

expected_end fatal(std::vector<std::string> messages) { return {end_kind::fails, std::move(messages), {}}; }

// The outcome that a fault of this row on the file it hit must give.
expected_end expected_end_of(const sweep_row& row, const fault_report& report, const scratch_directory& area) {
  const std::string path = relative_to(report.fired_path, area.work());
  const bool hit_store = report.fired_file == store_file;
  switch (row.entry) {
    case failing_entry::read:
    case failing_entry::read_at:
      if (hit_store) return fatal({"temp file read error"});
      if (row.fault == fault_kind::fewer_bytes) return {};
      return fatal({"cannot read " + path});
    case failing_entry::write:
      if (row.fault == fault_kind::fewer_bytes) return {};
      if (report.fired_file == standard_file) return {end_kind::completes_unheard};
      if (hit_store) return fatal({"temp file write error"});
      return fatal({"cannot write " + path});
    case failing_entry::seek:
      // Seeks go to the store only: before a record is written or read.
      return fatal({"temp file write error", "temp file read error"});
    case failing_entry::truncate:
      // Only the store file is cut, after a source with fewer records than the one before.
      return fatal({"temp file write error"});
    case failing_entry::close:
      // Closing a file that was only read, or the store, loses nothing.
      if (report.fired_file == output_file) return fatal({"cannot write " + path});
      return {};
    case failing_entry::open:
      switch (report.fired_file) {
        case source_file: return {end_kind::skips_source, {"cannot open " + path}};
        case output_file: return fatal({"cannot creat " + path});
        // Only a store name that is taken is passed for the next one; a
        // create that fails otherwise, and the reopen, end the run.
        case store_file: return fatal({"cannot creat temp file"});
        // An include candidate whose open fails for any reason but a missing
        // file ends the search, so no namesake further along is taken instead.
        case include_file: return fatal({"cannot open " + fs::path(path).filename().string()});
        default: return {};
      }
    case failing_entry::unlink:
      return {end_kind::completes, {}, report.fired_path};
  }
  return {};
}

std::string echo_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < sources.size(); ++i) text += sources[i] + "\n";
  return text;
}

// Checks everything a round left behind against the outcome it must have.
void check_round(const expected_end& expected, int wait_status, const scratch_directory& area) {
  ASSERT_TRUE(WIFEXITED(wait_status)) << describe_wait_status(wait_status);
  const int status = WEXITSTATUS(wait_status);
  const std::string out = read_file(area.out());
  EXPECT_EQ(read_file(area.err()), "");

  // No output is ever present with wrong bytes.
  std::vector<bool> present;
  for (const scenario_file& output : expected_outputs) {
    const fs::path path = area.work() / output.path;
    present.push_back(fs::exists(fs::symlink_status(path)));
    if (present.back()) {
      EXPECT_EQ(read_file(path), output.bytes) << output.path << " is damaged";
    }
  }

  // Nothing stray in the work directory; nothing in ZIRVOTMP but a store file whose removal failed.
  std::set<std::string> expected_entries = {"a.c", "b.c", "c.c", "d.c", "inc/", "inc/d.h", "inc/i.h"};
  for (std::size_t i = 0; i < expected_outputs.size(); ++i) {
    if (present[i]) expected_entries.insert(expected_outputs[i].path);
  }
  EXPECT_EQ(list_entries(area.work()), expected_entries);
  std::set<std::string> expected_store_entries;
  if (!expected.kept_store.empty()) expected_store_entries.insert(relative_to(expected.kept_store, area.store()));
  EXPECT_EQ(list_entries(area.store()), expected_store_entries) << "store file left behind";

  switch (expected.kind) {
    case end_kind::completes:
    case end_kind::completes_unheard:
      EXPECT_EQ(status, 0) << "standard output: " << out;
      for (std::size_t i = 0; i < present.size(); ++i) EXPECT_TRUE(present[i]) << expected_outputs[i].path;
      if (expected.kind == end_kind::completes) {
        EXPECT_EQ(out, echo_lines(sources.size()));
      }
      break;
    case end_kind::skips_source: {
      EXPECT_EQ(status, 1);
      std::string expected_out;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        expected_out += sources[i] + "\n";
        const bool skipped = expected.messages[0] == "cannot open " + sources[i];
        if (skipped) expected_out += expected.messages[0] + "\n";
        EXPECT_EQ(present[i], !skipped) << expected_outputs[i].path;
      }
      EXPECT_EQ(out, expected_out);
      break;
    }
    case end_kind::fails: {
      EXPECT_EQ(status, 10) << "standard output: " << out;
      // The finished outputs come first; the one being written and all after it are gone.
      std::size_t finished = 0;
      while (finished < present.size() && present[finished]) ++finished;
      ASSERT_LT(finished, present.size()) << "a fatal end left every output";
      for (std::size_t i = finished; i < present.size(); ++i) EXPECT_FALSE(present[i]) << expected_outputs[i].path;
      bool message_seen = false;
      for (const std::string& message : expected.messages) {
        message_seen = message_seen || out == echo_lines(finished + 1) + message + "\n";
      }
      EXPECT_TRUE(message_seen) << "standard output: " << out << "expected first: " << expected.messages[0];
      break;
    }
  }
}

class FaultSweep : public testing::TestWithParam<sweep_row> {};

TEST_P(FaultSweep, EveryRoundEndsCleanly) {
  const sweep_row& row = GetParam();
  shared_fault_report shared;
  int fired_rounds = 0;
  int behind_rounds = 0;
  for (int round = 1; round <= round_limit; ++round) {
    scratch_directory area;
    for (const scenario_file& input : scenario_inputs) write_file(area.work() / input.path, input.bytes);
    shared.reset();
    const fault_plan plan{row.entry, row.fault, row.watched_files, round, area.store().string()};
    const int wait_status = run_in_process(area, scenario_args, [&] { install_failing_call(plan, shared.report); });
    const fault_report report = *shared.report;
    if (!report.fired) {
      // The round without a fault is a plain run and must simply succeed.
      SCOPED_TRACE("round " + std::to_string(round) + ", no fault");
      check_round({}, wait_status, area);
      break;
    }
    ++fired_rounds;
    if (report.fired_behind) ++behind_rounds;
    SCOPED_TRACE("round " + std::to_string(round) + ": fault on " + report.fired_path);
    check_round(expected_end_of(row, report, area), wait_status, area);
    if (HasFatalFailure()) return;
    ASSERT_LT(round, round_limit) << "the sweep did not end";
  }
  if (!row.may_see_no_call) {
    EXPECT_GT(fired_rounds, 0) << "the scenario never made a watched call";
  }
  if (row.reaches_write_behind) {
    EXPECT_GT(behind_rounds, 0) << "no round failed a write behind the scan";
  }
  RecordProperty("fired_rounds", fired_rounds);
}

constexpr unsigned read_files = source_file | include_file | store_file;
constexpr unsigned written_files = output_file | store_file;

const sweep_row sweep_rows[] = {
    // Reads: an error is never the end of a file; a short read is no error
    // (the CR of a CR LF pair may end one read and its LF start the next),
    // except for a store record, which must arrive whole.
    {"ReadFailsWithEio", failing_entry::read, fault_kind::eio, read_files},
    {"ReadReturnsFewerBytes", failing_entry::read, fault_kind::fewer_bytes, read_files},
    // The header kept open after c.c is read by d.c at offsets of its own.
    {"PositionedReadFailsWithEio", failing_entry::read_at, fault_kind::eio, include_file},
    {"PositionedReadReturnsFewerBytes", failing_entry::read_at, fault_kind::fewer_bytes, include_file},
    // A lookup may find its record in memory and never read the store.
    {"StoreReadReturnsNothing", failing_entry::read, fault_kind::zero_bytes, store_file, true},
    // Writes to the outputs and the store: a lost write is never a success.
    // a.p's first buffer is written behind the scan, and must fail as plainly.
    {"WriteFailsWithEio", failing_entry::write, fault_kind::eio, written_files, false, true},
    {"WriteFailsWithEnospc", failing_entry::write, fault_kind::enospc, written_files, false, true},
    {"WriteReturnsNothing", failing_entry::write, fault_kind::zero_bytes, written_files, false, true},
    {"WriteReturnsFewerBytes", failing_entry::write, fault_kind::fewer_bytes, every_file, false, true},
    // Writes to every descriptor, standard output included: a lost echo
    // line costs only that line.
    {"AnyWriteFailsWithEnospc", failing_entry::write, fault_kind::enospc, every_file},
    {"SeekFailsWithEio", failing_entry::seek, fault_kind::eio, every_file},
    // b.c defines fewer names than a.c: the store file is cut after its records.
    {"TruncateFailsWithEio", failing_entry::truncate, fault_kind::eio, every_file},
    // A failed close of the output may have lost its last bytes.
    {"CloseFailsWithEio", failing_entry::close, fault_kind::eio, every_file},
    {"OpenFailsWithEio", failing_entry::open, fault_kind::eio, every_file},
    // A store file that cannot be removed stays, and only that one.
    {"UnlinkFailsWithEio", failing_entry::unlink, fault_kind::eio, every_file},
};

std::string row_name(const testing::TestParamInfo<sweep_row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep, testing::ValuesIn(sweep_rows), row_name);

}  // namespace
