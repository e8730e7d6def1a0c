// The macro store. Definitions are appended to the store file as 320-byte
// records (name field of 256 bytes, value field of 64, both zero-terminated),
// record n at offset n * 320, so the first 320 bytes are never used. Memory
// holds only macro_index: 8000 slots of record numbers, 0 for an empty slot.
//
// A name's home slot comes from macro_hash: h starts at 1, and each byte b
// (signed) makes h = h * 128 + b + (upper half of h as a signed 16-bit
// number); at the end h is multiplied by 4, bit 31 is cleared, and the slot
// is h modulo 8000 ("A" lands in 772, "BUFSIZE" in 584). A definition takes
// the first empty slot from its home slot on, wrapping from 7999 to 0; a
// lookup reads the record of each occupied slot on that chain and stops at
// the first whose name matches, so the first definition of a name wins, or
// at an empty slot. Since a file holds at most 8000 definitions, no chain is
// longer than 8000 slots and every lookup ends.
//
// All store file access goes through read_record and write_record, the one
// place where records meet the platform.
#include "preprocessor/macro_store.h"

#include <cstdint>
#include <cstring>

#include "platform/handles.h"
#include "platform/stream.h"

namespace {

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

}  // namespace

int macro_hash(const unsigned char* bytes, std::size_t length) {
  // Unsigned arithmetic gives the wrapping of 32-bit two's complement.
  std::uint32_t h = 1;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[i]));
    const auto upper = static_cast<std::int32_t>(static_cast<std::int16_t>(h >> 16));
    h = h * 128u + static_cast<std::uint32_t>(byte) + static_cast<std::uint32_t>(upper);
  }
  h = (h * 4u) & 0x7fffffffu;
  return static_cast<int>(h % index_slots);
}

void define_macro(const char* name, const char* value) {
  if (next_record > definition_limit) {
    dos_printf(dos_standard_error(), "too many defines, limit is %d\n", definition_limit);
    fatal_exit(10);
  }
  macro_record record{};
  const std::size_t name_length = field_length(name, sizeof record.name - 1);
  const std::size_t value_length = field_length(value, sizeof record.value - 1);
  std::memcpy(record.name, name, name_length);
  std::memcpy(record.value, value, value_length);
  const int record_number = next_record;
  write_record(record_number, record);

  int slot = macro_hash(reinterpret_cast<const unsigned char*>(record.name), name_length);
  // At most 7999 slots are taken here, so an empty one is always found.
  for (int probes = 0; probes < index_slots && macro_index[slot] != 0; ++probes) slot = next_slot(slot);
  macro_index[slot] = static_cast<std::int16_t>(record_number);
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

bool find_macro(const unsigned char* name, std::size_t length, macro_record& record) {
  if (length >= sizeof record.name) return false;  // longer than any stored name
  int slot = macro_hash(name, length);
  for (int probes = 0; probes < index_slots; ++probes, slot = next_slot(slot)) {
    const int record_number = macro_index[slot];
    if (record_number == 0) return false;
    read_record(record_number, record);
    if (field_length(record.name, sizeof record.name) == length && std::memcmp(record.name, name, length) == 0) {
      return true;
    }
  }
  return false;
}

void substitute_token(unsigned char* out) {
  const int name_length = token_length - 1;
  macro_record record;
  if (name_length >= 0 && find_macro(token_buffer, static_cast<std::size_t>(name_length), record)) {
    const std::size_t value_length = field_length(record.value, sizeof record.value);
    std::memcpy(out, record.value, value_length);
    out[value_length] = token_buffer[name_length];
    token_length = static_cast<int>(value_length) + 1;
    return;
  }
  std::memcpy(out, token_buffer, static_cast<std::size_t>(token_length));
}

void clear_macro_index() { macro_index.fill(0); }
