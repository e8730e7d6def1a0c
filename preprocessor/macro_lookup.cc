// The lookup of the macro store. A lookup follows a name's probe chain in
// macro_index exactly as the store lays it out (from the home slot on to the
// first empty slot, the first matching record winning), but it finds the
// records in memory instead of reading them from the store file. Four things
// make that fast:
//
// - Record copies: define_macro hands over each record as it is written,
//   and its name and value are kept, packed in definition order in
//   definition_bytes, so the ones in use share few cache lines.
// - Slot summaries: beside each index slot, the hash key and length of its
//   record's name, so a probe passes a record of another name without
//   touching its copy; only a slot whose key and length agree has its name
//   compared.
// - The name filter, macro_name_filter: a bit per defined name, so the
//   scanner can pass most other tokens without hashing them.
// - Remembered lookups: the answers of recent lookups of short names, kept
//   until the next definition, so a name that comes again is neither hashed
//   nor probed again.
//
// Emptying the index (forget_definitions) clears only the summaries and
// filter words that this file's definitions set, so a file with few
// definitions does not pay for clearing both tables whole.
//
// A copy or summary holds only for a record number below next_record that
// the slot still holds; any other record number on a chain (one this file
// did not write) is read from the store file with read_record.
#include "preprocessor/macro_lookup.h"

#include <cstring>

#include "preprocessor/byte_search.h"
#include "preprocessor/name_tables.h"

std::array<std::uint64_t, name_filter_bits / 64> macro_name_filter{};

namespace {

// What a probe needs to know of the record in one slot.
struct slot_summary {
  std::uint32_t key = 0;           // macro_hash_key of the name
  std::int16_t record_number = 0;  // the record summed up; the summary holds only while macro_index agrees
  std::uint8_t name_length = 0;    // bytes of the name, under 256
};

// Where the copy of a record's name and value lies in definition_bytes.
struct definition_copy {
  std::uint32_t offset = 0;  // of the name; the value follows it at once
  std::uint8_t name_length = 0;
  std::uint8_t value_length = 0;
};

// The names and values of the records written for this file, packed in
// definition order; the copy of record n is valid while n < next_record.
// Static storage: only the pages in use are ever touched.
char definition_bytes[definition_limit * (staging_size - 1 + value_size - 1) + block_read_slack];
std::array<definition_copy, definition_limit + 1> definition_copies;
std::array<slot_summary, index_slots> slot_summaries;
// A record read from the store file, for a record number not written here.
macro_record record_from_file;

template <typename Word>
bool same_word(const char* copy, const unsigned char* name) {
  Word a, b;
  std::memcpy(&a, copy, sizeof a);
  std::memcpy(&b, name, sizeof b);
  return a == b;
}

// Compares a name with a copy of the same length: one block of sixteen
// bytes for a short name (both may be read that far, and the bytes past the
// length do not count), else a word at a time, the last word overlapping the
// one before it.
bool same_bytes(const char* copy, const unsigned char* name, std::size_t length) {
  if (length <= block_read_slack) {
    byte_block a, b;
    std::memcpy(&a, copy, sizeof a);
    std::memcpy(&b, name, sizeof b);
    const unsigned differing = mask_of(static_cast<byte_block>(a != b));
    return (differing & ((1u << length) - 1)) == 0;
  }
  if (length >= 8) {
    for (std::size_t i = 0; i + 8 < length; i += 8) {
      if (!same_word<std::uint64_t>(copy + i, name + i)) return false;
    }
    return same_word<std::uint64_t>(copy + length - 8, name + length - 8);
  }
  if (length >= 4) {
    return same_word<std::uint32_t>(copy, name) && same_word<std::uint32_t>(copy + length - 4, name + length - 4);
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(copy[i]) != name[i]) return false;
  }
  return true;
}

macro_value value_of(const definition_copy& copy, std::size_t name_length) {
  return {definition_bytes + copy.offset + name_length, copy.value_length};
}

// The answers of recent lookups of short names, by a few bits of their
// filter bit, so that a name that comes again (as the names of macros do)
// is neither hashed nor probed again. An answer holds until the next
// definition or emptied index (lookup_generation counts them); a definition
// found must also still be below next_record, which a new file resets.
struct remembered_lookup {
  std::uint32_t generation = 0;    // lookup_generation when found; 0 never matches
  std::int16_t record_number = 0;  // the first definition of the name, 0 for none
  std::uint8_t length = 0;
  unsigned char bytes[16]{};
};
std::array<remembered_lookup, 4096> remembered_lookups;
std::uint32_t lookup_generation = 1;

