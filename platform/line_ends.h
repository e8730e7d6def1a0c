// The sixteen-byte LF to CR LF translator of text streams.
//
// It copies a block of sixteen bytes at a time and finds the LFs in it by a
// block test. The first LF of a block (or the byte after the block, when it
// has none) becomes a CR where it stands, and the block from there on is
// put again one byte further; so a block with one LF, or none, takes the
// same steps without a branch on which it is, and each further LF of the
// block (a block seldom has two) costs one more such copy. The next block
// starts right after this one. Blocks are always copied whole, so the
// translator reads and writes a little past the bytes it puts; its callers
// give it bytes and room that allow for that (a stream buffer's slack).
// Streams call translate_text_lines, which takes the same steps in blocks
// of 32 bytes on a processor with AVX2 (platform/line_ends.cc) and uses
// this one elsewhere and for the last bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/byte_block.h"

inline constexpr std::size_t line_end_block_size = sizeof(byte_block);

// Copies size bytes from in to out, each LF as CR LF, and returns the end of
// what it put (out + size + the number of LFs). It may read up to
// line_end_block_size bytes past in + size, and write past the end it
// returns up to out + 2 * size + line_end_block_size: out must have room
// for that many bytes. The bytes past in + size never reach the output,
// whatever they hold.
inline unsigned char* translate_line_ends(unsigned char* out, const unsigned char* in, std::size_t size) {
  // Whole blocks. The block after one may be read: it lies within the
  // bytes, or within the reach past them.
  for (std::size_t blocks = size / line_end_block_size; blocks != 0; --blocks) {
    const byte_block block = load_block(in);
    unsigned line_feeds = mask_of(static_cast<byte_block>(block == '\n'));
    std::memcpy(out, &block, line_end_block_size);
    const auto first = static_cast<unsigned>(std::countr_zero(line_feeds | (1u << line_end_block_size)));
    out[first] = '\r';
    std::memcpy(out + first + 1, in + first, line_end_block_size);  // the LF and what follows it
    // shifted is where the block's bytes after the LFs so far stand: one
    // byte on for each of them.
    unsigned char* shifted = out + (line_feeds != 0 ? 1 : 0);
    for (line_feeds &= line_feeds - 1; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const auto at = static_cast<unsigned>(std::countr_zero(line_feeds));
      shifted[at] = '\r';
      ++shifted;
      std::memcpy(shifted + at, in + at, line_end_block_size);
    }
    in += line_end_block_size;
    out = shifted + line_end_block_size;
  }
  // The last few bytes, as one block whose LFs past the end are not put.
  if (const std::size_t left = size % line_end_block_size; left != 0) {
    const byte_block block = load_block(in);
    unsigned line_feeds = mask_of(static_cast<byte_block>(block == '\n')) & ((1u << left) - 1);
    std::memcpy(out, &block, line_end_block_size);
    unsigned char* shifted = out;
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int at = std::countr_zero(line_feeds);
      shifted[at] = '\r';
      ++shifted;
      std::memcpy(shifted + at, in + at, line_end_block_size);
    }
    out = shifted + left;
  }
  return out;
}

// Translates as translate_line_ends does, within the same reach, with the
// translator for this processor: blocks of 32 bytes with AVX2 when it has
// it, else translate_line_ends itself.
unsigned char* translate_text_lines(unsigned char* out, const unsigned char* in, std::size_t size);
// For tests: makes translate_line_ends the translator in use (wide false),
// or the AVX2 one if the processor has it; returns whether the one in use
// is the AVX2 one.
bool choose_wide_line_ends(bool wide);
