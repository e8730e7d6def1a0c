// The macro store: definitions of one source file as fixed records in the
// store file, found through an in-memory index of record numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "preprocessor/run_state.h"

// One record of the store file; record n lies at offset n * record_size.
struct macro_record {
  char name[staging_size];  // the name's bytes and a zero byte
  char value[value_size];   // the value's bytes and a zero byte
};
static_assert(sizeof(macro_record) == record_size);

inline constexpr int definition_limit = index_slots;  // definitions one source file may make

// The length of the zero-terminated text in a field of size bytes (size when
// no zero byte is there).
inline std::size_t field_length(const char* field, std::size_t size) {
  const void* terminator = std::memchr(field, '\0', size);
  return terminator == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(terminator) - field);
}

// The hash of a name, built a byte at a time: start from macro_hash_start,
// take each byte with macro_hash_step, then macro_hash_key (macro_name_key
// does all three). The key picks the home slot (key % index_slots) and also
// tells most different names apart at a glance.
inline constexpr std::uint32_t macro_hash_start = 1;
inline std::uint32_t macro_hash_step(std::uint32_t h, unsigned char byte) {
  // Unsigned arithmetic gives the wrapping of 32-bit two's complement.
  const auto signed_byte = static_cast<std::int32_t>(static_cast<std::int8_t>(byte));
  const auto upper = static_cast<std::int32_t>(static_cast<std::int16_t>(h >> 16));
  return h * 128u + static_cast<std::uint32_t>(signed_byte) + static_cast<std::uint32_t>(upper);
}
inline std::uint32_t macro_hash_key(std::uint32_t h) { return (h * 4u) & 0x7fffffffu; }
inline std::uint32_t macro_name_key(const unsigned char* bytes, std::size_t length) {
  std::uint32_t h = macro_hash_start;
  for (std::size_t i = 0; i < length; ++i) h = macro_hash_step(h, bytes[i]);
  return macro_hash_key(h);
}

// A quick test that spares most tokens that name no macro their hash and
// lookup: one bit per name defined in this file, chosen by its length and
// its first, middle and last bytes. A clear bit means no definition has the
// name; a set bit means there may be one.
inline constexpr std::size_t name_filter_bits = std::size_t{1} << 16;
extern std::array<std::uint64_t, name_filter_bits / 64> macro_name_filter;
inline std::uint32_t name_filter_bit(const unsigned char* name, std::size_t length) {
  if (length == 0) return 0;
  const std::uint32_t mix = std::uint32_t{name[0]} << 24 | std::uint32_t{name[length / 2]} << 16 |
                            std::uint32_t{name[length - 1]} << 8 | static_cast<std::uint32_t>(length & 0xff);
  return (mix * 0x9e3779b1u) >> 16;  // the high bits mix all of it
}
inline bool may_be_defined(const unsigned char* name, std::size_t length) {
  const std::uint32_t bit = name_filter_bit(name, length);
  return ((macro_name_filter[bit / 64] >> (bit % 64)) & 1) != 0;
}

// The index slot 0-7999 of a name given by its bytes.
int macro_hash(const unsigned char* bytes, std::size_t length);
inline int macro_hash(std::string_view name) {
  return macro_hash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

// Appends a record for name (under staging_size bytes) and value (under
// value_size bytes) and indexes it; the 8001st definition of a file, or a
// failed seek or write of the store, ends the run through fatal_exit(10).
void define_macro(const char* name, const char* value);
// Reads record number record_number from the store file into record; a
// failed seek or a short read ends the run through fatal_exit(10).
void read_record(int record_number, macro_record& record);

// The value of a definition: its bytes (no terminator) and their number.
// Its bytes may be read stream_buffer_slack bytes from their start, past
// a shorter value.
struct macro_value {
  const char* bytes = nullptr;  // nullptr: no definition; else valid until the next define_macro or lookup
  std::size_t length = 0;
  bool holds_line_feed = false;  // an LF is among the bytes (only a value not from a directive can hold one)
};
// Bytes that find_macro_value may read from the start of a name, whatever
// its length: a name in a stream's buffer or in token_buffer has them.
inline constexpr std::size_t block_read_slack = 16;
static_assert(block_read_slack <= stream_buffer_slack && block_read_slack <= staging_size);
static_assert(stream_buffer_slack <= block_read_slack && stream_buffer_slack <= value_size);

// The value of the first definition of the name given by its bytes, or a
// macro_value without bytes. A record that has to come from the store file
// and cannot be read ends the run through fatal_exit(10).
macro_value find_macro_value(const unsigned char* name, std::size_t length);
// True when the first definition of the name given by its bytes is found;
// record then holds it.
bool find_macro(const unsigned char* name, std::size_t length, macro_record& record);
// Puts into out (staging_size bytes) the value of the token in token_buffer
// followed by its delimiter, or the token unchanged when no macro names it;
// token_length becomes the number of bytes put.
void substitute_token(unsigned char* out);
// Empties every slot of macro_index, and macro_name_filter.
void clear_macro_index();
