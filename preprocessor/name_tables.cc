// The tables of names. A table keeps its names' entries in the order they
// came; its slots hold entry numbers. A name is found by linear probing from
// slot hash % 16384 up to the first empty slot, and it also sets one bit of
// the filter, chosen by the top sixteen bits of the hash. With at most 8000
// definitions a table is never more than half full, so an empty slot always
// ends a probe soon, and the slots take 32 KiB whatever the names.
//
// Only the first definition of a name enters: a later one finds the name
// already there and leaves it, as the store's lookup stops at the first
// record on the name's chain. A name found with a record number not below
// the new one is left from an earlier source and is replaced. For example,
// "N" defined as 10 and then as 20 keeps the entry for 10; when the next
// source defines "N" as 30 in its record 1, the tables are emptied first.
//
// Forgetting clears only the slots and filter words the names set (each
// entry says which), so a source with few definitions does not pay for
// clearing the whole tables.
#include "preprocessor/name_tables.h"

#include <algorithm>

name_table<short_name> short_names;
name_table<long_name> long_names;
std::array<std::uint64_t, name_filter_size / 64> name_table_filter{};
bool name_tables_complete = true;

namespace {

// Forgets the names of the table.
template <typename Name>
void forget_names(name_table<Name>& table) {
  for (int number = 1; number <= table.entry_count; ++number) {
    const name_entry<Name>& entry = table.entries[number];
    table.entry_numbers[entry.slot] = 0;
    name_table_filter[entry.filter_word] = 0;
  }
  table.entry_count = 0;
  table.last_record = 0;
}

template <typename Name>
void add_to_table(name_table<Name>& table, const Name& name, int record_number, const char* value,
                  std::size_t value_length) {
  const std::uint64_t hash = name_hash(name);
  std::size_t slot = slot_of<name_table<Name>::slots>(hash);
  for (; table.entry_numbers[slot] != 0; slot = (slot + 1) % table.slots) {
    name_entry<Name>& entry = table.entries[table.entry_numbers[slot]];
    if (entry.name == name) {
      if (entry.record_number < record_number) return;  // the first definition stays
      entry.value = value;
      entry.value_length = static_cast<std::uint8_t>(value_length);
      entry.record_number = static_cast<std::int16_t>(record_number);
      table.last_record = std::max(table.last_record, record_number);
      return;
    }
  }
  if (table.entry_count == definition_limit) {
    name_tables_complete = false;  // more names than one source may define: the table is left as it is
    return;
  }
  const int number = ++table.entry_count;
  const std::uint32_t filter_bit = filter_bit_of(hash);
  table.entries[number] = {name,
                           value,
                           static_cast<std::uint8_t>(value_length),
                           static_cast<std::int16_t>(record_number),
                           static_cast<std::uint16_t>(slot),
                           static_cast<std::uint16_t>(filter_bit / 64)};
  table.entry_numbers[slot] = static_cast<std::uint16_t>(number);
  table.last_record = std::max(table.last_record, record_number);
  name_table_filter[filter_bit / 64] |= std::uint64_t{1} << (filter_bit % 64);
}

}  // namespace

void add_table_name(int record_number, std::string_view name, const char* value, std::size_t value_length) {
  if (record_number == 1) forget_table_names();
  if (name.empty() || name.size() > name_table_limit) return;
  if (name.size() <= short_name_limit) {
    unsigned char bytes[short_name_limit] = {};  // a short name is read sixteen bytes from its start
    std::memcpy(bytes, name.data(), name.size());
    add_to_table(short_names, short_name_at(bytes, name.size()), record_number, value, value_length);
  } else {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    add_to_table(long_names, long_name_at(bytes, name.size()), record_number, value, value_length);
  }
}

void forget_table_names() {
  forget_names(short_names);
  forget_names(long_names);
  name_tables_complete = true;
}
