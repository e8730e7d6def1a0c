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
// time. In code, tokens matter only while macros are defined: then the pass
// over names (name_pass.cc) finds where names start and end, looks each up
// and keeps the token under way across refills; with no macros the scan
// only stops at the bytes that may open a literal, a comment, an escape or
// a directive. Directives are read byte by byte through the stream.
#include "preprocessor/scanner.h"

#include "preprocessor/byte_search.h"
#include "preprocessor/directives.h"
#include "preprocessor/driver.h"
#include "preprocessor/name_pass.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scan_state.h"

namespace {

// The scan goes on in code at p with the token empty.
void begin_code(scanner& s, unsigned char* p, int previous) {
  s.where = region::code;
  s.previous = previous;
  s.token.start = p;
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
  if (s.where == region::code && s.macros_defined && s.token.start < end) carry_token(s, end);
  write_up_to(s, end);
  if (dos_stream_fill(s.stream) == 0) {
    if (dos_stream_failed(s.stream)) report_read_failure(s.stream_name);
    return false;
  }
  s.copy_from = s.token.start = s.stream->next;
  return true;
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
  // At end of stream the token under way has no delimiter; everything
  // else is written already.
  if (s.where == region::code) finish_token(s);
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
