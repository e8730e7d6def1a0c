// The source scanner. Its rules are those of a byte-at-a-time state
// machine: the previous character, whether the scan is inside a
// double-quoted literal, a single-quoted literal or a comment, and whether a
// '$' in the first column has begun a directive keyword. Bytes collect in a
// token until a delimiter (any byte but a letter, a digit or '_') ends it;
// a finished token of code is looked up and written as its macro's value
// plus the delimiter, or unchanged. A quote flips its literal only when the
// byte after it arrives, so an opening quote ends the token before it
// outside the literal and a closing quote ends the last token inside it. A
// backslash makes the next byte part of a new token without touching any
// state: that byte never becomes the previous character.
//
// The scan applies those rules to the stream's buffer a span at a time.
// Output is the input with a few spans replaced, so the scanner writes the
// unchanged bytes straight from the input buffer in large runs (copy_from
// marks the first byte not yet written) and only breaks a run for a
// replaced name or a directive. The three states are mutually exclusive
// (none can begin while another holds), so the scan is always in one region:
// code, a literal or a comment. Inside a literal only its quote and a
// backslash change anything, inside a comment only "*/" and a backslash, so
// those regions are skipped to the next such byte, sixteen bytes at a
// time. In code, tokens matter only while macros are defined: then masks of
// sixteen bytes give where names start and end, and a name that ends is
// looked up when the lookup's name filter lets it through; with no macros
// the scan only stops at the bytes that may open a literal, a comment, an
// escape or a directive.
//
// A token cut by a buffer refill is kept in token_buffer until it ends. A
// token that outgrows token_buffer is longer than any name a definition can
// hold, so it can never match: it is written as it stands. At end of stream
// the pending token (which has no delimiter) is written too, replaced when
// it names a macro. Directives are read byte by byte through the stream.
#include "preprocessor/scanner.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "preprocessor/byte_search.h"
#include "preprocessor/directives.h"
#include "preprocessor/driver.h"
#include "preprocessor/macro_lookup.h"
#include "preprocessor/run_state.h"

