// Where the scan is: the file being scanned, as it was opened, and its line
// numbers, counted only while ZPP_DIAGNOSTICS asks for them; and the
// messages and warnings that name that place.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/stream.h"
#include "preprocessor/message_kind.h"

struct source_place {
  const char* file_name = nullptr;  // as zpp opened it: the argument, or the include path ("./defs.h")
  dos_stream* stream = nullptr;     // its stream; the bytes before counted_to are counted
  source_place* includer = nullptr;  // the place of the file that included this one, or nullptr
  long lines_counted = 0;           // LFs of the file before counted_to
  const unsigned char* counted_to = nullptr;  // in the stream's buffer; nullptr before the first byte
  long message_line = 0;            // the line a message names (a directive's), 0 for the line reached
  // While watched: where the stream's buffer stands in the file's text as read.
  std::uint64_t read_before = 0;                // bytes read before the buffer's first
  const unsigned char* buffer_start = nullptr;  // the buffer's first byte
};

// The place of the innermost file being scanned, nullptr between files.
extern source_place* current_place;

// Makes place current (its includer the place current before) for its
// lifetime.
class place_scope {
 public:
  explicit place_scope(source_place& place) : place_(place) {
    place_.includer = current_place;
    current_place = &place_;
  }
  ~place_scope() { current_place = place_.includer; }
  place_scope(const place_scope&) = delete;
  place_scope& operator=(const place_scope&) = delete;

 private:
  source_place& place_;
};

// The line, from 1, of the byte at position in the stream's buffer: counts
// the LFs from counted_to up to it. Positions asked for must not go back;
// one before counted_to is taken as counted_to.
long line_at(source_place& place, const unsigned char* position);
// Counts the LFs up to the end of the stream's buffer, before it is filled
// again; the bytes of the new buffer are counted from its start.
void count_to_buffer_end(source_place& place);
// The new buffer starts at the stream's next byte.
inline void count_from_buffer_start(source_place& place) {
  place.counted_to = place.buffer_start = place.stream->next;
}
// While watched: the offset in the file's text as read (after text mode) of
// the byte at position in the stream's buffer.
inline std::uint64_t offset_at(const source_place& place, const unsigned char* position) {
  return place.read_before + static_cast<std::uint64_t>(position - place.buffer_start);
}

// dos_printf to stream, with "FILE:LINE: " before the message when
// ZPP_DIAGNOSTICS has locations and a file is being scanned: the message
// line of the current place, else the line its scan has reached. One
// write, so a message is never split.
int located_printf(message_kind kind, dos_stream* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "FILE:LINE: warning: " and the text on standard error, when
// ZPP_DIAGNOSTICS has warnings; a warning already given for that line of
// that file is not given again.
void warn_at(message_kind kind, const source_place& place, long line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Forgets the warnings given so far, so that a later scan in the same
// process gives them again.
void forget_warnings_given();
// Counts the warning of message (as a message taker got it) for line of
// file_name as given, as warn_at would have: a scan that goes on from a
// point of an earlier one (scan_start) gives none of those given before it.
void note_warning_given(const char* file_name, long line, std::string_view message);

// Takes the messages instead of standard output and error while set: its
// kind, the text without its place and LF, whether it is a warning, and the
// place and line it names (place nullptr for a message that names none).
using message_taker = void (*)(message_kind kind, const char* text, bool warning, const source_place* place,
                               long line);
// Makes taker the one that gets every later message (nullptr: none, the
// default, and messages are printed); returns the taker it replaces.
message_taker set_message_taker(message_taker taker);
// dos_printf to stream of a message that names no place, or to the message
// taker while one is set.
int unplaced_printf(message_kind kind, dos_stream* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
