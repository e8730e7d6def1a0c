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
// there is no vector unit), and one of two blocks of 32 bytes with AVX2,
// compiled for that instruction set alone and used only when the processor
// says it has it.
#include "preprocessor/code_marks.h"

#include "platform/byte_block.h"
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZPP_AVX2_MARKER 1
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

#if defined(ZPP_AVX2_MARKER)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_wide(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i equal_to(__m256i block, char c) {
  return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(c));
}

// Whether each byte less low lies in [0, count), as a signed test.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i in_range(__m256i block, char low, char count) {
  const __m256i moved = _mm256_add_epi8(block, _mm256_set1_epi8(static_cast<char>(-128 - low)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)), moved);
}

[[gnu::target("avx2")]] std::size_t mark_avx2(const unsigned char* bytes, std::size_t count, int previous,
                                             code_marks* marks) {
  const __m256i lower_case = _mm256_set1_epi8(0x20);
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
      const __m256i folded = _mm256_or_si256(block, lower_case);
      const __m256i names =
          _mm256_or_si256(_mm256_or_si256(in_range(folded, 'a', 26), in_range(block, '0', 10)), equal_to(block, '_'));
      const __m256i quotes =
          _mm256_or_si256(_mm256_or_si256(equal_to(block, '"'), equal_to(block, '\'')), equal_to(block, '\\'));
      const __m256i openers = _mm256_or_si256(_mm256_and_si256(equal_to(block, '$'), equal_to(before, '\n')),
                                              _mm256_and_si256(equal_to(block, '*'), equal_to(before, '/')));
      const auto names_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(names));
      const auto stops_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(quotes, openers)));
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
#if defined(ZPP_AVX2_MARKER)
  if (wide && processor_has_avx2()) marker_in_use = mark_avx2;
#else
  (void)wide;
#endif
  return marker_in_use != mark_in_blocks;
}
