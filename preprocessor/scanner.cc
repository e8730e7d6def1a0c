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
// directive or a stretch of code with names to replace. The three states
// are mutually exclusive (none can begin while another holds), so the scan
// is always in one region: code, a literal or a comment. Inside a literal
// only its quote and a backslash change anything, inside a comment only
// "*/" and a backslash, so those regions are skipped to the next such byte,
// sixteen bytes at a time. In code, tokens matter only while macros are
// defined: then the pass over names (name_pass.cc) finds where names start
// and end, looks each up, writes the stretch with the values in place and
// keeps the token under way across refills; with no macros the scan only
// stops at the bytes that may open a literal, a comment, an escape or a
// directive. A define directive that lies whole in the buffer is read
// there in one pass (define_in_buffer); any other directive, and one that a
// refill cuts, is read byte by byte through the stream. A directive whose
// LF is followed by a '$' runs the next one at once (run_directives), so a
// header of definitions goes from one to the next without a pass over code.
//
// The first buffer of a file included while nothing is defined may be a
// header of definitions read before (header_reuse.h): take_first_buffer
// passes over it when the store keeps its definitions, and otherwise
// follows whether it is define lines alone (definitions_end), so that refill
// can keep it before the next fill.
//
// With ZPP_DIAGNOSTICS set, the same scan runs in a watched form (the
// template argument of scan_file), which also keeps the place and calls the
// watched parts (watched_scan.cc) at directives, at the openings and
// closings of literals and comments, after each refill and where a line
// marker waits (marker_stop, where the scan stops as it would at the end of
// the buffer). Unwatched, the scan is the plain one, which calls none.
#include "preprocessor/scanner.h"

#include <algorithm>
#include <cstring>

#include "preprocessor/byte_search.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/directives.h"
#include "preprocessor/header_reuse.h"
#include "preprocessor/line_markers.h"
#include "preprocessor/name_pass.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scan_state.h"
#include "preprocessor/watched_scan.h"

