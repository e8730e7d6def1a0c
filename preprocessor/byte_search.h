// Finding the first byte of a kind in a span, sixteen bytes at a time with
// the compiler's vector types; a block test gives 0xff in each byte of the
// kind and 0 elsewhere, and a byte test says the same of one byte (used for
// the last bytes of a span).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_block.h"

// The first byte in [p, end) that the tests accept, or end.
template <typename Block_test, typename Byte_test>
inline unsigned char* find_first(unsigned char* p, unsigned char* const end, Block_test block_test,
                                 Byte_test byte_test) {
  while (end - p >= 16) {
    const unsigned hits = mask_of(block_test(load_block(p)));
    if (hits != 0) return p + std::countr_zero(hits);
    p += 16;
  }
  while (p < end && !byte_test(*p)) ++p;
  return p;
}

// Letters, digits and '_'.
inline byte_block identifier_bytes_in(byte_block block) {
  const byte_block folded = block | 0x20;  // 'A'-'Z' onto 'a'-'z', nothing else onto them
  return static_cast<byte_block>(static_cast<byte_block>(folded - 'a') < 26) |
         static_cast<byte_block>(static_cast<byte_block>(block - '0') < 10) | static_cast<byte_block>(block == '_');
}


inline bool is_identifier_byte(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 || c == '_';
}

// The first byte in [p, end) equal to one of the wanted values, or end.
template <unsigned char... wanted>
inline unsigned char* find_first_of(unsigned char* p, unsigned char* const end) {
  return find_first(
      p, end, [](byte_block block) { return static_cast<byte_block>(((block == wanted) | ...)); },
      [](unsigned char c) { return ((c == wanted) || ...); });
}

// The first byte in [p, end) equal to none of the wanted values, or end.
template <unsigned char... wanted>
inline unsigned char* find_first_not_of(unsigned char* p, unsigned char* const end) {
  return find_first(
      p, end, [](byte_block block) { return static_cast<byte_block>(~((block == wanted) | ...)); },
      [](unsigned char c) { return ((c != wanted) && ...); });
}

// The first byte in [p, end) that is no letter, digit or '_', or end.
inline unsigned char* skip_identifier_bytes(unsigned char* p, unsigned char* const end) {
  return find_first(
      p, end, [](byte_block block) { return static_cast<byte_block>(~identifier_bytes_in(block)); },
      [](unsigned char c) { return !is_identifier_byte(c); });
}

// The first byte in [p, end) that is a letter, digit or '_' or equal to one
// of the wanted values, or end.
template <unsigned char... wanted>
inline unsigned char* find_identifier_or(unsigned char* p, unsigned char* const end) {
  return find_first(
      p, end,
      [](byte_block block) { return static_cast<byte_block>(identifier_bytes_in(block) | ((block == wanted) | ...)); },
      [](unsigned char c) { return is_identifier_byte(c) || ((c == wanted) || ...); });
}

// The first byte in [p, end) that is a backslash, or a '*' that the next
// byte, also before end, makes a "*/"; or end.
inline unsigned char* find_backslash_or_comment_end(unsigned char* p, unsigned char* const end) {
  // Each block is tested with the block one byte on, so its last byte needs
  // one more byte before end.
  while (end - p > 16) {
    const byte_block block = load_block(p);
    const byte_block next = load_block(p + 1);
    const unsigned hits = mask_of(static_cast<byte_block>((block == '\\') | ((block == '*') & (next == '/'))));
    if (hits != 0) return p + std::countr_zero(hits);
    p += 16;
  }
  for (; p < end; ++p) {
    if (*p == '\\' || (*p == '*' && p + 1 < end && p[1] == '/')) return p;
  }
  return p;
}
