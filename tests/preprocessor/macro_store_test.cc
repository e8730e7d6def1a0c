// Tests of the macro store over a real store file in a scratch directory:
// the slot rule, probing (collisions, wrap-around from 7999 to 0), the first
// definition winning, and a full index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/posix_calls.h"
#include "preprocessor/macro_lookup.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/name_tables.h"
#include "preprocessor/run_state.h"
#include "tests/common/file_contents.h"
#include "tests/preprocessor/store_file_fixture.h"

namespace {

// The slot rule computed a second way: in 64-bit arithmetic with explicit
// reduction modulo 2^32 instead of unsigned wrap-around.
int reference_slot(const std::string& name) {
  constexpr std::int64_t modulus = std::int64_t{1} << 32;
  auto wrap = [&](std::int64_t v) { return ((v % modulus) + modulus) % modulus; };
  std::int64_t h = 1;
  for (char ch : name) {
    const std::int64_t b = static_cast<signed char>(ch);
    std::int64_t k = (h >> 16) & 0xffff;
    if (k >= 0x8000) k -= 0x10000;
    h = wrap(h * 128 + b + k);
  }
  h = wrap(h * 4) & 0x7fffffff;
  return static_cast<int>(h % 8000);
}

// The store file of a scratch directory open as store_handle, with an
// empty index.
class MacroStore : public store_file_test {
 protected:
  // The value found for name, or "(none)".
  static std::string lookup(const std::string& name) {
    macro_record record;
    if (!find_macro(reinterpret_cast<const unsigned char*>(name.data()), name.size(), record)) return "(none)";
    return record.value;
  }

  // The first count names n<i> (from `from` on) whose home slot is slot;
  // fewer when the search gives up.
  static std::vector<std::string> names_in_slot(int slot, int count, int from = 0) {
    std::vector<std::string> names;
    for (int i = from; static_cast<int>(names.size()) < count && i < 10'000'000; ++i) {
      std::string name = "n" + std::to_string(i);
      if (macro_hash(name) == slot) names.push_back(name);
    }
    return names;
  }

