// The scanner's own lookup of names of 1 to 32 bytes, which nearly all
// names of code are: a name is taken as a few words of eight bytes, hashed
// in a few instructions and found in a table of its own. It answers as the
// macro store does, with the first definition of each name, of any bytes.
// Longer names are asked of find_macro_value (macro_lookup.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "preprocessor/run_state.h"

inline constexpr std::size_t short_name_limit = 16;  // names up to this long are short
inline constexpr std::size_t name_table_limit = 32;  // and up to this long are in the tables

// A name of 1 to 16 bytes as two words: its bytes in memory order, zero past
// its length. No stored name holds a zero byte, so the words tell the name
// and its length apart from every other stored name.
struct short_name {
  std::uint64_t low;
  std::uint64_t high;
  bool operator==(const short_name&) const = default;
};

// A name of 17 to 32 bytes as its first and its last sixteen bytes (which
// overlap when it is shorter than 32) and its length.
struct long_name {
  std::uint64_t head_low;
  std::uint64_t head_high;
  std::uint64_t tail_low;
  std::uint64_t tail_high;
  std::uint64_t length;
  bool operator==(const long_name&) const = default;
};

inline std::uint64_t word_at(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The words of the name of length 1 to 16 at bytes, which may be read 16
// bytes from their start.
inline short_name short_name_at(const unsigned char* bytes, std::size_t length) {
  // Bytes kept of each word, by the length of the name.
  static constexpr auto masks = [] {
    std::array<std::array<std::uint64_t, 2>, short_name_limit + 1> kept{};
    for (std::size_t length = 0; length <= short_name_limit; ++length) {
      for (std::size_t i = 0; i < length; ++i) kept[length][i / 8] |= std::uint64_t{0xff} << (8 * (i % 8));
    }
    return kept;
  }();
  return {word_at(bytes) & masks[length][0], word_at(bytes + 8) & masks[length][1]};
}

// The words of the name of length 17 or more at bytes; only its own bytes
// are read. Up to 32 bytes they are the whole name; beyond, they stand for
// it in the filter alone.
inline long_name long_name_at(const unsigned char* bytes, std::size_t length) {
  const unsigned char* const tail = bytes + length - 16;
  return {word_at(bytes), word_at(bytes + 8), word_at(tail), word_at(tail + 8), length};
}

// Two words mixed into one by multiplications, so that the upper bits, from
// which the filter bit and the slot are taken, depend on every bit of both.
inline std::uint64_t mix_words(std::uint64_t first, std::uint64_t second) {
  return (first ^ (second * 0x9e3779b97f4a7c15ull)) * 0xd6e8feb86659fd93ull;
}

inline std::uint64_t name_hash(const short_name& name) { return mix_words(name.low, name.high); }
inline std::uint64_t name_hash(const long_name& name) {
  return mix_words(name.head_low ^ name.tail_high, name.head_high ^ (name.tail_low + name.length));
}

// The bit of name_table_filter and the slot of a table for a hash. Both
// come from the top bits, the only ones that every byte of a name moves:
// the last multiply carries a difference only upwards, so names that
// differ in their last bytes alone ("NAME_17", "NAME_18"), which numbered
// names do, differ only there. A slot taken from lower bits put such
// names on one probe chain (53 probes a name for NAME_0 to NAME_1999).
inline std::uint32_t filter_bit_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 48); }
template <std::size_t slots>
inline std::size_t slot_of(std::uint64_t hash) {
  static_assert(std::has_single_bit(slots));
  return static_cast<std::size_t>(hash >> (64 - (std::bit_width(slots) - 1)));
}

// A name of a table and the value of its first definition.
template <typename Name>
struct name_entry {
  Name name{};
  const char* value = nullptr;     // its bytes, readable 16 bytes from their start
  std::uint8_t value_length = 0;
  std::uint16_t slot = 0;          // the slot that holds the entry's number
  std::uint16_t filter_word = 0;   // the word of name_table_filter that has the name's bit
};

// The names of one length class: their entries in the order they came, and
// slots that hold entry numbers (1 for the first entry, 0 for an empty
// slot), twice as many slots as a source may make definitions.
template <typename Name>
struct name_table {
  static constexpr std::size_t slots = 16384;
  std::array<std::uint16_t, slots> entry_numbers{};
  std::array<name_entry<Name>, definition_limit + 1> entries{};  // entry 0 unused
  int entry_count = 0;
};
static_assert(name_table<short_name>::slots > 2 * definition_limit);

extern name_table<short_name> short_names;
extern name_table<long_name> long_names;
// A bit per name defined, by the top sixteen bits of its hash (a name of
// more than 32 bytes hashed as its long_name words), so most names that no
// macro has are let go without a probe of a table or the index.
inline constexpr std::size_t name_filter_size = std::size_t{1} << 16;
extern std::array<std::uint64_t, name_filter_size / 64> name_table_filter;
// True when the filter bit filter_bit is set.
inline bool filter_has(std::uint32_t filter_bit) {
  return ((name_table_filter[filter_bit / 64] >> (filter_bit % 64)) & 1) != 0;
}
// The tables hold the first definitions of records 1 to name_tables_through,
// each added in turn; -1 when records came out of turn (only a caller that
// numbers records itself makes that) and the tables hold no such run.
extern int name_tables_through;

// True when the tables answer for every name of up to 32 bytes: they hold
// the first definition of each name of records 1 to next_record - 1, and
// nothing else (make_name_tables_current, macro_store.h, makes them so).
inline bool name_tables_current() { return name_tables_through == next_record - 1; }

// The entry of the first definition of the name since record 1, or nullptr
// when no definition has it.
template <typename Name>
const name_entry<Name>* find_table_name(const name_table<Name>& table, const Name& name) {
  const std::uint64_t hash = name_hash(name);
  if (!filter_has(filter_bit_of(hash))) return nullptr;
  for (std::size_t slot = slot_of<name_table<Name>::slots>(hash);; slot = (slot + 1) % table.slots) {
    const std::uint16_t number = table.entry_numbers[slot];
    if (number == 0) return nullptr;
    if (table.entries[number].name == name) return &table.entries[number];
  }
}

// False when no definition has the name of more than 32 bytes at bytes;
// true when one may have it (find_macro_value tells).
inline bool long_name_may_be_defined(const unsigned char* bytes, std::size_t length) {
  return filter_has(filter_bit_of(name_hash(long_name_at(bytes, length))));
}

// Called for each definition as it is stored (value readable 16 bytes from
// its start, and kept while record_number is below next_record): a name of
// 1 to 32 bytes not yet defined enters its table, a longer one sets its
// filter bit. Record 1 begins the definitions of a new source, which forget
// those of the one before; a record other than the one after
// name_tables_through leaves the tables out of date (name_tables_through
// becomes -1).
void add_table_name(int record_number, std::string_view name, const char* value, std::size_t value_length);
// Forgets every name added.
void forget_table_names();

// The tables as they stand, to be put back later (store_copy.h): the
// entries' values point into the store's copies, which are put back with
// them.
struct name_tables_copy {
  std::array<std::uint16_t, name_table<short_name>::slots> short_slots{};
  std::vector<name_entry<short_name>> short_entries;  // entries 1 on
  std::array<std::uint16_t, name_table<long_name>::slots> long_slots{};
  std::vector<name_entry<long_name>> long_entries;
  std::array<std::uint64_t, name_filter_size / 64> filter{};
  int through = 0;
  bool longer_names = false;
};
void copy_name_tables(name_tables_copy& copy);
void restore_name_tables(const name_tables_copy& copy);
