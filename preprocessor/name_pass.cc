// The pass over the names of code, and the token under way. While macros are
// defined, the scanner hands each stretch of code to pass_names, which takes
// it in windows of 64 bytes. The marker of code (code_marks.h) gives each
// window's identifier bytes and stops (a quote or a backslash, a '$' after
// an LF, a '*' after a '/') as 64-bit masks, bit i for byte i; from the
// identifier bytes come where names start and end. Each name that ends
// before the first stop, or at it, is ended at its delimiter: looked up (in
// the tables of name_tables.h when it has up to 32 bytes), and replaced
// when a macro names it.
//
// A window worked through, its first sixteen bytes shown. The bytes are
// "lo = x1*b; /* c " (a blank shown as _), the name "hel" came just before
// them, so a name is under way, and the previous character is 'l':
//
//   bytes        l o _ = _ x 1 * b ; _ / * _ c _
//   names        1 1 0 0 0 1 1 0 1 0 0 0 0 0 1 0   identifier bytes
//   after_name   1 1 1 0 0 0 1 1 0 1 0 0 0 0 0 1   names moved up one; bit 0: a name is under way
//   starts       0 0 0 0 0 1 0 0 1 0 0 0 0 0 1 0   names and not after_name
//   ends         0 0 1 0 0 0 0 1 0 1 0 0 0 0 0 1   after_name and not names
//   stops        0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0   the '*' after a '/' (no quote, backslash, '$')
//
// The first stop is byte 12, the '*' that opens a comment; the '*' at 7 is
// after no '/' and is a plain delimiter. Starts and ends are taken in pairs
// up to the stop: the end at 2 comes before the first start (5), so it ends
// the name under way, "hello", whose start is kept in scanner::token; the
// end at 7 pairs with the start at 5, "x1"; the end at 9 with 8, "b". The
// start at 14 and the end at 15 lie past the stop, inside the comment, and
// are never looked at: pass_names returns byte 12.
//
// The output of the pass goes into a buffer of its own, pass_output,
// untranslated, and from there to output_stream in one write (each LF as
// CR LF) when the pass returns or the buffer is nearly full. Each window is
// put there whole as it is reached; a replaced name has its value put in
// its place, and the rest of the window is put again after the value, so
// no name breaks a run of bytes to be written. Where the pass output stands
// for a byte of input follows from one pair, cut and out: the bytes from
// cut on go to out plus their distance from cut, because no byte after the
// last replaced name changed its place.
//
// The token under way lives in one place, scanner::token: where it starts
// in the buffer, and its bytes from earlier buffers. A refill cuts it:
// carry_token keeps what the buffer held of it in token_buffer, so it can
// still be looked up whole when it ends, or, once it is longer than any
// defined name can be, writes it as it stands (spilled).
//
// Watched (the scan's template argument), each replaced name is also told
// to the scan's watcher (scan_watcher.h), with where its value stands in the
// output: the bytes the output stream has taken, and those of the pass's
// output before the value. The plain pass has no such call.
#include "preprocessor/name_pass.h"

#include <bit>
#include <cstring>

#include "preprocessor/byte_search.h"
#include "preprocessor/code_marks.h"
#include "preprocessor/macro_lookup.h"
#include "preprocessor/name_tables.h"
#include "preprocessor/scan_watcher.h"