  // The bytes of the store file.
  std::string read_store() const { return read_file(store_path()); }
};

TEST(MacroHash, GivesTheDocumentedSlots) {
  EXPECT_EQ(macro_hash("A"), 772);
  EXPECT_EQ(macro_hash("x"), 992);
  EXPECT_EQ(macro_hash("define"), 312);
  EXPECT_EQ(macro_hash("BUFSIZE"), 584);
}

// Bytes from 0x80 up count as negative numbers, and long names wrap h many
// times; an unsigned reading of the bytes or a lost carry changes the slot.
TEST(MacroHash, MatchesTheRuleForHighBytesAndLongNames) {
  const std::vector<std::string> names = {
      "\x80", "\xff", "\x7f", "a\xff", "\xc3\xa9t\xc3\xa9", std::string("\0x", 2), "_", "0123456789",
      "a_very_long_identifier_that_wraps_the_hash_many_times", std::string(255, 'z'), std::string(300, '\xfe'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(macro_hash(name), reference_slot(name));
  }
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "n" + std::to_string(i) + "\x9c";
    ASSERT_EQ(macro_hash(name), reference_slot(name)) << name;
  }
}

TEST_F(MacroStore, RecordsLieAtTheirOffsets) {
  define_macro("BUFSIZE", "512");
  define_macro("x", "y");
  EXPECT_EQ(macro_index[584], 1);
  EXPECT_EQ(macro_index[992], 2);
  write_pending_records();
  EXPECT_EQ(std::filesystem::file_size(store_path()), 3u * 320u);
  macro_record record;
  read_record(2, record);
  EXPECT_STREQ(record.name, "x");
  EXPECT_STREQ(record.value, "y");
}

long store_writes = 0;  // write calls counted by counting_write
long counting_write(int fd, const void* buffer, std::size_t size) {
  ++store_writes;
  return real_posix_calls().write(fd, buffer, size);
}

// Records go out many to a write, yet each lands at its own offset, in
// definition order: more definitions than one write holds, a lookup (which
// must not lose the waiting ones), then the rest.
TEST_F(MacroStore, BatchedRecordsLandAtTheirOffsetsInDefinitionOrder) {
  constexpr int count = 450;
  store_writes = 0;
  active_posix_calls().write = counting_write;
  for (int i = 1; i <= count; ++i) {
    define_macro(("name" + std::to_string(i)).c_str(), ("value" + std::to_string(i)).c_str());
    if (i == 300) {
      EXPECT_EQ(lookup("name17"), "value17");
    }
  }
  write_pending_records();
  write_pending_records();  // nothing is waiting: no second write of the same records
  restore_real_posix_calls();
  EXPECT_LE(store_writes, 3) << "a write per record or nearly";

  const std::string bytes = read_store();
  ASSERT_EQ(bytes.size(), (count + 1) * sizeof(macro_record));
  for (int i = 1; i <= count; ++i) {
    macro_record record;
    std::memcpy(&record, bytes.data() + i * sizeof record, sizeof record);
    ASSERT_STREQ(record.name, ("name" + std::to_string(i)).c_str());
    ASSERT_STREQ(record.value, ("value" + std::to_string(i)).c_str());
  }
}

TEST_F(MacroStore, CollidingNamesAreBothFound) {
  const std::vector<std::string> names = names_in_slot(macro_hash("n0"), 3);
  ASSERT_EQ(names.size(), 3u);
  define_macro(names[0].c_str(), "first");
  define_macro(names[1].c_str(), "second");
  EXPECT_EQ(lookup(names[0]), "first");
  EXPECT_EQ(lookup(names[1]), "second");
  // A third name of the same slot is absent: its lookup passes both records.
  EXPECT_EQ(lookup(names[2]), "(none)");
}

// Home slots are multiples of 4 (h is multiplied by 4 before the modulo), so
// the last home slot is 7996: five names there fill 7996-7999 and wrap to 0,
// and a name at home in 0 moves on to 1.
TEST_F(MacroStore, ProbingWrapsFromTheLastSlotToTheFirst) {
  const std::vector<std::string> last = names_in_slot(index_slots - 4, 5);
  const std::vector<std::string> in_first = names_in_slot(0, 1);
  ASSERT_EQ(last.size(), 5u);
  ASSERT_EQ(in_first.size(), 1u);
  for (std::size_t i = 0; i < last.size(); ++i) define_macro(last[i].c_str(), ("v" + std::to_string(i)).c_str());
  define_macro(in_first[0].c_str(), "home0");
  for (int slot = index_slots - 4; slot < index_slots; ++slot) EXPECT_EQ(macro_index[slot], slot - (index_slots - 5));
  EXPECT_EQ(macro_index[0], 5);
  EXPECT_EQ(macro_index[1], 6);
  for (std::size_t i = 0; i < last.size(); ++i) EXPECT_EQ(lookup(last[i]), "v" + std::to_string(i));
  EXPECT_EQ(lookup(in_first[0]), "home0");
}

TEST_F(MacroStore, TheFirstDefinitionWins) {
  define_macro("N", "10");
  define_macro("N", "20");
  EXPECT_EQ(lookup("N"), "10");
  EXPECT_EQ(next_record, 3);  // the second one is still stored
}

// One store file serves source after source: when a source is finished the
// file holds that source's records alone, as a fresh file would, also after
// a source with more of them, and nothing after a source without any.
TEST_F(MacroStore, AFinishedSourceLeavesOnlyItsOwnRecords) {
  start_store_file();
  struct source {
    std::vector<std::string> names;
  };
  const std::vector<source> sources = {{{"A", "B", "C"}}, {{"D"}}, {{}}, {{"E", "F"}}, {{"G", "H"}}};
  for (const source& s : sources) {
    next_record = 1;
    for (const std::string& name : s.names) define_macro(name.c_str(), ("v" + name).c_str());
    finish_store_records();
    const std::string bytes = read_store();
    SCOPED_TRACE(testing::PrintToString(s.names));
    ASSERT_EQ(bytes.size(), s.names.empty() ? 0 : (s.names.size() + 1) * sizeof(macro_record));
    for (std::size_t i = 0; i < s.names.size(); ++i) {
      EXPECT_STREQ(bytes.data() + (i + 1) * sizeof(macro_record), s.names[i].c_str());
    }
    clear_macro_index();
  }
}

// A source that begins with the definitions of the source before (the same
// header included first) writes only from its first record that differs,
// and the file still holds every record of it at its offset. The last four
// sources catch a count of the records the file holds that is one too high
// after the last batch of a source: the third leaves the copy of a record 4
// (X Y C D's) that the file no longer holds, and the fourth must write it.
TEST_F(MacroStore, RecordsTheFileHoldsAlreadyAreNotWrittenAgain) {
  start_store_file();
  const std::vector<std::vector<std::string>> sources = {
      {"A=1", "B=2", "C=3"}, {"A=1", "B=2", "C=3"}, {"A=1", "B=9", "C=3", "D=4"}, {"A=1", "B=9"}, {"A=1", "B=9", "E=5"},
      {"X=1", "Y=2", "C=3", "D=4"}, {"X=1", "Y=2", "C=3"}, {"Q=1", "Y=2", "C=3"}, {"Q=1", "Y=2", "C=3", "D=4"},
  };
  const std::vector<long> writes_expected = {1, 0, 1, 0, 1, 1, 0, 1, 1};
  active_posix_calls().write = counting_write;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE("source " + std::to_string(i + 1));
    store_writes = 0;
    next_record = 1;
    for (const std::string& definition : sources[i]) {
      define_macro(definition.substr(0, 1).c_str(), definition.substr(2).c_str());
    }
    finish_store_records();
    EXPECT_EQ(store_writes, writes_expected[i]);
    const std::string bytes = read_store();
    ASSERT_EQ(bytes.size(), (sources[i].size() + 1) * sizeof(macro_record));
    for (std::size_t r = 0; r < sources[i].size(); ++r) {
      macro_record record;
      std::memcpy(&record, bytes.data() + (r + 1) * sizeof record, sizeof record);
      EXPECT_EQ(std::string(record.name) + "=" + record.value, sources[i][r]);
    }
    clear_macro_index();
  }
  restore_real_posix_calls();
}

