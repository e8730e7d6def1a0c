// Finding the first of a few byte values in a span, sixteen bytes at a time
// with the compiler's vector types (one compare per value and block).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The first byte in [p, end) equal to one of the wanted values, or end.
template <unsigned char... wanted>
inline unsigned char* find_first_of(unsigned char* p, unsigned char* const end) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a block is its lowest");
  using byte_block = unsigned char __attribute__((vector_size(16)));
  while (end - p >= 16) {
    byte_block block;
    std::memcpy(&block, p, sizeof block);
    const auto hits = ((block == wanted) | ...);  // 0xff in each byte that matches
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if (halves[0] != 0) return p + std::countr_zero(halves[0]) / 8;
    if (halves[1] != 0) return p + 8 + std::countr_zero(halves[1]) / 8;
    p += 16;
  }
  while (p < end && ((*p != wanted) && ...)) ++p;
  return p;
}
