// The tables of names. A table keeps its names' entries in the order they
// came; its slots hold entry numbers. A name is found by linear probing from
// slot hash % 16384 up to the first empty slot, and it also sets one bit of
// the filter, chosen by the top sixteen bits of the hash. With at most 8000
// definitions a table is never more than half full, so an empty slot always
// ends a probe soon, and the slots take 32 KiB whatever the names.
//
// Records enter in turn, from record 1 of a source on, and only the first
// definition of a name enters: a later one finds the name already there and
// leaves it, as the store's lookup stops at the first record on the name's
// chain. For example, "N" defined as 10 and then as 20 keeps the entry for
// 10; when the next source defines "N" as 30 in its record 1, the tables
// are emptied first.
//
// A name of more than 32 bytes is in no table: it only sets its filter bit,
// and find_macro_value answers it.
//
// Forgetting clears only the slots and filter words the names set (each
// entry says which), so a source with few definitions does not pay for
// clearing the whole tables (72 KiB; clearing them whole costs a tree of
// sources with a header of 200 definitions 1.1% more instructions); the
// words of longer names are not known, and the filter is cleared whole
// after a source that defined one.
#include "preprocessor/name_tables.h"

#include <algorithm>

name_table<short_name> short_names;
name_table<long_name> long_names;
std::array<std::uint64_t, name_filter_size / 64> name_table_filter{};
int name_tables_through = 0;

namespace {

bool filter_has_longer_names = false;  // a name of more than 32 bytes set its bit

// Forgets the names of the table.
template <typename Name>
void forget_names(name_table<Name>& table) {
  for (int number = 1; number <= table.entry_count; ++number) {
    const name_entry<Name>& entry = table.entries[number];
    table.entry_numbers[entry.slot] = 0;
    name_table_filter[entry.filter_word] = 0;
  }
  table.entry_count = 0;
}

// Enters name unless it is there already (the first definition stays).
template <typename Name>
void add_to_table(name_table<Name>& table, const Name& name, const char* value, std::size_t value_length) {
  const std::uint64_t hash = name_hash(name);
  std::size_t slot = slot_of<name_table<Name>::slots>(hash);
  for (; table.entry_numbers[slot] != 0; slot = (slot + 1) % table.slots) {
    if (table.entries[table.entry_numbers[slot]].name == name) return;
  }
  // Records enter in turn from 1 and a source makes at most
  // definition_limit, so the entries always have room.
  const int number = ++table.entry_count;
  const std::uint32_t filter_bit = filter_bit_of(hash);
  table.entries[number] = {name, value, static_cast<std::uint8_t>(value_length), static_cast<std::uint16_t>(slot),
                           static_cast<std::uint16_t>(filter_bit / 64)};
  table.entry_numbers[slot] = static_cast<std::uint16_t>(number);
  name_table_filter[filter_bit / 64] |= std::uint64_t{1} << (filter_bit % 64);
}

}  // namespace

void add_table_name(int record_number, std::string_view name, const char* value, std::size_t value_length) {
  if (record_number == 1) forget_table_names();
  if (record_number != name_tables_through + 1 || record_number > definition_limit) {
    name_tables_through = -1;
    return;
  }
  name_tables_through = record_number;
  if (name.empty()) return;
  if (name.size() > name_table_limit) {
    const std::uint32_t filter_bit =
        filter_bit_of(name_hash(long_name_at(reinterpret_cast<const unsigned char*>(name.data()), name.size())));
    name_table_filter[filter_bit / 64] |= std::uint64_t{1} << (filter_bit % 64);
    filter_has_longer_names = true;
  } else if (name.size() <= short_name_limit) {
    unsigned char bytes[short_name_limit] = {};  // a short name is read sixteen bytes from its start
    std::memcpy(bytes, name.data(), name.size());
    add_to_table(short_names, short_name_at(bytes, name.size()), value, value_length);
  } else {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    add_to_table(long_names, long_name_at(bytes, name.size()), value, value_length);
  }
}

void forget_table_names() {
  forget_names(short_names);
  forget_names(long_names);
  if (filter_has_longer_names) name_table_filter.fill(0);
  filter_has_longer_names = false;
  name_tables_through = 0;
}

void copy_name_tables(name_tables_copy& copy) {
  copy.short_slots = short_names.entry_numbers;
  copy.short_entries.assign(short_names.entries.begin() + 1, short_names.entries.begin() + 1 + short_names.entry_count);
  copy.long_slots = long_names.entry_numbers;
  copy.long_entries.assign(long_names.entries.begin() + 1, long_names.entries.begin() + 1 + long_names.entry_count);
  copy.filter = name_table_filter;
  copy.through = name_tables_through;
  copy.longer_names = filter_has_longer_names;
}

void restore_name_tables(const name_tables_copy& copy) {
  short_names.entry_numbers = copy.short_slots;
  std::copy(copy.short_entries.begin(), copy.short_entries.end(), short_names.entries.begin() + 1);
  short_names.entry_count = static_cast<int>(copy.short_entries.size());
  long_names.entry_numbers = copy.long_slots;
  std::copy(copy.long_entries.begin(), copy.long_entries.end(), long_names.entries.begin() + 1);
  long_names.entry_count = static_cast<int>(copy.long_entries.size());
  name_table_filter = copy.filter;
  name_tables_through = copy.through;
  filter_has_longer_names = copy.longer_names;
}