// The definitions of a header read first outlast their source when it made
// no others, and come back whole for the next source that reads the header
// again: found by lookups, on disk in the store file, followed by the
// source's own records; a source with more than the header's is emptied as
// always.
TEST_F(MacroStore, KeptHeaderDefinitionsComeBackForTheNextSource) {
  start_store_file();
  define_macro("A", "1");
  define_macro("B", "2");
  mark_header_definitions();
  finish_store_records();
  finish_macro_index();
  EXPECT_TRUE(header_definitions_kept());

  next_record = 1;
  ASSERT_TRUE(restore_header_definitions());
  EXPECT_EQ(next_record, 3);
  EXPECT_EQ(lookup("A"), "1");
  EXPECT_EQ(lookup("B"), "2");
  define_macro("C", "3");
  finish_store_records();
  const std::string bytes = read_store();
  ASSERT_EQ(bytes.size(), 4 * sizeof(macro_record));
  EXPECT_STREQ(bytes.data() + 1 * sizeof(macro_record), "A");
  EXPECT_STREQ(bytes.data() + 3 * sizeof(macro_record), "C");

  finish_macro_index();
  EXPECT_FALSE(header_definitions_kept());
  for (std::int16_t slot : macro_index) ASSERT_EQ(slot, 0);
  next_record = 1;
  EXPECT_FALSE(restore_header_definitions());
  EXPECT_EQ(lookup("A"), "(none)");
}

