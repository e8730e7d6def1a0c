// The macro store. Definitions are appended to the store file as 320-byte
// records (name field of 256 bytes, value field of 64, both zero-terminated),
// record n at offset n * 320, so the first 320 bytes are never used. The
// index, macro_index, has 8000 slots of record numbers, 0 for an empty slot.
//
// A name's home slot comes from macro_hash: h starts at 1, and each byte b
// (signed) makes h = h * 128 + b + (upper half of h as a signed 16-bit
// number); at the end h is multiplied by 4, bit 31 is cleared, and the slot
// is h modulo 8000 ("A" lands in 772, "BUFSIZE" in 584). A definition takes
// the first empty slot from its home slot on, wrapping from 7999 to 0; a
// lookup looks at the record of each occupied slot on that chain and stops at
// the first whose name matches, so the first definition of a name wins, or
// at an empty slot. Since a file holds at most 8000 definitions, no chain is
// longer than 8000 slots and every lookup ends.
//
// Every record is written to the store file, and a copy of its name and
// value is kept in memory as it is written, so a lookup never has to read
// the file back. Beside each index slot a summary of its record (the name's
// hash key and length) lets a probe pass a record of another name without
// touching its copy: only a slot whose key and length agree has its name
// compared. A record number that this file did not write (not below
// next_record) is read from the store file instead. macro_name_filter holds
// a bit per defined name, so the scanner can pass most other tokens without
// hashing them, and the answers of recent lookups of short names are kept
// until the next definition, so a name that comes again is not hashed and
// probed again.
//
// All store file access goes through read_record and write_record, the one
// place where records meet the platform.
#include "preprocessor/macro_store.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/handles.h"
#include "preprocessor/byte_search.h"
#include "platform/stream.h"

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
  bool value_holds_line_feed = false;
};

// The names and values of the records written for this file, packed in
// definition order, so that the ones in use share few cache lines; the copy
// of record n is valid while n < next_record. Static storage: only the pages
// in use are ever touched.
char definition_bytes[definition_limit * (staging_size - 1 + value_size - 1) + block_read_slack];
std::array<definition_copy, definition_limit + 1> definition_copies;
std::array<slot_summary, index_slots> slot_summaries;
// A record read from the store file, for a record number not written here.
macro_record record_from_file;

long record_offset(int record_number) {
  return static_cast<long>(static_cast<std::int32_t>(record_number) * record_size);
}

[[noreturn]] void report_store_write_failure() {
  dos_printf(dos_standard_output(), "temp file write error\n");
  fatal_exit(10);
}

void write_record(int record_number, const macro_record& record) {
  const long offset = record_offset(record_number);
  if (dos_seek(store_handle, offset, seek_from_start) != offset) report_store_write_failure();
  if (dos_write(store_handle, &record, sizeof record) != static_cast<long>(sizeof record)) {
    report_store_write_failure();
  }
}

int next_slot(int slot) { return slot + 1 == index_slots ? 0 : slot + 1; }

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
  return {definition_bytes + copy.offset + name_length, copy.value_length, copy.value_holds_line_feed};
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
  unsigned char bytes[16];
};
std::array<remembered_lookup, 4096> remembered_lookups;
std::uint32_t lookup_generation = 1;

// Keeps a copy of the name and value of record record_number, just after
// the copy of the record before it.
const definition_copy& copy_definition(int record_number, const macro_record& record, std::size_t name_length,
                                       std::size_t value_length) {
  std::uint32_t offset = 0;
  if (record_number > 1) {
    const definition_copy& before = definition_copies[record_number - 1];
    offset = before.offset + before.name_length + before.value_length;
  }
  std::memcpy(definition_bytes + offset, record.name, name_length);
  std::memcpy(definition_bytes + offset + name_length, record.value, value_length);
  definition_copies[record_number] = {offset, static_cast<std::uint8_t>(name_length),
                                      static_cast<std::uint8_t>(value_length),
                                      std::memchr(record.value, '\n', value_length) != nullptr};
  return definition_copies[record_number];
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
      return {record_from_file.value, value_length, std::memchr(record_from_file.value, '\n', value_length) != nullptr};
    }
  }
  return {};
}

}  // namespace

int macro_hash(const unsigned char* bytes, std::size_t length) {
  return static_cast<int>(macro_name_key(bytes, length) % index_slots);
}

void define_macro(const char* name, const char* value) {
  if (next_record > definition_limit) {
    dos_printf(dos_standard_error(), "too many defines, limit is %d\n", definition_limit);
    fatal_exit(10);
  }
  const int record_number = next_record;
  macro_record record{};
  const std::size_t name_length = field_length(name, sizeof record.name - 1);
  const std::size_t value_length = field_length(value, sizeof record.value - 1);
  std::memcpy(record.name, name, name_length);
  std::memcpy(record.value, value, value_length);
  write_record(record_number, record);
  copy_definition(record_number, record, name_length, value_length);

  const auto* name_bytes = reinterpret_cast<const unsigned char*>(record.name);
  const std::uint32_t key = macro_name_key(name_bytes, name_length);
  const std::uint32_t filter_bit = name_filter_bit(name_bytes, name_length);
  macro_name_filter[filter_bit / 64] |= std::uint64_t{1} << (filter_bit % 64);
  int slot = static_cast<int>(key % index_slots);
  // At most 7999 slots are taken here, so an empty one is always found.
  for (int probes = 0; probes < index_slots && macro_index[slot] != 0; ++probes) slot = next_slot(slot);
  macro_index[slot] = static_cast<std::int16_t>(record_number);
  ++lookup_generation;
  slot_summaries[slot] = {key, static_cast<std::int16_t>(record_number), static_cast<std::uint8_t>(name_length)};
  ++next_record;
}

void read_record(int record_number, macro_record& record) {
  const long offset = record_offset(record_number);
  if (dos_seek(store_handle, offset, seek_from_start) != offset ||
      dos_read(store_handle, &record, sizeof record) != static_cast<long>(sizeof record)) {
    dos_printf(dos_standard_output(), "temp file read error\n");
    fatal_exit(10);
  }
}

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

bool find_macro(const unsigned char* name, std::size_t length, macro_record& record) {
  if (length >= sizeof record.name) return false;  // longer than any stored name
  // The caller's bytes may end with the name: the comparison reads a copy.
  unsigned char padded[staging_size + block_read_slack] = {};
  std::memcpy(padded, name, length);
  int found = 0;
  const macro_value value = find_definition(padded, length, macro_name_key(padded, length), found);
  if (value.bytes == nullptr) return false;
  // The name found is the name asked for.
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name, length);
  std::memmove(record.value, value.bytes, value.length);
  return true;
}

void substitute_token(unsigned char* out) {
  const int name_length = token_length - 1;
  if (name_length >= 0) {
    const auto length = static_cast<std::size_t>(name_length);
    const macro_value value = find_macro_value(token_buffer, length);
    if (value.bytes != nullptr) {
      std::memcpy(out, value.bytes, value.length);
      out[value.length] = token_buffer[name_length];
      token_length = static_cast<int>(value.length) + 1;
      return;
    }
  }
  std::memcpy(out, token_buffer, static_cast<std::size_t>(token_length));
}

void clear_macro_index() {
  macro_index.fill(0);
  slot_summaries.fill({});
  macro_name_filter.fill(0);
  ++lookup_generation;
}
