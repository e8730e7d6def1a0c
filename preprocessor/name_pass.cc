// The pass over the names of code, and the token under way. While macros are
// defined, the scanner hands each stretch of code to pass_names, which looks
// at sixteen bytes at a time and marks in 16-bit masks (bit i for byte i)
// where names start and end and where the pass must stop: at a quote or a
// backslash, at a '$' after an LF, at a '*' after a '/'. Each name that ends
// before the stop, or at it, is ended at its delimiter: looked up when the
// name filter lets it through, and replaced when a macro names it.
//
// One block worked through. The bytes are "lo = x1*b; /* c " (a blank shown
// as _), the name "hel" came just before them, so a name is under way, and
// the previous character is 'l'. Bit i of each mask stands under byte i:
//
//   bytes        l o _ = _ x 1 * b ; _ / * _ c _
//   names        1 1 0 0 0 1 1 0 1 0 0 0 0 0 1 0   identifier bytes
//   after_name   1 1 1 0 0 0 1 1 0 1 0 0 0 0 0 1   names moved up one; bit 0: a name is under way
//   name_starts  0 0 0 0 0 1 0 0 1 0 0 0 0 0 1 0   names and not after_name
//   name_ends    0 0 1 0 0 0 0 1 0 1 0 0 0 0 0 1   after_name and not names
//   after_slash  0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0   the '/' mask moved up one; bit 0: previous is '/'
//   stops        0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0   the '*' mask and after_slash (no quote, backslash, '$')
//
// The first stop is byte 12, the '*' that opens a comment; the '*' at 7 is
// after no '/' and is a plain delimiter. The ends up to the stop are taken
// in order: at 2 no start comes before, so it ends the name under way,
// "hello" (its start is kept in scanner::token); at 7 the last start before
// it is 5, so "x1" ends; at 9, "b" from 8. The end at 15 lies past the stop,
// inside the comment, and is never looked at: pass_names returns byte 12.
// Had nothing stopped the block, its byte 15 (a blank) would leave no name
// under way, and token.start would move to the first byte of the next.
//
// The token under way lives in one place, scanner::token: where it starts
// in the buffer, and its bytes from earlier buffers. A refill cuts it:
// carry_token keeps what the buffer held of it in token_buffer, so it can
// still be looked up whole when it ends, or, once it is longer than any
// defined name can be, writes it as it stands (spilled). Bytes that are not
// replaced stay in the input buffer and are written later in one run.
#include "preprocessor/name_pass.h"

#include <bit>
#include <cstring>

#include "preprocessor/byte_search.h"
#include "preprocessor/macro_lookup.h"