// Kept definitions are in force for no one: a source that defines a name
// first, or a new store file, finds them gone, and they cannot be taken up
// again.
TEST_F(MacroStore, KeptHeaderDefinitionsAreGoneForAnyOtherStart) {
  struct row {
    std::string name;
    void (*start)();
  };
  const std::vector<row> rows = {
      {"a definition", [] { define_macro("Z", "9"); }},
      {"a new store file", [] { start_store_file(); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_macro_index();
    define_macro("A", "1");
    mark_header_definitions();
    finish_store_records();
    finish_macro_index();
    ASSERT_TRUE(header_definitions_kept());
    next_record = 1;
    r.start();
    EXPECT_FALSE(header_definitions_kept());
    EXPECT_FALSE(restore_header_definitions());
    EXPECT_EQ(lookup("A"), "(none)");
  }
}

// While the index keeps a header's definitions, with nothing defined yet,
// every way of looking a name up answers nothing, though the index and the
// store file hold the header's record; the header still comes back whole
// afterwards.
TEST_F(MacroStore, ALookupBeforeAnyDefinitionCannotSeeAKeptHeader) {
  define_macro("A", "1");
  define_macro("a_name_longer_than_the_name_tables_hold_40", "2");
  mark_header_definitions();
  finish_store_records();
  finish_macro_index();
  ASSERT_TRUE(header_definitions_kept());
  next_record = 1;

  for (const std::string name : {"A", "a_name_longer_than_the_name_tables_hold_40"}) {
    SCOPED_TRACE(name);
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    EXPECT_EQ(find_macro_value(bytes, name.size()).bytes, nullptr);
    EXPECT_EQ(lookup(name), "(none)");
    std::memcpy(token_buffer, (name + ";").data(), name.size() + 1);
    token_length = static_cast<int>(name.size()) + 1;
    unsigned char staged[staging_size];
    substitute_token(staged);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(staged), token_length), name + ";");
  }

  ASSERT_TRUE(restore_header_definitions());
  EXPECT_EQ(lookup("A"), "1");
  EXPECT_EQ(lookup("a_name_longer_than_the_name_tables_hold_40"), "2");
}

// A store file that cannot be cut ends the run rather than keep an earlier
// source's records.
TEST_F(MacroStore, AFailedCutEndsTheRun) {
  start_store_file();
  define_macro("A", "1");
  define_macro("B", "2");
  finish_store_records();
  clear_macro_index();
  next_record = 1;
  define_macro("C", "3");
  active_posix_calls().truncate = [](int, long) {
    errno = EIO;
    return -1;
  };
  EXPECT_EXIT(
      {
        dup2(2, 1);
        finish_store_records();
      },
      testing::ExitedWithCode(10), "^temp file write error\n$");
  restore_real_posix_calls();
}

// Emptying the index forgets every name of the file before, and numbers
// records from 1 again.
TEST_F(MacroStore, AnEmptiedIndexForgetsEveryEarlierName) {
  for (int i = 0; i < 300; ++i) define_macro(("old" + std::to_string(i)).c_str(), "1");
  write_pending_records();
  clear_macro_index();
  for (std::int16_t slot : macro_index) ASSERT_EQ(slot, 0);
  EXPECT_EQ(next_record, 1);
  define_macro("new_a", "2");
  for (int i = 0; i < 300; ++i) {
    const std::string name = "old" + std::to_string(i);
    ASSERT_EQ(lookup(name), "(none)") << name;
  }
  EXPECT_EQ(lookup("new_a"), "2");
}

// A name is matched whole: neither a prefix nor an extension of it.
TEST_F(MacroStore, SubstituteTokenReplacesOnlyTheWholeName) {
  define_macro("AB", "xyz");
  struct row {
    std::string token;
    std::string staged;
  };
  const std::vector<row> rows = {
      {"AB;", "xyz;"}, {"AB\n", "xyz\n"}, {"A;", "A;"}, {"ABC ", "ABC "}, {"ab)", "ab)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.token);
    std::memcpy(token_buffer, r.token.data(), r.token.size());
    token_length = static_cast<int>(r.token.size());
    unsigned char staged[staging_size];
    substitute_token(staged);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(staged), token_length), r.staged);
  }
}

TEST_F(MacroStore, ValuesAndLongestNamesComeBackExactly) {
  const std::string name(staging_size - 1, 'q');
  const std::string value = "\x01\xff\"*/$\\" + std::string(value_size - 8, 'v');
  define_macro(name.c_str(), value.c_str());
  EXPECT_EQ(lookup(name), value);
}