namespace {

// The pass's output, untranslated: it goes to output_stream, each LF as
// CR LF, in one write when the pass returns or the room is used up.
constexpr std::size_t pass_output_room = 32 * 1024;
// What one window may put past where its bytes start: the window, and for
// each of its at most 32 names a value of up to 63 bytes and the rest of
// the window again after it.
constexpr std::size_t pass_output_margin = 4096;
unsigned char pass_output[pass_output_room + pass_output_margin + stream_buffer_slack];

inline void put_block(unsigned char* out, const unsigned char* in) { std::memcpy(out, in, sizeof(byte_block)); }
inline void put_window(unsigned char* out, const unsigned char* in) { std::memcpy(out, in, code_window_size); }

// Writes the pass's output from its start up to up_to.
void write_pass_output(const unsigned char* up_to) {
  const auto size = static_cast<std::size_t>(up_to - pass_output);
  if (size > 0 && dos_stream_write_span(output_stream, pass_output, size) < 0) report_write_failure();
}

template <typename Name>
inline macro_value value_in_table(const name_table<Name>& table, const Name& name) {
  const name_entry<Name>* const entry = find_table_name(table, name);
  if (entry == nullptr) return {};
  return {entry->value, entry->value_length};
}

// The value of the name of one byte or more at start, or a macro_value
// without bytes. Names of up to 32 bytes are answered by the tables of
// names, which pass_names makes current; other names shorter than any
// token room that pass the tables' filter by find_macro_value.
inline macro_value value_of_name(const unsigned char* start, std::size_t length) {
  if (length <= short_name_limit) return value_in_table(short_names, short_name_at(start, length));
  if (length <= name_table_limit) return value_in_table(long_names, long_name_at(start, length));
  // Longer than any defined name, or none is defined with its filter bit.
  if (length >= staging_size || !long_name_may_be_defined(start, length)) return {};
  return find_macro_value(start, length);
}

// Tells the scan's watcher, if one is set, that the name of length bytes
// ending at name_end in the buffer was replaced by a value that stands
// pending bytes after what the output stream has taken.
void tell_replacement(const scanner& s, const unsigned char* name, std::size_t length, const unsigned char* name_end,
                      std::size_t pending) {
  if (scan_watch == nullptr) return;
  scan_watch->name_replaced(s.place, {reinterpret_cast<const char*>(name), length}, offset_at(s.place, name_end),
                            static_cast<std::uint64_t>(dos_stream_bytes_put(output_stream)) + pending);
}

// Ends the token under way that began in an earlier buffer at its delimiter
// at p: its bytes there are in token_buffer (or were written when it
// outgrew it), the rest runs from token.start, where the buffer starts, to
// p. Everything up to p is written.
template <bool watched>
void end_carried_token(scanner& s, unsigned char* p) {
  code_token& token = s.token;
  if (!token.spilled) {
    const auto here = static_cast<std::size_t>(p - token.start);
    const std::size_t length = token.carried + here;
    macro_value value;
    if (length < staging_size) {
      std::memcpy(token_buffer + token.carried, token.start, here);
      value = value_of_name(token_buffer, length);
    }
    if (value.bytes != nullptr) {
      if constexpr (watched) tell_replacement(s, token_buffer, length, p, 0);
      write_output(value.bytes, value.length);
      s.copy_from = p;
    } else {
      write_output(token_buffer, token.carried);  // unwritten, and before the rest of the token
    }
  }
  token.carried = 0;
  token.spilled = false;
  write_up_to(s, p);
}

// The pass proper, from p on, with the token under way (if any) in s.token.
template <bool watched>
unsigned char* pass_windows(scanner& s, unsigned char* p, unsigned char* const end, int previous) {
  code_token& token = s.token;
  bool in_name = p != token.start;
  // The start of the name under way, while in_name; token.start gets it
  // back when the pass returns.
  unsigned char* name_start = token.start;
  // The output starts with the token under way when it began just before p
  // (at an escaped byte). out is where the input byte at cut goes; cut is
  // never after the byte being looked at, so the bytes from cut on go to
  // out + their distance from cut.
  unsigned char* cut = in_name ? name_start : p;
  write_up_to(s, cut);
  unsigned char* out = pass_output;
  put_block(out, cut);
  auto out_of = [&](const unsigned char* at) { return out + (at - cut); };
  const code_marker mark_code = chosen_code_marker();
  code_marks window_marks[code_windows_marked];
  std::size_t windows_marked = 0;
  std::size_t window = 0;

  for (;;) {
    if (out_of(p) > pass_output + pass_output_room) {
      // Written up to the token under way, which stays while it can still
      // be replaced.
      const bool kept_whole = in_name && p - name_start < static_cast<std::ptrdiff_t>(staging_size);
      unsigned char* const kept = kept_whole ? name_start : p;
      write_pass_output(out_of(kept));
      std::memmove(pass_output, out_of(kept), static_cast<std::size_t>(p - kept));
      out = pass_output;
      cut = kept;
    }
    put_window(out_of(p), p);
    const auto left = static_cast<std::size_t>(end - p);
    if (window == windows_marked) {
      const std::size_t windows_left = (left + code_window_size - 1) / code_window_size;
      windows_marked = mark_code(p, windows_left < code_windows_marked ? windows_left : code_windows_marked, previous,
                                 window_marks);
      window = 0;
    }
    const code_marks marks = window_marks[window++];
    const std::uint64_t there = left >= code_window_size ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const std::uint64_t stops = marks.stops & there;
    // Names are taken up to the first stop, which ends the name before it,
    // or up to the last byte there is.
    const std::uint64_t taken = stops != 0 ? stops ^ (stops - 1) : there;
    const std::uint64_t after_name = (marks.names << 1) | (in_name ? 1u : 0u);
    std::uint64_t starts = marks.names & ~after_name & taken;
    // Ends a name at its delimiter: its value, if a macro names it, takes
    // its place, and the rest of the window is put again after the value.
    auto end_name = [&](unsigned char* start, unsigned char* name_end) {
      const auto length = static_cast<std::size_t>(name_end - start);
      const macro_value value = value_of_name(start, length);
      if (value.bytes == nullptr) return;
      unsigned char* const value_at = out_of(start);
      if constexpr (watched) {
        tell_replacement(s, start, length, name_end, static_cast<std::size_t>(value_at - pass_output));
      }
      if (value.length <= sizeof(byte_block)) {
        put_block(value_at, reinterpret_cast<const unsigned char*>(value.bytes));
      } else {
        std::memcpy(value_at, value.bytes, value.length);
      }
      out = value_at + value.length;
      cut = name_end;
      put_window(out, name_end);
    };
    std::uint64_t ends = ~marks.names & after_name & taken;
    // The first end closes the name under way from before the window; the
    // others pair with the starts in turn.
    if (in_name && ends != 0) {
      end_name(name_start, p + std::countr_zero(ends));
      ends &= ends - 1;
    }
    for (; ends != 0; ends &= ends - 1) {
      unsigned char* const start = p + std::countr_zero(starts);
      starts &= starts - 1;
      end_name(start, p + std::countr_zero(ends));
    }
    if (stops != 0 || left <= code_window_size) {
      unsigned char* const stopped_at = p + (stops != 0 ? std::countr_zero(stops) : static_cast<int>(left));
      in_name = stops == 0 && ((marks.names >> (left - 1)) & 1) != 0;
      unsigned char* written_to = stopped_at;
      token.start = stopped_at;
      if (in_name) {
        token.start = starts != 0 ? p + std::countr_zero(starts) : name_start;
        if (token.start < cut) {
          // Too long to be replaced, and written in part: it goes on as a
          // spilled token from cut.
          token.start = cut;
          token.spilled = true;
        }
        written_to = token.start;
      }
      write_pass_output(out_of(written_to));
      s.copy_from = written_to;
      return stopped_at;
    }
    in_name = (marks.names >> 63) != 0;
    if (starts != 0) name_start = p + std::countr_zero(starts);
    previous = p[code_window_size - 1];
    p += code_window_size;
  }
}

}  // namespace

template <bool watched>
unsigned char* pass_names(scanner& s, unsigned char* p, unsigned char* const end, int previous) {
  if (!name_tables_current()) make_name_tables_current();
  code_token& token = s.token;
  if (token.began_earlier()) {
    unsigned char* const name_end = skip_identifier_bytes(p, end);
    if (name_end == end) return end;  // still under way
    end_carried_token<watched>(s, name_end);
    token.start = name_end;
    if (*name_end == '"' || *name_end == '\'' || *name_end == '\\') return name_end;
    if (name_end != p) previous = name_end[-1];
    p = name_end;
  }
  return pass_windows<watched>(s, p, end, previous);
}

template unsigned char* pass_names<false>(scanner& s, unsigned char* p, unsigned char* end, int previous);
template unsigned char* pass_names<true>(scanner& s, unsigned char* p, unsigned char* end, int previous);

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
  if (!name_tables_current()) make_name_tables_current();
  const macro_value value = value_of_name(token_buffer, token.carried);
  if (value.bytes != nullptr) {
    if (s.watching) tell_replacement(s, token_buffer, token.carried, s.stream->next, 0);
    write_output(value.bytes, value.length);
  } else {
    write_output(token_buffer, token.carried);
  }
}
