// The watched parts of the scanner. Lines are counted a buffer at a time
// and at the few points that need a number (a directive, the opening of a
// literal or comment), never byte by byte in the passes of the plain scan.
// Line markers are checked at each directive and file boundary; when a
// marker has to wait for the next line start, the scan stops at the byte
// after the next LF (marker_stop) as it would at the end of the buffer.
// The same points tell the scan's watcher, when one is set, where files,
// directives, literals and comments begin and end, as offsets of the
// file's text as read: the place counts the bytes before the buffer, so an
// offset is that count plus the distance from the buffer's first byte.
#include "preprocessor/watched_scan.h"

#include <cstdint>
#include <cstring>

#include "preprocessor/diagnostics.h"
#include "preprocessor/line_markers.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scan_watcher.h"

const scan_watcher* scan_watch = nullptr;

namespace {

// True when the byte at p, the next to scan, begins a directive.
bool directive_starts_at(const scanner& s, const unsigned char* p) {
  return s.where == region::code && !s.escape_pending && s.previous == '\n' && *p == '$';
}

// Makes the marker check wait for the byte after the next LF from p.
void wait_for_line_start(scanner& s, unsigned char* p) {
  auto* line_feed = static_cast<unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(s.stream->end - p)));
  if (line_feed == nullptr) {
    s.marker_pending = true;
  } else {
    s.marker_stop = line_feed + 1;
  }
}

// Puts a line marker before the next output line if the output needs one
// there. The next byte to scan is the next one output unless it begins a
// directive (whose end checks again) or the buffer is used up (checked
// again after the refill); when the output is in mid-line, or the next
// line is empty, the check waits for the byte after the next LF.
void settle_marker(scanner& s) {
  s.marker_pending = false;
  s.marker_stop = nullptr;
  if (s.marked_file == 0 || !marker_needed(s.marked_file)) return;
  unsigned char* const next = s.stream->next;
  if (next == s.stream->end) {
    s.marker_pending = true;
    return;
  }
  if (directive_starts_at(s, next)) return;
  // In mid-line, or before an empty line, which needs no marker of its own.
  if (!output_at_line_start() || (*next == '\n' && s.where == region::code && !s.escape_pending)) {
    wait_for_line_start(s, next);
    return;
  }
  write_line_marker(s.marked_file, line_at(s.place, next), s.place.file_name);
}

// A $define whose value was ended by a blank or tab leaves the rest of its
// line as text: warns when that is more than blanks and tabs. The line may
// go on into the next buffer.
void check_define_tail(scanner& s) {
  for (const unsigned char* p = s.stream->next; p < s.stream->end; ++p) {
    if (*p == ' ' || *p == '\t') continue;
    if (*p != '\n') {
      warn_at(message_kind::text_after_value, s.place, s.define_tail_line, "text after the value of a $define is written to the output");
    }
    s.define_tail_line = 0;
    return;
  }
}

}  // namespace

void begin_watched_directive(scanner& s, const unsigned char* dollar) {
  s.place.message_line = line_at(s.place, dollar);
  if (scan_watch != nullptr) scan_watch->directive_begins(s.place, offset_at(s.place, dollar));
}

void end_directive_at_stream_end(scanner& s) {
  s.place.message_line = 0;
  if (scan_watch != nullptr) scan_watch->directive_ends(s.place, offset_at(s.place, s.stream->next));
}

void note_opening(scanner& s, const unsigned char* p) {
  if (diagnostics.warnings) s.opened_at_line = line_at(s.place, p);
  if (scan_watch == nullptr) return;
  // The bytes from copy_from on are still to be written, as they stand.
  const auto output_at = static_cast<std::uint64_t>(dos_stream_bytes_put(output_stream)) +
                         static_cast<std::uint64_t>(p > s.copy_from ? p - s.copy_from : 0);
  const std::uint64_t at = offset_at(s.place, p);
  switch (s.where) {
    case region::code: break;
    case region::string_literal: scan_watch->region_opens(s.place, watched_region::double_quoted, at, output_at); break;
    case region::character_literal:
      scan_watch->region_opens(s.place, watched_region::single_quoted, at, output_at);
      break;
    case region::comment: {
      // From its '/', which stands before the '*' in the output unless the
      // directive just before consumed it as its delimiter.
      const bool slash_written = at != s.directive_end && output_at > 0;
      scan_watch->region_opens(s.place, watched_region::comment, at - 1, slash_written ? output_at - 1 : output_at);
      break;
    }
  }
}

void note_closing(scanner& s, const unsigned char* p) {
  if (scan_watch != nullptr) scan_watch->region_closes(s.place, offset_at(s.place, p));
}

void tell_line_start_read(const scanner& s) {
  // Before the first fill no byte of the file was read.
  if (scan_watch != nullptr && s.place.buffer_start != nullptr) {
    scan_watch->line_start_read(s.place, offset_at(s.place, s.stream->end));
  }
}

// A compiler sees a marker only at the start of a line of code, so one LF
// that was escaped or lies in a literal or comment sends the check on to
// the next.
void reach_marker_stop(scanner& s) {
  unsigned char* const stop = s.marker_stop;
  s.marker_stop = nullptr;
  if (s.where == region::code && !s.escape_pending && s.previous == '\n') {
    write_up_to(s, stop);
    settle_marker(s);
  } else {
    wait_for_line_start(s, stop);
  }
}

void look_on_after_refill(scanner& s) {
  if (s.marker_pending) settle_marker(s);
  if (s.define_tail_line != 0) check_define_tail(s);
}

void end_watched_directive(scanner& s, directive_kind kind) {
  const long directive_line = s.place.message_line;
  s.place.message_line = 0;
  s.directive_end = offset_at(s.place, s.stream->next);
  if (scan_watch != nullptr) scan_watch->directive_ends(s.place, s.directive_end);
  if (s.where != region::code) note_opening(s, s.stream->next - 1);
  if (kind == directive_kind::define && (s.previous == ' ' || s.previous == '\t') && diagnostics.warnings) {
    s.define_tail_line = directive_line;
    check_define_tail(s);
  }
  if (s.marked_file != 0) {
    note_lines_dropped(s.marked_file, line_at(s.place, s.stream->next) - directive_line);
    settle_marker(s);
  }
}

void begin_watching(scanner& s) {
  s.watching = true;
  if (scan_watch != nullptr) scan_watch->file_begins(s.place);
  if (!diagnostics.lines) return;
  if (s.place.includer == nullptr) begin_marked_output();
  s.marked_file = begin_marked_file();
  settle_marker(s);
}

void end_watching(const scanner& s) {
  switch (s.where) {
    case region::code: break;
    case region::string_literal:
      warn_at(message_kind::open_double_quoted, s.place, s.opened_at_line,
              "double-quoted literal still open at the end of the file: no name after it was replaced");
      break;
    case region::character_literal:
      warn_at(message_kind::open_single_quoted, s.place, s.opened_at_line,
              "single-quoted literal still open at the end of the file: no name after it was replaced");
      break;
    case region::comment:
      warn_at(message_kind::open_comment, s.place, s.opened_at_line,
              "comment still open at the end of the file: no name after it was replaced");
      break;
  }
  if (scan_watch == nullptr) return;
  const std::uint64_t end = offset_at(s.place, s.stream->next);
  if (s.where != region::code) scan_watch->region_closes(s.place, end);
  scan_watch->file_ends(s.place, end);
}
