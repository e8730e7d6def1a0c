// The markers of code. Each block of the window is tested whole: a byte is
// an identifier byte when, folded to lower case, it is a letter, or when it
// is a digit or '_'; it stops the pass when it is a quote or a backslash, or
// a '$' whose byte before is an LF, or a '*' whose byte before is a '/'.
// The bytes before the bytes of a block are the block moved up by one, the
// last byte of the block before (or the window's previous byte) coming in
// at the bottom; only that first one is not in the window. The hits of each
// test come out as one bit per byte.
//
// Two markers give the same marks: one of four blocks of sixteen bytes, in
// the compiler's vector types (SSE2 on every x86-64, plain words where
// there is no vector unit), which compares each byte with each byte that
// matters; and one of two blocks of 32 bytes with AVX2, which looks the
// kinds of all 32 bytes up in tables at once, compiled for that instruction
// set alone and used only when the processor says it has it.
#include "preprocessor/code_marks.h"

#include <array>
#include <initializer_list>

#include "platform/byte_block.h"
#include "platform/processor.h"

#if defined(ZPP_CAN_BUILD_AVX2)
#include <immintrin.h>
#endif

namespace {

// The marks of one block of sixteen bytes, bit i for byte i; before holds
// the byte before each byte.
inline code_marks mark_block(byte_block block, byte_block before) {
  const byte_block folded = block | 0x20;  // 'A'-'Z' onto 'a'-'z', nothing else onto them
  const byte_block names = static_cast<byte_block>(static_cast<byte_block>(folded - 'a') < 26) |
                           static_cast<byte_block>(static_cast<byte_block>(block - '0') < 10) |
                           static_cast<byte_block>(block == '_');
  const byte_block stops = static_cast<byte_block>(
      (block == '"') | (block == '\'') | (block == '\\') | ((block == '$') & (before == '\n')) |
      ((block == '*') & (before == '/')));
  return {mask_of(names), mask_of(stops)};
}

std::size_t mark_in_blocks(const unsigned char* bytes, std::size_t count, int previous, code_marks* marks) {
  byte_block last_before{};
  last_before[15] = static_cast<unsigned char>(previous);
  for (std::size_t window = 0; window < count; ++window, bytes += code_window_size) {
    code_marks& window_marks = marks[window];
    window_marks = {0, 0};
    for (std::size_t at = 0; at < code_window_size; at += sizeof(byte_block)) {
      const byte_block block = load_block(bytes + at);
      // The block moved up by one byte, the last byte before it at the
      // bottom (only the first byte of all lies outside the window).
      const byte_block before = window == 0 && at == 0
                                    ? __builtin_shufflevector(last_before, block, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                                              24, 25, 26, 27, 28, 29, 30)
                                    : load_block(bytes + at - 1);
      const code_marks block_marks = mark_block(block, before);
      window_marks.names |= std::uint64_t{block_marks.names} << at;
      window_marks.stops |= std::uint64_t{block_marks.stops} << at;
    }
    if (window_marks.stops != 0) return window + 1;
  }
  return count;
}

#if defined(ZPP_CAN_BUILD_AVX2)
// The AVX2 marker tells the kinds of a byte by two table lookups, one by its
// low four bits and one by its high four bits: their AND has a bit set for
// each kind the byte is of. Identifier bytes take four bits (digits; 'A'-'O'
// and 'a'-'o'; 'P'-'Z' and 'p'-'z'; '_'), quotes and the backslash two, '$'
// and '*' one each; the bytes before them are looked up in a second pair of
// tables that give an LF the bit of '$' and a '/' the bit of '*'.
struct nibble_tables {
  std::array<unsigned char, 16> low{};
  std::array<unsigned char, 16> high{};
  // Sets bit for the bytes with a high half in highs and a low half in lows.
  constexpr void add(unsigned char bit, std::initializer_list<int> highs, int low_from, int low_to) {
    for (int h : highs) high[static_cast<std::size_t>(h)] |= bit;
    for (int l = low_from; l <= low_to; ++l) low[static_cast<std::size_t>(l)] |= bit;
  }
  constexpr unsigned char kinds_of(int byte) const {
    return low[static_cast<std::size_t>(byte & 15)] & high[static_cast<std::size_t>(byte >> 4)];
  }
};
constexpr unsigned char identifier_kinds = 0x0f, quote_kinds = 0x30, dollar_kind = 0x40, star_kind = 0x80;

constexpr nibble_tables byte_kinds = [] {
  nibble_tables t;
  t.add(0x01, {3}, 0, 9);     // '0'-'9'
  t.add(0x02, {4, 6}, 1, 15);  // 'A'-'O', 'a'-'o'
  t.add(0x04, {5, 7}, 0, 10);  // 'P'-'Z', 'p'-'z'
  t.add(0x08, {5}, 15, 15);    // '_'
  t.add(0x10, {2}, 2, 2);      // '"'
  t.add(0x10, {2}, 7, 7);      // '\''
  t.add(0x20, {5}, 12, 12);    // '\\'
  t.add(dollar_kind, {2}, 4, 4);
  t.add(star_kind, {2}, 10, 10);
  return t;
}();
constexpr nibble_tables before_kinds = [] {
  nibble_tables t;
  t.add(dollar_kind, {0}, 10, 10);  // an LF before a '$'
  t.add(star_kind, {2}, 15, 15);    // a '/' before a '*'
  return t;
}();

// Every byte gets the kinds the rule gives it, and no other.
constexpr bool tables_follow_the_rule() {
  for (int c = 0; c < 256; ++c) {
    const bool identifier = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const unsigned char kinds = byte_kinds.kinds_of(c);
    if (((kinds & identifier_kinds) != 0) != identifier) return false;
    if (((kinds & quote_kinds) != 0) != (c == '"' || c == '\'' || c == '\\')) return false;
    if (((kinds & dollar_kind) != 0) != (c == '$') || ((kinds & star_kind) != 0) != (c == '*')) return false;
    const unsigned char before = before_kinds.kinds_of(c);
    if (before != ((c == '\n' ? dollar_kind : 0) | (c == '/' ? star_kind : 0))) return false;
  }
  return true;
}
static_assert(tables_follow_the_rule());

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_wide(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i table_of(const std::array<unsigned char, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The kinds of each byte of block by the tables low and high.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i kinds_in(__m256i block, __m256i low, __m256i high) {
  const __m256i halves = _mm256_set1_epi8(0x0f);
  const __m256i low_halves = _mm256_and_si256(block, halves);
  const __m256i high_halves = _mm256_and_si256(_mm256_srli_epi16(block, 4), halves);
  return _mm256_and_si256(_mm256_shuffle_epi8(low, low_halves), _mm256_shuffle_epi8(high, high_halves));
}

// Bit i for each byte i of block that has a bit of kinds.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t mask_of_kinds(__m256i kinds) {
  // Any bit set carries the byte's top bit: 0x7f more, without wrapping.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(kinds, _mm256_set1_epi8(0x7f))));
}

[[gnu::target("avx2")]] std::size_t mark_avx2(const unsigned char* bytes, std::size_t count, int previous,
                                             code_marks* marks) {
  const __m256i low = table_of(byte_kinds.low);
  const __m256i high = table_of(byte_kinds.high);
  const __m256i low_before = table_of(before_kinds.low);
  const __m256i high_before = table_of(before_kinds.high);
  const __m256i identifier_bits = _mm256_set1_epi8(identifier_kinds);
  const __m256i quote_bits = _mm256_set1_epi8(quote_kinds);
  __m256i before = _mm256_set1_epi8(static_cast<char>(previous));  // for the first block only
  for (std::size_t window = 0; window < count; ++window, bytes += code_window_size) {
    code_marks& window_marks = marks[window];
    window_marks = {0, 0};
    for (std::size_t at = 0; at < code_window_size; at += 32) {
      const __m256i block = load_wide(bytes + at);
      if (window == 0 && at == 0) {
        // Lane by lane: the low lane after previous, the high lane after the low.
        before = _mm256_alignr_epi8(block, _mm256_permute2x128_si256(before, block, 0x21), 15);
      } else {
        before = load_wide(bytes + at - 1);
      }
      const __m256i kinds = kinds_in(block, low, high);
      // A quote or backslash stops by itself, a '$' or '*' with its byte before.
      const __m256i stop_kinds = _mm256_or_si256(kinds_in(before, low_before, high_before), quote_bits);
      const std::uint32_t names_mask = mask_of_kinds(_mm256_and_si256(kinds, identifier_bits));
      const std::uint32_t stops_mask = mask_of_kinds(_mm256_and_si256(kinds, stop_kinds));
      window_marks.names |= std::uint64_t{names_mask} << at;
      window_marks.stops |= std::uint64_t{stops_mask} << at;
    }
    if (window_marks.stops != 0) return window + 1;
  }
  return count;
}
#endif

code_marker marker_in_use = nullptr;

}  // namespace

code_marker chosen_code_marker() {
  if (marker_in_use == nullptr) choose_wide_code_marker(true);
  return marker_in_use;
}

bool choose_wide_code_marker(bool wide) {
  marker_in_use = mark_in_blocks;
#if defined(ZPP_CAN_BUILD_AVX2)
  if (wide && processor_has_avx2()) marker_in_use = mark_avx2;
#else
  (void)wide;
#endif
  return marker_in_use != mark_in_blocks;
}
