// Tests of the scanner's tables of names against the macro store's own
// lookup: for names of every length up to 32 and beyond, names alike in
// their words, names of any bytes, repeated definitions, a new source,
// tables out of date and the most definitions a source may make, the tables
// must give the answer of find_macro_value, or leave the name to it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "preprocessor/macro_lookup.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"
#include "preprocessor/name_tables.h"
#include "tests/preprocessor/store_file_fixture.h"

namespace {

// Names with room after them for the reads of a lookup.
std::vector<unsigned char> padded(const std::string& name) {
  std::vector<unsigned char> bytes(name.begin(), name.end());
  bytes.resize(name.size() + 64, 0xee);  // bytes past the name that must not count
  return bytes;
}

// What the store answers for name: its value, or nothing.
std::optional<std::string> store_value(const std::string& name) {
  const std::vector<unsigned char> bytes = padded(name);
  const macro_value value = find_macro_value(bytes.data(), name.size());
  if (value.bytes == nullptr) return std::nullopt;
  return std::string(value.bytes, value.length);
}

// What the tables answer for name, as the scanner asks them; "ask the
// store" when they leave it to find_macro_value.
struct table_answer {
  bool answered;
  std::optional<std::string> value;
};
template <typename Name>
table_answer answer_of(const name_entry<Name>* entry) {
  if (entry == nullptr) return {true, std::nullopt};
  return {true, std::string(entry->value, entry->value_length)};
}
table_answer table_value(const std::string& name) {
  const std::vector<unsigned char> bytes = padded(name);
  const std::size_t length = name.size();
  if (!name_tables_current() || length > name_table_limit) return {false, std::nullopt};
  if (length <= short_name_limit) return answer_of(find_table_name(short_names, short_name_at(bytes.data(), length)));
  return answer_of(find_table_name(long_names, long_name_at(bytes.data(), length)));
}

using NameTables = store_file_test;

// Every probe that the tables answer gets the store's answer, and every
// name of up to 32 bytes is answered: a word compared too short, a length
// left out of a long name or a later definition taking over would show.
TEST_F(NameTables, AnswerAsTheStoreDoes) {
  std::vector<std::string> defined;
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  for (std::size_t length = 1; length <= 40; ++length) defined.push_back(letters.substr(0, length));
  // Names whose words are alike at other lengths.
  for (std::size_t length = 15; length <= 34; ++length) defined.push_back(std::string(length, 'R'));
  for (const char* name : {"pppppppppppppppx", "pppppppppppppppy", "ppppppppppppppppx", "ppppppppppppppppy",
                           "\xe9t\xe9", "a-b", "$x", "\x80", "\xff\xff\xff\xff\xff\xff\xff\xff\xff", "10"}) {
    defined.emplace_back(name);
  }
  int n = 0;
  for (const std::string& name : defined) define_macro(name.c_str(), ("v" + std::to_string(n++)).c_str());
  for (const std::string& name : defined) define_macro(name.c_str(), "later");  // each keeps its first value

  std::vector<std::string> probes = defined;
  for (const std::string& name : defined) {
    probes.push_back(name + "z");
    probes.push_back(name.substr(1));
    if (name.size() > 1) probes.push_back(name.substr(0, name.size() - 1) + "z");
  }
  for (const std::string& probe : probes) {
    if (probe.empty()) continue;
    SCOPED_TRACE(testing::PrintToString(probe));
    const table_answer answer = table_value(probe);
    EXPECT_EQ(answer.answered, probe.size() <= name_table_limit);
    if (answer.answered) {
      EXPECT_EQ(answer.value, store_value(probe));
    }
  }
  EXPECT_EQ(table_value("abcd").value, std::optional<std::string>("v3"));
}

// The first definition of a new source (record 1) forgets the names of the
// one before, also when the index was not emptied in between; emptying the
// index forgets them too; before that first definition the tables answer
// nothing.
TEST_F(NameTables, ANewSourceForgetsTheNamesBefore) {
  define_macro("A", "1");
  define_macro("shared_long_name_of_20", "2");
  define_macro("B", "3");
  next_record = 1;
  define_macro("A", "4");
  define_macro("shared_long_name_of_20", "5");
  EXPECT_EQ(table_value("A").value, std::optional<std::string>("4"));
  EXPECT_EQ(table_value("shared_long_name_of_20").value, std::optional<std::string>("5"));
  EXPECT_TRUE(table_value("B").answered);
  EXPECT_EQ(table_value("B").value, std::nullopt);

  clear_macro_index();
  next_record = 1;
  define_macro("C", "6");
  EXPECT_EQ(table_value("A").value, std::nullopt);
  EXPECT_EQ(table_value("C").value, std::optional<std::string>("6"));

  // Records numbered anew without a definition yet: the tables hold
  // entries that are no source's, and leave every name to the store.
  next_record = 1;
  EXPECT_FALSE(table_value("C").answered);
}

// Tables that hold other records than those in force are rebuilt from the
// copies before the scan asks them: with a header's definitions kept and
// nothing defined, they answer nothing; once the header is taken up again,
// they answer its names, short, long and longer than the tables hold.
TEST_F(NameTables, TablesOutOfDateAreRebuiltFromTheCopies) {
  const std::string longer(40, 'L');
  define_macro("A", "1");
  define_macro("a_long_name_of_twenty", "2");
  define_macro(longer.c_str(), "3");
  mark_header_definitions();
  finish_store_records();
  finish_macro_index();
  ASSERT_TRUE(header_definitions_kept());
  next_record = 1;
  EXPECT_FALSE(name_tables_current());

  make_name_tables_current();
  ASSERT_TRUE(name_tables_current());
  for (const std::string& name : {std::string("A"), std::string("a_long_name_of_twenty")}) {
    EXPECT_EQ(table_value(name).value, std::nullopt) << name;
  }
  EXPECT_FALSE(long_name_may_be_defined(padded(longer).data(), longer.size()));

  ASSERT_TRUE(restore_header_definitions());
  EXPECT_FALSE(name_tables_current());
  make_name_tables_current();
  EXPECT_EQ(table_value("A").value, std::optional<std::string>("1"));
  EXPECT_EQ(table_value("a_long_name_of_twenty").value, std::optional<std::string>("2"));
  EXPECT_TRUE(long_name_may_be_defined(padded(longer).data(), longer.size()));
  EXPECT_EQ(store_value(longer), std::optional<std::string>("3"));
}

// Records that come out of turn leave the tables out of date (through
// -1), so that the scan rebuilds them from the store's records instead of
// trusting names of a run they do not hold; record 1 starts them again.
TEST_F(NameTables, RecordsOutOfTurnLeaveTheTablesOutOfDate) {
  static const char value[32] = "v";  // read sixteen bytes from its start
  struct turn_row {
    const char* name;
    std::vector<int> records;  // added in this order, from empty tables
    int through;               // name_tables_through afterwards
  };
  std::vector<int> up_to_the_limit;
  for (int record = 1; record <= definition_limit; ++record) up_to_the_limit.push_back(record);
  std::vector<int> past_the_limit = up_to_the_limit;
  past_the_limit.push_back(definition_limit + 1);
  const turn_row rows[] = {
      {"in turn", {1, 2, 3}, 3},
      {"a record skipped", {1, 3}, -1},
      {"a record repeated", {1, 2, 2}, -1},
      {"a first record other than 1", {2}, -1},
      {"in turn after one out of turn", {1, 3, 4}, -1},
      {"record 1 after one out of turn", {1, 3, 1, 2}, 2},
      {"the most a source may make", up_to_the_limit, definition_limit},
      {"one past the most a source may make", past_the_limit, -1},
  };
  for (const turn_row& row : rows) {
    SCOPED_TRACE(row.name);
    forget_table_names();
    for (const int record : row.records) add_table_name(record, "N" + std::to_string(record), value, 1);
    EXPECT_EQ(name_tables_through, row.through);
  }
}

// With the most definitions a source may make, short and long, every name
// is found and names that are not there are answered as absent.
TEST_F(NameTables, TheMostDefinitionsAreAllFound) {
  auto name_of = [](int i) { return (i % 2 == 0 ? "m" : "long_name_number_") + std::to_string(i); };
  for (int i = 0; i < definition_limit; ++i) define_macro(name_of(i).c_str(), std::to_string(i).c_str());
  for (int i = 0; i < definition_limit; ++i) {
    ASSERT_EQ(table_value(name_of(i)).value, std::optional<std::string>(std::to_string(i))) << name_of(i);
  }
  for (const char* absent : {"m8000", "m1", "long_name_number_0", "absent"}) {
    SCOPED_TRACE(absent);
    EXPECT_TRUE(table_value(absent).answered);
    EXPECT_EQ(table_value(absent).value, std::nullopt);
  }
}

}  // namespace
