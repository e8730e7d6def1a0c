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
// Every record is written to the store file, and a copy of it is kept in
// memory as it is written (written_records, by record number), so a lookup
// never has to read the file back. Beside each index slot a summary of its
// record (the name's hash key and length) lets a probe pass a record of
// another name without touching the record: only a slot whose key and
// length agree has its name compared. A record number that this file did
// not write (not below next_record) is read from the store file instead.
// All store file access goes through read_record and write_record, the one
// place where records meet the platform.
#include "preprocessor/macro_store.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/handles.h"
#include "platform/stream.h"

namespace {

// What a probe needs to know of the record in one slot.
struct slot_summary {
  std::uint32_t key = 0;             // macro_hash_key of the name
  std::int16_t record_number = 0;    // the record summed up; the summary holds only while macro_index agrees
  std::uint8_t name_length = 0;      // bytes of the name, under 256
  std::uint8_t value_length = 0;     // bytes of the value, under 64
};

// Copies of the records as written, by record number; record n is valid
// while n < next_record. Static storage: only the pages of records in use
// are ever touched.
macro_record written_records[definition_limit + 1];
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

std::uint32_t hash_key(const unsigned char* bytes, std::size_t length) {
  std::uint32_t h = macro_hash_start;
  for (std::size_t i = 0; i < length; ++i) h = macro_hash_step(h, bytes[i]);
  return macro_hash_key(h);
}

// The record of the first definition of the name along its probe chain, or
// nullptr; value_length receives the length of its value.
const macro_record* find_record(const unsigned char* name, std::size_t length, std::uint32_t key,
                                std::size_t& value_length) {
  if (length >= sizeof(macro_record::name)) return nullptr;  // longer than any stored name
  int slot = static_cast<int>(key % index_slots);
  for (int probes = 0; probes < index_slots; ++probes, slot = next_slot(slot)) {
    const int record_number = macro_index[slot];
    if (record_number == 0) return nullptr;
    const slot_summary& summary = slot_summaries[slot];
    if (summary.record_number == record_number && record_number < next_record) {
      if (summary.key != key || summary.name_length != length) continue;
      const macro_record& record = written_records[record_number];
      if (std::memcmp(record.name, name, length) != 0) continue;
      value_length = summary.value_length;
      return &record;
    }
    read_record(record_number, record_from_file);
    if (field_length(record_from_file.name, sizeof record_from_file.name) == length &&
        std::memcmp(record_from_file.name, name, length) == 0) {
      value_length = field_length(record_from_file.value, sizeof record_from_file.value);
      return &record_from_file;
    }
  }
  return nullptr;
}

}  // namespace

int macro_hash(const unsigned char* bytes, std::size_t length) {
  return static_cast<int>(hash_key(bytes, length) % index_slots);
}

void define_macro(const char* name, const char* value) {
  if (next_record > definition_limit) {
    dos_printf(dos_standard_error(), "too many defines, limit is %d\n", definition_limit);
    fatal_exit(10);
  }
  const int record_number = next_record;
  macro_record& record = written_records[record_number];
  std::memset(&record, 0, sizeof record);
  const std::size_t name_length = field_length(name, sizeof record.name - 1);
  const std::size_t value_length = field_length(value, sizeof record.value - 1);
  std::memcpy(record.name, name, name_length);
  std::memcpy(record.value, value, value_length);
  write_record(record_number, record);

  const std::uint32_t key = hash_key(reinterpret_cast<const unsigned char*>(record.name), name_length);
  int slot = static_cast<int>(key % index_slots);
  // At most 7999 slots are taken here, so an empty one is always found.
  for (int probes = 0; probes < index_slots && macro_index[slot] != 0; ++probes) slot = next_slot(slot);
  macro_index[slot] = static_cast<std::int16_t>(record_number);
  slot_summaries[slot] = {key, static_cast<std::int16_t>(record_number), static_cast<std::uint8_t>(name_length),
                          static_cast<std::uint8_t>(value_length)};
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

macro_value find_macro_value(const unsigned char* name, std::size_t length, std::uint32_t key) {
  std::size_t value_length = 0;
  const macro_record* record = find_record(name, length, key, value_length);
  if (record == nullptr) return {};
  return {record->value, value_length};
}

bool find_macro(const unsigned char* name, std::size_t length, macro_record& record) {
  std::size_t value_length = 0;
  const macro_record* found = find_record(name, length, hash_key(name, length), value_length);
  if (found == nullptr) return false;
  record = *found;
  return true;
}

void substitute_token(unsigned char* out) {
  const int name_length = token_length - 1;
  if (name_length >= 0) {
    const auto length = static_cast<std::size_t>(name_length);
    const macro_value value = find_macro_value(token_buffer, length, hash_key(token_buffer, length));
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
}
