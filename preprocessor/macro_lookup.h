// The lookup of the macro store: what makes a lookup fast.
// Who answers a lookup: this file, for every lookup of the run, from copies of
// the records that define_macro hands over; it reads the store file (through
// read_record) only for a record number it was never handed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/stream.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"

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

// Bytes that find_macro_value may read from the start of a name, whatever
// its length: a name in a stream's buffer or in token_buffer has them.
inline constexpr std::size_t block_read_slack = 16;
static_assert(block_read_slack <= stream_buffer_slack && block_read_slack <= staging_size);

// The value of a definition: its bytes (no terminator) and their number.
// Its bytes may be read block_read_slack bytes from their start, past a
// shorter value.
struct macro_value {
  const char* bytes = nullptr;  // nullptr: no definition; else valid until the next define_macro or lookup
  std::size_t length = 0;
};

// The value of the first definition of the name given by its bytes, or a
// macro_value without bytes. A record that has to come from the store file
// and cannot be read ends the run through fatal_exit(10).
macro_value find_macro_value(const unsigned char* name, std::size_t length);

// Called by define_macro once record record_number (of name and value) is
// stored and indexed in slot under key (its macro_name_key): keeps a copy
// of it for later lookups.
void remember_definition(int record_number, int slot, std::uint32_t key, std::string_view name,
                         std::string_view value);
// Called by clear_macro_index: forgets everything remembered of the index.
void forget_definitions();
