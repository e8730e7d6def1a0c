// The one LF to CR LF translator of text streams.
//
// It copies a block of sixteen bytes at a time and finds the LFs in it by a
// block test: a block without LF goes out as it is. In a block with LFs,
// each LF in turn becomes a CR where it stands, and the block from that LF
// on is put again one byte further, so every LF of the block costs one
// more copy and the next block starts right after this one. Blocks are
// always copied whole, so the translator reads and writes a little past the
// bytes it puts; its callers give it bytes and room that allow for that (a
// stream buffer's slack).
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
    // shifted is where the block's bytes after the LFs so far stand: one
    // byte on for each of them.
    unsigned char* shifted = out;
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int at = std::countr_zero(line_feeds);
      shifted[at] = '\r';
      ++shifted;
      std::memcpy(shifted + at, in + at, line_end_block_size);  // the LF and what follows it
    }
    const std::size_t step = left < line_end_block_size ? left : line_end_block_size;
    in += step;
    out = shifted + step;
  }
  return out;
}