// The slot summaries and filter words set since the last forget_definitions,
// so that forgetting clears those instead of both tables whole; a file has
// at most one per definition, unless the index was emptied behind the
// store's back, and then the tables are cleared whole.
struct touched_entry {
  std::int16_t slot = 0;
  std::uint16_t filter_word = 0;
};
std::array<touched_entry, definition_limit> touched_entries;
int touched_count = 0;
bool touched_overflow = false;

// Keeps a copy of the name and value of record record_number, just after
// the copy of the record before it.
void copy_definition(int record_number, std::string_view name, std::string_view value) {
  std::uint32_t offset = 0;
  if (record_number > 1) {
    const definition_copy& before = definition_copies[record_number - 1];
    offset = before.offset + before.name_length + before.value_length;
  }
  std::memcpy(definition_bytes + offset, name.data(), name.size());
  std::memcpy(definition_bytes + offset + name.size(), value.data(), value.size());
  definition_copies[record_number] = {offset, static_cast<std::uint8_t>(name.size()),
                                      static_cast<std::uint8_t>(value.size())};
}

// The value of the first definition of the name along its probe chain, or a
// macro_value without bytes; found receives the record number when the
// value is a copy kept here (0 otherwise).
macro_value find_definition(const unsigned char* name, std::size_t length, std::uint32_t key, int& found) {
  found = 0;
  if (length >= sizeof(macro_record::name)) return {};  // longer than any stored name
  int slot = static_cast<int>(key % index_slots);
  for (int probes = 0; probes < index_slots; ++probes, slot = next_slot(slot)) {
    const int record_number = macro_index[slot];
    if (record_number == 0) return {};
    const slot_summary& summary = slot_summaries[slot];
    if (summary.record_number == record_number && record_number < next_record) {
      if (summary.key != key || summary.name_length != length) continue;
      const definition_copy& copy = definition_copies[record_number];
      if (!same_bytes(definition_bytes + copy.offset, name, length)) continue;
      found = record_number;
      return value_of(copy, length);
    }
    read_record(record_number, record_from_file);
    if (field_length(record_from_file.name, sizeof record_from_file.name) == length &&
        std::memcmp(record_from_file.name, name, length) == 0) {
      const std::size_t value_length = field_length(record_from_file.value, sizeof record_from_file.value);
      return {record_from_file.value, value_length};
    }
  }
  return {};
}

}  // namespace

macro_value find_macro_value(const unsigned char* name, std::size_t length) {
  int found = 0;
  if (length == 0 || length > sizeof(remembered_lookup::bytes)) {
    return find_definition(name, length, macro_name_key(name, length), found);
  }
  remembered_lookup& entry = remembered_lookups[name_filter_bit(name, length) % remembered_lookups.size()];
  if (entry.generation == lookup_generation && entry.length == length &&
      same_bytes(reinterpret_cast<const char*>(entry.bytes), name, length)) {
    if (entry.record_number == 0) return {};
    if (entry.record_number < next_record) return value_of(definition_copies[entry.record_number], length);
  }
  const macro_value value = find_definition(name, length, macro_name_key(name, length), found);
  if (found != 0 || value.bytes == nullptr) {
    entry = {lookup_generation, static_cast<std::int16_t>(found), static_cast<std::uint8_t>(length), {}};
    std::memcpy(entry.bytes, name, length);
  }
  return value;
}

void remember_definition(int record_number, int slot, std::uint32_t key, std::string_view name,
                         std::string_view value) {
  copy_definition(record_number, name, value);
  add_table_name(record_number, name, definition_bytes + definition_copies[record_number].offset + name.size(),
                 value.size());
  const std::size_t name_length = name.size();
  const std::uint32_t filter_bit = name_filter_bit(reinterpret_cast<const unsigned char*>(name.data()), name_length);
  macro_name_filter[filter_bit / 64] |= std::uint64_t{1} << (filter_bit % 64);
  slot_summaries[slot] = {key, static_cast<std::int16_t>(record_number), static_cast<std::uint8_t>(name_length)};
  if (touched_count < static_cast<int>(touched_entries.size())) {
    touched_entries[touched_count++] = {static_cast<std::int16_t>(slot), static_cast<std::uint16_t>(filter_bit / 64)};
  } else {
    touched_overflow = true;
  }
  ++lookup_generation;
}

void forget_definitions() {
  if (touched_overflow) {
    slot_summaries.fill({});
    macro_name_filter.fill(0);
  } else {
    for (int i = 0; i < touched_count; ++i) {
      slot_summaries[touched_entries[i].slot] = {};
      macro_name_filter[touched_entries[i].filter_word] = 0;
    }
  }
  touched_count = 0;
  touched_overflow = false;
  ++lookup_generation;
  forget_table_names();
}