namespace {

// What one block of sixteen bytes holds, bit i for byte i.
struct block_marks {
  unsigned names;        // identifier bytes
  unsigned name_starts;  // identifier bytes after a delimiter: a name starts
  unsigned name_ends;    // delimiters after an identifier byte: a name ends
  unsigned stops;        // quotes, backslashes, a '$' after an LF, a '*' after a '/'
};

// Marks the block; in_name says whether a name runs up to its first byte,
// previous is the byte before it.
inline block_marks mark_block(byte_block block, bool in_name, int previous) {
  const unsigned names = mask_of(identifier_bytes_in(block));
  const unsigned after_name = ((names << 1) | (in_name ? 1u : 0u)) & 0xffffu;
  const unsigned after_line_feed = (mask_of(block == '\n') << 1) | (previous == '\n' ? 1u : 0u);
  const unsigned after_slash = (mask_of(block == '/') << 1) | (previous == '/' ? 1u : 0u);
  const unsigned stops = mask_of(static_cast<byte_block>((block == '"') | (block == '\'') | (block == '\\'))) |
                         (mask_of(block == '$') & after_line_feed) | (mask_of(block == '*') & after_slash);
  return {names, names & ~after_name, ~names & after_name, stops};
}

// The number of the highest bit set in mask, which is not 0.
inline int last_bit(unsigned mask) { return 31 - std::countl_zero(mask); }

// Writes the bytes up to the name that starts at start, then value in its
// place; the name's delimiter at p stays with the bytes still to be written.
void replace_name(scanner& s, unsigned char* start, unsigned char* p, const macro_value& value) {
  write_up_to(s, start);
  const int written = !value.holds_line_feed && value.length <= stream_buffer_slack
                          ? dos_stream_write_short(output_stream, value.bytes, value.length)
                          : dos_stream_write(output_stream, value.bytes, value.length);
  if (written < 0) report_write_failure();
  s.copy_from = p;
}

// Ends the token under way that began in an earlier buffer at its
// delimiter at p: its bytes there are in token_buffer (or were written when
// it outgrew it), the rest runs from token.start to p.
void end_carried_token(scanner& s, unsigned char* p) {
  code_token& token = s.token;
  if (token.spilled) {
    token.spilled = false;
    return;
  }
  const auto here = static_cast<std::size_t>(p - token.start);
  const std::size_t length = token.carried + here;
  macro_value value;
  if (length < staging_size) {
    std::memcpy(token_buffer + token.carried, token.start, here);
    if (may_be_defined(token_buffer, length)) value = find_macro_value(token_buffer, length);
  }
  if (value.bytes != nullptr) {
    replace_name(s, token.start, p, value);
  } else {
    // Still unwritten, and they come before the rest of the token.
    write_output(token_buffer, token.carried);
  }
  token.carried = 0;
}

// Ends the token under way at its delimiter at p: a name of 1 to 255 bytes
// that a macro names gives way to its value. Most names are let go by the
// name filter of the lookup.
inline void end_name(scanner& s, unsigned char* p) {
  if (s.token.began_earlier()) {
    end_carried_token(s, p);
    return;
  }
  unsigned char* const start = s.token.start;
  const auto length = static_cast<std::size_t>(p - start);
  if (length < staging_size && may_be_defined(start, length)) {
    const macro_value value = find_macro_value(start, length);
    if (value.bytes != nullptr) replace_name(s, start, p, value);
  }
}

}  // namespace

unsigned char* pass_names(scanner& s, unsigned char* p, unsigned char* const end, int previous) {
  code_token& token = s.token;
  bool in_name = p != token.start || token.began_earlier();
  while (end - p >= 16) {
    const block_marks marks = mark_block(load_block(p), in_name, previous);
    const int stop = marks.stops != 0 ? std::countr_zero(marks.stops) : 16;
    // The stop byte itself ends the name before it.
    const unsigned up_to_stop = stop == 16 ? 0xffffu : (2u << stop) - 1;
    for (unsigned ends = marks.name_ends & up_to_stop; ends != 0; ends &= ends - 1) {
      const int at = std::countr_zero(ends);
      // The name ending here started at the last start before it, or earlier.
      const unsigned starts_before = marks.name_starts & ((1u << at) - 1);
      if (starts_before != 0) token.start = p + last_bit(starts_before);
      end_name(s, p + at);
    }
    if (stop < 16) return p + stop;
    in_name = (marks.names >> 15) != 0;
    if (in_name && marks.name_starts != 0) token.start = p + last_bit(marks.name_starts);
    previous = p[15];
    p += 16;
    if (!in_name) token.start = p;
  }
  // The last few bytes.
  while (p < end) {
    p = skip_identifier_bytes(p, end);
    if (p == end) return p;
    if (p != token.start || token.began_earlier()) end_name(s, p);
    p = find_identifier_or<'"', '\'', '\\', '$', '*'>(p, end);
    token.start = p;
    if (p == end || !is_identifier_byte(*p)) return p;
  }
  return p;
}

void carry_token(scanner& s, unsigned char* const end) {
  code_token& token = s.token;
  write_up_to(s, token.start);
  const auto here = static_cast<std::size_t>(end - token.start);
  if (!token.spilled && token.carried + here < staging_size) {
    std::memcpy(token_buffer + token.carried, token.start, here);
    token.carried += here;
    s.copy_from = end;  // written when the token ends, unless replaced
  } else {
    if (!token.spilled) write_output(token_buffer, token.carried);
    token.carried = 0;
    token.spilled = true;
  }
}

void finish_token(const scanner& s) {
  const code_token& token = s.token;
  if (token.carried == 0 || token.spilled) return;
  const macro_value value = find_macro_value(token_buffer, token.carried);
  if (value.bytes != nullptr) {
    write_output(value.bytes, value.length);
  } else {
    write_output(token_buffer, token.carried);
  }
}