// With every slot taken, each name is still found, lookups of absent names
// still return, and one more definition ends the run.
TEST_F(MacroStore, AFullIndexStillAnswersAndRefusesMore) {
  for (int i = 0; i < definition_limit; ++i) {
    define_macro(("m" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str());
  }
  for (std::int16_t slot : macro_index) ASSERT_NE(slot, 0);
  for (int i = 0; i < definition_limit; i += 97) {
    EXPECT_EQ(lookup("m" + std::to_string(i)), "v" + std::to_string(i));
  }
  EXPECT_EQ(lookup("m7999"), "v7999");
  EXPECT_EQ(lookup("absent"), "(none)");
  EXPECT_EQ(lookup("m8000"), "(none)");
  EXPECT_EXIT(define_macro("one_more", "1"), testing::ExitedWithCode(10), "too many defines, limit is 8000\n");
  clear_macro_index();
  for (std::int16_t slot : macro_index) ASSERT_EQ(slot, 0);
}

// Lookups of what this file defined are answered from memory: with the store
// file closed, names along a shared chain, and absent ones, are still
// answered. A lookup that fell back to reading records would end the run.
TEST_F(MacroStore, LookupsNeverReadBackWhatThisFileWrote) {
  const std::vector<std::string> names = names_in_slot(macro_hash("n0"), 4);
  ASSERT_EQ(names.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) define_macro(names[i].c_str(), ("v" + std::to_string(i)).c_str());
  dos_close(store_handle);
  store_handle = -1;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        const bool answered =
            lookup(names[0]) == "v0" && lookup(names[2]) == "v2" && lookup(names[3]) == "(none)";
        std::exit(answered ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// An index entry pointing past the end of the store file is a short read.
// (The message goes to standard output, pointed at standard error here.)
// The entry is planted in the child alone.
TEST_F(MacroStore, AShortReadEndsTheRun) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        macro_index[macro_hash("A")] = 50;
        lookup("A");
      },
      testing::ExitedWithCode(10), "^temp file read error\n$");
}

// A store that cannot be written must end the run, not lose the
// definitions: when the waiting records are written, and when a full batch
// is.
TEST_F(MacroStore, AFailedWriteEndsTheRun) {
  dos_close(store_handle);
  store_handle = dos_open(store_path().c_str(), open_read_only | open_binary);
  ASSERT_GE(store_handle, 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        define_macro("A", "1");
        write_pending_records();
      },
      testing::ExitedWithCode(10), "^temp file write error\n$");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        for (int i = 0; i < 1000; ++i) define_macro(("n" + std::to_string(i)).c_str(), "1");
        std::exit(0);
      },
      testing::ExitedWithCode(10), "^temp file write error\n$");
}

}  // namespace

// A copy of the store put back into a fresh run is the store as it was:
// the same lookups (the first of a name defined twice, names for either
// table and one longer than both), and definitions made after it leave the
// store file as they would have without the copy, records waiting and all.
TEST_F(MacroStore, ACopyPutBackIsTheStoreAsItWas) {
  std::vector<std::pair<std::string, std::string>> definitions;
  for (int i = 0; i < 300; ++i) definitions.emplace_back("NAME_" + std::to_string(i), std::to_string(i * 7));
  definitions.emplace_back("NAME_17", "second");
  definitions.emplace_back("A_NAME_OF_20_BYTES__", "long table");
  definitions.emplace_back(std::string(40, 'L'), "longer than both tables");
  const std::vector<std::string> later = {"LATER_1", "NAME_3", "LATER_2"};

  const auto define_all = [](const std::vector<std::pair<std::string, std::string>>& list) {
    for (const auto& [name, value] : list) define_macro(name.c_str(), value.c_str());
  };
  const auto finish = [&]() {
    for (const std::string& name : later) define_macro(name.c_str(), "later");
    finish_store_records();
    std::vector<std::string> found;
    for (const auto& [name, value] : definitions) found.push_back(lookup(name));
    for (const std::string& name : later) found.push_back(lookup(name));
    found.push_back(lookup("NEVER_DEFINED"));
    return std::make_pair(read_store(), found);
  };

  define_all(definitions);
  const macro_store_copy_ptr copy = copy_macro_store();
  const auto [bytes, found] = finish();
  EXPECT_EQ(found[17], "119");
  EXPECT_EQ(found.back(), "(none)");

  start_store_file();
  clear_macro_index();
  restore_macro_store(*copy);
  EXPECT_TRUE(name_tables_current());  // lookups are answered from the tables again
  const auto [bytes_again, found_again] = finish();
  EXPECT_EQ(found_again, found);
  EXPECT_EQ(bytes_again, bytes);
}
