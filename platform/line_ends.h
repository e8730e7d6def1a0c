// The one LF to CR LF translator of text streams.
//
// It copies a block of sixteen bytes at a time and finds the LFs in it by a
// block test: a block without LF goes out as it is; in a block with one,
// the bytes before the first LF stay, the LF goes out as CR LF, and the next
// block starts right after that LF. The block is always copied whole, so the
// translator reads and writes a little past the bytes it puts; its callers
// give it bytes and room that allow for that (a stream buffer's slack).
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/byte_block.h"

inline constexpr std::size_t line_end_block_size = sizeof(byte_block);

// Copies size bytes from in to out, each LF as CR LF, and returns the end of
// what it put (out + size + the number of LFs). It may read up to
// line_end_block_size bytes past in + size, and write up to
// line_end_block_size bytes past the end it returns: out must have room for
// 2 * size + line_end_block_size bytes. The bytes past in + size never reach
// the output, whatever they hold.
inline unsigned char* translate_line_ends(unsigned char* out, const unsigned char* in, std::size_t size) {
  const unsigned char* const end = in + size;
  while (in < end) {
    const auto left = static_cast<std::size_t>(end - in);
    const byte_block block = load_block(in);
    unsigned line_feeds = mask_of(static_cast<byte_block>(block == '\n'));
    if (left < line_end_block_size) line_feeds &= (1u << left) - 1;  // LFs past the end are not put
    std::memcpy(out, &block, line_end_block_size);
    if (line_feeds == 0) {
      const std::size_t step = left < line_end_block_size ? left : line_end_block_size;
      in += step;
      out += step;
      continue;
    }
    const int before = std::countr_zero(line_feeds);
    out[before] = '\r';
    out[before + 1] = '\n';
    in += before + 1;
    out += before + 2;
  }
  return out;
}