namespace {

[[noreturn]] void report_read_failure_at(source_place& place) {
  place.message_line = 0;  // the line reached, not a directive's
  report_read_failure(place.file_name);
}

// Fills the place's empty buffer again, its lines counted first; false at
// end of stream.
bool refill_for_directive(source_place& place) {
  if (diagnostics_wanted()) count_to_buffer_end(place);
  const bool filled = dos_stream_fill(place.stream) != 0;
  count_from_buffer_start(place);
  if (!filled && dos_stream_failed(place.stream)) report_read_failure_at(place);
  return filled;
}

// The next byte of the place's stream, for directives (the caller keeps
// the stream at hand).
inline int next_byte(source_place& place, dos_stream* stream) {
  if (stream->next == stream->end && !refill_for_directive(place)) return end_of_stream;
  return *stream->next++;
}

// The scan goes on in code at p with the token empty.
void begin_code(scanner& s, unsigned char* p, int previous) {
  s.where = region::code;
  s.previous = previous;
  s.token.start = p;
}

// Scans code from p to end. Returns where it stopped: at end, just after a
// byte that opened a literal or a comment or began an escape, or just after
// a '$' in the first column (s says which).
template <bool watched>
[[gnu::always_inline]] inline unsigned char* scan_code(scanner& s, unsigned char* p, unsigned char* const end) {
  unsigned char* const begin = p;
  // Every byte from begin on became the previous character in its turn.
  auto previous_of = [&](const unsigned char* at) { return at > begin ? at[-1] : s.previous; };
  const bool track_tokens = s.macros_defined;

  for (;;) {
    p = track_tokens ? pass_names<watched>(s, p, end, previous_of(p)) : find_first_of<'"', '\'', '\\', '$', '*'>(p, end);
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

// Passes the backslash at p and the byte it escapes, which changes nothing
// in a literal or a comment; false when the backslash ends the span, so the
// byte after it comes with the next one (escape_pending).
[[gnu::always_inline]] inline bool pass_escape(scanner& s, unsigned char*& p, unsigned char* const end) {
  if (p + 1 == end) {
    s.escape_pending = true;
    p = end;
    return false;
  }
  p += 2;
  return true;
}

// Scans a literal closed by quote from p to end; returns where it stopped.
[[gnu::always_inline]] inline unsigned char* scan_literal(scanner& s, unsigned char* p, unsigned char* const end, unsigned char quote) {
  for (;;) {
    p = quote == '"' ? find_first_of<'"', '\\'>(p, end) : find_first_of<'\'', '\\'>(p, end);
    if (p == end) return p;
    if (*p == '\\') {
      if (!pass_escape(s, p, end)) return p;
      continue;
    }
    // The closing quote flips the literal when the next byte arrives, so
    // that byte is already code; the quote ended the literal's last token.
    begin_code(s, p + 1, quote);
    return p + 1;
  }
}

// Scans a comment from p to end; returns where it stopped.
[[gnu::always_inline]] inline unsigned char* scan_comment(scanner& s, unsigned char* p, unsigned char* const end) {
  for (;;) {
    if (s.star_pending) {
      if (p == end) return p;
      s.star_pending = false;
      if (*p == '/') {
        begin_code(s, p + 1, '/');
        return p + 1;
      }
    }
    unsigned char* const from = p;
    p = find_backslash_or_comment_end(p, end);
    if (p == end) {
      // A '*' that ends the span may be closed by the first byte after it.
      s.star_pending = p > from && p[-1] == '*';
      return p;
    }
    if (*p == '\\') {
      // An escaped byte neither closes nor becomes the previous character.
      if (!pass_escape(s, p, end)) return p;
      continue;
    }
    begin_code(s, p + 2, '/');
    return p + 2;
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
[[gnu::always_inline]] inline bool run_directive(scanner& s) {
  s.at_directive = false;
  unsigned char* const dollar = s.stream->next - 1;
  write_up_to(s, dollar);
  if (s.watching) begin_watched_directive(s, dollar);
  int previous;
  directive_kind kind = directive_kind::define;
  if (define_in_buffer(s.place, previous)) {
    if (s.definitions_end != nullptr) {
      s.definitions_end = dollar == s.definitions_end && previous == '\n' ? s.stream->next : nullptr;
    }
  } else {
    s.definitions_end = nullptr;  // before the byte rules may refill the buffer
    token_length = 0;
    int c;
    for (;;) {
      c = next_byte(s.place, s.stream);
      if (c == end_of_stream) {
        if (s.watching) end_directive_at_stream_end(s);
        return false;
      }
      if (c == '$') continue;
      // A keyword is told by its first bytes, so a long one just stops growing.
      if (token_length < static_cast<int>(staging_size)) token_buffer[token_length++] = static_cast<unsigned char>(c);
      if (!is_identifier_byte(static_cast<unsigned char>(c))) break;
    }
    previous = c;
    kind = handle_directive(s.place, previous);
    token_length = 0;
  }
  s.macros_defined = next_record > 1;
  s.copy_from = s.stream->next;
  begin_code(s, s.stream->next, previous);
  // The character left as previous acts on the next byte as any would.
  if (previous == '"') s.where = region::string_literal;
  if (previous == '\'') s.where = region::character_literal;
  if (previous == '\\') s.escape_pending = true;
  if (s.watching) end_watched_directive(s, kind);
  return true;
}

// Runs the directive just begun, and each that begins on the line after
// it, as in a header of definitions, without scanning the '$' of each as
// code first: a '$' right after a directive's LF is one in the first column.
// False at end of stream.
bool run_directives(scanner& s) {
  while (run_directive(s)) {
    dos_stream* const stream = s.stream;
    if (s.where != region::code || s.escape_pending || s.previous != '\n' || stream->next == stream->end ||
        *stream->next != '$') {
      return true;
    }
    ++stream->next;
  }
  return false;
}

// The first buffer of a file included while nothing is defined: passed
// over when it is the header whose definitions the store keeps, else
// watched for being one to keep.
void take_first_buffer(scanner& s) {
  s.header_unread = false;
  dos_stream* const stream = s.stream;
  if (reuse_header(stream->next, static_cast<std::size_t>(stream->end - stream->next))) {
    stream->next = s.copy_from = s.token.start = stream->end;
    s.macros_defined = next_record > 1;
    return;
  }
  s.header_start = s.definitions_end = stream->next;
}

// Writes what is left of the buffer and fills it again. A token of code cut
// by the refill moves to token_buffer while it can still name a macro, and
// is written as it stands once it cannot. False at end of stream.
bool refill(scanner& s) {
  unsigned char* const end = s.stream->end;
  if (s.where == region::code && s.macros_defined && s.token.start < end) carry_token(s, end);
  write_up_to(s, end);
  if (s.watching && s.where == region::code && !s.escape_pending && !s.at_directive && s.previous == '\n') {
    tell_line_start_read(s);
  }
  if (s.definitions_end != nullptr) {
    if (s.definitions_end == end) remember_header(s.header_start, static_cast<std::size_t>(end - s.header_start));
    s.definitions_end = nullptr;
  }
  if (s.watching) count_to_buffer_end(s.place);
  const bool filled = dos_stream_fill(s.stream) != 0;
  count_from_buffer_start(s.place);
  if (!filled) {
    if (dos_stream_failed(s.stream)) report_read_failure_at(s.place);
    return false;
  }
  s.copy_from = s.token.start = s.stream->next;
  if (s.header_unread) take_first_buffer(s);
  return true;
}


// Scans the stream to its end. Watched, it also stops where a marker
// check waits (marker_stop), looks on after each refill, and notes where
// literals and comments open and close.
template <bool watched>
void scan_file(scanner& s) {
  dos_stream* const stream = s.stream;
  for (;;) {
    unsigned char* p = stream->next;
    unsigned char* end = stream->end;
    if constexpr (watched) {
      if (s.marker_stop != nullptr) {
        if (p == s.marker_stop) {
          reach_marker_stop(s);
          continue;
        }
        end = s.marker_stop;
      }
    }
    if (p == end) {
      if (!refill(s)) break;
      if constexpr (watched) look_on_after_refill(s);
      continue;
    }
    if (s.escape_pending) {
      take_escaped_byte(s, p);
      stream->next = p + 1;
      continue;
    }
    [[maybe_unused]] const region before = s.where;
    switch (s.where) {
      case region::code: p = scan_code<watched>(s, p, end); break;
      case region::string_literal: p = scan_literal(s, p, end, '"'); break;
      case region::character_literal: p = scan_literal(s, p, end, '\''); break;
      case region::comment: p = scan_comment(s, p, end); break;
    }
    stream->next = p;
    if constexpr (watched) {
      if (before == region::code && s.where != region::code) note_opening(s, p - 1);
      if (before != region::code && s.where == region::code) note_closing(s, p);
    }
    if (s.at_directive && !run_directives(s)) break;
  }
}

}  // namespace

void scan_stream(dos_stream* stream, const char* stream_name, const scan_start& start) {
  token_length = 0;
  scanner s{.stream = stream,
            .place = {.file_name = stream_name,
                      .stream = stream,
                      .lines_counted = start.lines_before,
                      .counted_to = stream->next,
                      .read_before = start.read_before},
            .macros_defined = next_record > 1,
            .copy_from = stream->next,
            .token = {.start = stream->next},
            .header_unread = is_first_header_include() && !diagnostics_wanted()};
  const place_scope scope(s.place);
  if (diagnostics_wanted()) {
    begin_watching(s);
    scan_file<true>(s);
  } else {
    scan_file<false>(s);
  }
  // At end of stream the token under way has no delimiter; everything
  // else is written already.
  if (s.where == region::code) finish_token(s);
  if (s.watching) end_watching(s);
  token_length = 0;
}

// The word is taken from the stream's buffer a span at a time, and its
// bytes go into buffer in one copy per span.
token_read read_token(source_place& place, char* buffer, std::size_t size, const delimiter_set& delimiters) {
  auto is_delimiter = [&](unsigned char c) { return delimiters.holds(c); };
  dos_stream* const stream = place.stream;
  // False at end of stream; a read error ends the run.
  auto bytes_ready = [&] { return stream->next < stream->end || refill_for_directive(place); };
  buffer[0] = '\0';
  for (;;) {
    if (!bytes_ready()) return {end_of_stream, false, offset_at(place, stream->next), offset_at(place, stream->next)};
    while (stream->next < stream->end && is_delimiter(*stream->next)) ++stream->next;
    if (stream->next < stream->end) break;
  }
  const std::uint64_t begin = offset_at(place, stream->next);
  std::size_t length = 0;
  bool too_long = false;
  for (;;) {
    unsigned char* const start = stream->next;
    unsigned char* p = start;
    while (p < stream->end && !is_delimiter(*p)) ++p;
    const auto count = static_cast<std::size_t>(p - start);
    const std::size_t kept = std::min(count, size - 1 - length);
    std::memcpy(buffer + length, start, kept);
    length += kept;
    too_long = too_long || kept < count;
    stream->next = p;
    if (p < stream->end) {
      ++stream->next;
      buffer[length] = '\0';
      return {*p, too_long, begin, offset_at(place, p)};
    }
    if (!bytes_ready()) {
      buffer[length] = '\0';
      return {end_of_stream, too_long, begin, offset_at(place, stream->next)};
    }
  }
}
