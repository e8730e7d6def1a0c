// Sixteen bytes at a time: the compiler's vector type for a block of bytes
// and the mask of a block test's result, shared by the streams' text
// translation and the scanner's searches. A block test gives 0xff in each
// byte of the kind and 0 elsewhere; byte i of a block is the i-th byte in
// memory, which the masks' bit order relies on (little-endian machines).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ZPP_PORTABLE_BYTE_BLOCKS)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the first byte of a block is its lowest");

using byte_block = unsigned char __attribute__((vector_size(16)));

// The sixteen bytes from bytes, which need not be aligned.
inline byte_block load_block(const unsigned char* bytes) {
  byte_block block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

// Bit i set for each byte i of a block test's result, with plain integer
// arithmetic: what a processor without SSE2 runs, and what a build with
// ZPP_PORTABLE_BYTE_BLOCKS runs everywhere (the tests run it either way).
inline unsigned portable_mask_of(byte_block hits) {
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  // Gathers the top bit of each byte of a word into its top byte.
  constexpr std::uint64_t top_bits = 0x8080808080808080u;
  constexpr std::uint64_t gather = 0x0002040810204081u;
  return static_cast<unsigned>(((halves[0] & top_bits) * gather) >> 56) |
         static_cast<unsigned>(((halves[1] & top_bits) * gather) >> 56) << 8;
}

// Bit i set for each byte i of a block test's result.
inline unsigned mask_of(byte_block hits) {
#if defined(__SSE2__) && !defined(ZPP_PORTABLE_BYTE_BLOCKS)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(hits)));
#else
  return portable_mask_of(hits);
#endif
}