namespace {

enum class region : unsigned char { code, string_literal, character_literal, comment };

// The token of code under way, tracked while macros are defined. Its bytes
// in the buffer run from start to the byte being looked at; when it began
// in an earlier buffer, its bytes from there are in token_buffer (carried)
// or, once it outgrew token_buffer, already written (spilled).
struct code_token {
  unsigned char* start;      // its first byte in the buffer (the buffer's start if it began earlier)
  std::size_t carried = 0;   // its bytes from earlier buffers, held in token_buffer
  bool spilled = false;      // it outgrew token_buffer and what came of it is written
  bool began_earlier() const { return carried > 0 || spilled; }
};

// The state of one activation of scan_stream.
struct scanner {
  dos_stream* stream;
  const char* stream_name;
  region where = region::code;
  int previous = '\n';          // the previous character, for the first byte a scan call looks at
  bool escape_pending = false;  // a backslash was the last byte: the next one is taken as it is
  bool star_pending = false;    // in a comment, the last byte was a '*' that a '/' would close
  bool at_directive = false;    // a '$' in the first column was just read
  bool macros_defined = false;  // tokens are looked up (and so tracked) only when a definition exists
  unsigned char* copy_from;     // the first byte of the buffer not yet written
  code_token token;             // the token of code under way
};

void write_output(const void* bytes, std::size_t size) {
  if (size > 0 && dos_stream_write(output_stream, bytes, size) < 0) report_write_failure();
}

// Writes the bytes of the input buffer from copy_from to to.
void write_up_to(scanner& s, unsigned char* to) {
  const auto size = static_cast<std::size_t>(to - s.copy_from);
  if (size > 0 && dos_stream_write_span(output_stream, s.copy_from, size) < 0) report_write_failure();
  s.copy_from = to;
}

// The scan goes on in code at p with the token empty.
void begin_code(scanner& s, unsigned char* p, int previous) {
  s.where = region::code;
  s.previous = previous;
  s.token.start = p;
}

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

// Passes names and the delimiters after them from p, ending (and looking
// up) each name at its delimiter, up to the next byte that opens a literal
// or a comment, begins an escape or a directive (the name before it ended
// too) or to end (a name may then be under way). previous is the character
// before p; s.token is the name under way.
unsigned char* pass_names(scanner& s, unsigned char* p, unsigned char* const end, int previous) {
  code_token& token = s.token;
  // Sixteen bytes at a time: a mask of name bytes gives where names start
  // and end, and masks of quotes, backslashes, a '$' after an LF and a '*'
  // after a '/' where the block must stop.
  bool in_name = p != token.start || token.began_earlier();
  while (end - p >= 16) {
    const byte_block block = load_block(p);
    const unsigned names = mask_of(identifier_bytes_in(block));
    const unsigned after_name = ((names << 1) | (in_name ? 1u : 0u)) & 0xffffu;
    const unsigned after_line_feed = (mask_of(block == '\n') << 1) | (previous == '\n' ? 1u : 0u);
    const unsigned after_slash = (mask_of(block == '/') << 1) | (previous == '/' ? 1u : 0u);
    const unsigned stops = mask_of(static_cast<byte_block>((block == '"') | (block == '\'') | (block == '\\'))) |
                           (mask_of(block == '$') & after_line_feed) | (mask_of(block == '*') & after_slash);
    const unsigned name_starts = names & ~after_name;
    const unsigned name_ends = ~names & after_name;
    const int stop = stops != 0 ? std::countr_zero(stops) : 16;
    const unsigned up_to_stop = stop == 16 ? 0xffffu : (2u << stop) - 1;
    for (unsigned ends = name_ends & up_to_stop; ends != 0; ends &= ends - 1) {
      const int at = std::countr_zero(ends);
      // The name ending here started at the last start before it, or earlier.
      const unsigned starts_before = name_starts & ((1u << at) - 1);
      if (starts_before != 0) token.start = p + (31 - std::countl_zero(starts_before));
      end_name(s, p + at);
    }
    if (stop < 16) return p + stop;
    in_name = (names >> 15) != 0;
    if (in_name && name_starts != 0) token.start = p + (31 - std::countl_zero(name_starts));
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

// Scans code from p to end. Returns where it stopped: at end, just after a
// byte that opened a literal or a comment or began an escape, or just after
// a '$' in the first column (s says which).
unsigned char* scan_code(scanner& s, unsigned char* p, unsigned char* const end) {
  unsigned char* const begin = p;
  // Every byte from begin on became the previous character in its turn.
  auto previous_of = [&](const unsigned char* at) { return at > begin ? at[-1] : s.previous; };
  const bool track_tokens = s.macros_defined;

  for (;;) {
    p = track_tokens ? pass_names(s, p, end, previous_of(p)) : find_first_of<'"', '\'', '\\', '$', '*'>(p, end);
    if (p == end) break;

    // A special byte; it has ended the token before it.
    const unsigned char c = *p;
    const int before = previous_of(p);
    s.token.start = ++p;
    if (c == '"') {
      s.where = region::string_literal;
    } else if (c == '\'') {
      s.where = region::character_literal;
    } else if (c == '\\') {
      s.escape_pending = true;
    } else if (c == '$' && before == '\n') {
      s.at_directive = true;
    } else if (c == '*' && before == '/') {
      s.where = region::comment;
      s.star_pending = true;  // "/*/" closes at once
    } else {
      continue;  // a '$' or '*' without a role here: a plain delimiter
    }
    break;
  }
  s.previous = previous_of(p);
  return p;
}

// Scans a literal closed by quote from p to end; returns where it stopped.
unsigned char* scan_literal(scanner& s, unsigned char* p, unsigned char* const end, unsigned char quote) {
  for (;;) {
    p = quote == '"' ? find_first_of<'"', '\\'>(p, end) : find_first_of<'\'', '\\'>(p, end);
    if (p == end) return p;
    if (*p == '\\') {
      if (p + 1 == end) {
        s.escape_pending = true;
        return end;
      }
      p += 2;  // the escaped byte changes nothing
      continue;
    }
    // The closing quote flips the literal when the next byte arrives, so
    // that byte is already code; the quote ended the literal's last token.
    begin_code(s, p + 1, quote);
    return p + 1;
  }
}

// Scans a comment from p to end; returns where it stopped.
unsigned char* scan_comment(scanner& s, unsigned char* p, unsigned char* const end) {
  for (;;) {
    if (s.star_pending) {
      if (p == end) return p;
      s.star_pending = false;
      if (*p == '/') {
        begin_code(s, p + 1, '/');
        return p + 1;
      }
    }
    p = find_first_of<'*', '\\'>(p, end);
    if (p == end) return p;
    if (*p == '\\') {
      if (p + 1 == end) {
        s.escape_pending = true;
        return end;
      }
      p += 2;  // an escaped byte neither closes nor becomes the previous character
      continue;
    }
    ++p;
    s.star_pending = true;
  }
}

// Takes the byte after a backslash: it starts a token in code and changes
// nothing else; the previous character becomes a blank.
void take_escaped_byte(scanner& s, unsigned char* p) {
  s.escape_pending = false;
  s.previous = ' ';
  if (s.where == region::code) s.token.start = p;
}

// Reads the keyword after a '$' in the first column (further '$' bytes are
// dropped) with its delimiter, and handles the directive; nothing of it is
// written. False at end of stream, where a pending keyword writes nothing.
bool run_directive(scanner& s) {
  s.at_directive = false;
  write_up_to(s, s.stream->next - 1);  // up to the '$'
  token_length = 0;
  int c;
  for (;;) {
    c = dos_getc(s.stream);
    if (c == end_of_stream) {
      if (dos_stream_failed(s.stream)) report_read_failure(s.stream_name);
      return false;
    }
    if (c == '$') continue;
    // A keyword is told by its first bytes, so a long one just stops growing.
    if (token_length < static_cast<int>(staging_size)) token_buffer[token_length++] = static_cast<unsigned char>(c);
    if (!is_identifier_byte(static_cast<unsigned char>(c))) break;
  }
  int previous = c;
  handle_directive(s.stream, s.stream_name, previous);
  token_length = 0;
  s.macros_defined = next_record > 1;
  s.copy_from = s.stream->next;
  begin_code(s, s.stream->next, previous);
  // The character left as previous acts on the next byte as any would.
  if (previous == '"') s.where = region::string_literal;
  if (previous == '\'') s.where = region::character_literal;
  if (previous == '\\') s.escape_pending = true;
  return true;
}

// Writes what is left of the buffer and fills it again. A token of code cut
// by the refill moves to token_buffer while it can still name a macro, and
// is written as it stands once it cannot. False at end of stream.
bool refill(scanner& s) {
  unsigned char* const end = s.stream->end;
  code_token& token = s.token;
  if (s.where == region::code && s.macros_defined && token.start < end) {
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
  write_up_to(s, end);
  if (dos_stream_fill(s.stream) == 0) {
    if (dos_stream_failed(s.stream)) report_read_failure(s.stream_name);
    return false;
  }
  s.copy_from = token.start = s.stream->next;
  return true;
}

// At end of stream: the pending token of code has no delimiter and is
// looked up whole; everything else is written already.
void finish(scanner& s) {
  const code_token& token = s.token;
  if (s.where != region::code || token.carried == 0 || token.spilled) return;
  const macro_value value = find_macro_value(token_buffer, token.carried);
  if (value.bytes != nullptr) {
    write_output(value.bytes, value.length);
  } else {
    write_output(token_buffer, token.carried);
  }
}

int next_byte(dos_stream* stream, const char* stream_name) {
  const int c = dos_getc(stream);
  if (c == end_of_stream && dos_stream_failed(stream)) report_read_failure(stream_name);
  return c;
}

}  // namespace

void scan_stream(dos_stream* stream, const char* stream_name) {
  token_length = 0;
  scanner s{.stream = stream,
            .stream_name = stream_name,
            .macros_defined = next_record > 1,
            .copy_from = stream->next,
            .token = {.start = stream->next}};
  for (;;) {
    unsigned char* p = stream->next;
    unsigned char* const end = stream->end;
    if (p == end) {
      if (!refill(s)) break;
      continue;
    }
    if (s.escape_pending) {
      take_escaped_byte(s, p);
      stream->next = p + 1;
      continue;
    }
    switch (s.where) {
      case region::code: p = scan_code(s, p, end); break;
      case region::string_literal: p = scan_literal(s, p, end, '"'); break;
      case region::character_literal: p = scan_literal(s, p, end, '\''); break;
      case region::comment: p = scan_comment(s, p, end); break;
    }
    stream->next = p;
    if (s.at_directive && !run_directive(s)) break;
  }
  finish(s);
  token_length = 0;
}

token_read read_token(dos_stream* stream, const char* stream_name, char* buffer, std::size_t size,
                      std::string_view delimiters) {
  auto is_delimiter = [&](int c) { return delimiters.find(static_cast<char>(c)) != std::string_view::npos; };
  std::size_t length = 0;
  bool too_long = false;
  buffer[0] = '\0';
  int c;
  do {
    c = next_byte(stream, stream_name);
    if (c == end_of_stream) return {end_of_stream, false};
  } while (is_delimiter(c));
  for (;;) {
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    } else {
      too_long = true;
    }
    c = next_byte(stream, stream_name);
    if (c == end_of_stream || is_delimiter(c)) break;
  }
  buffer[length] = '\0';
  return {c, too_long};
}
