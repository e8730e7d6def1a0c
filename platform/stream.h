// Buffered streams on handles, with DOS text mode.
//
// A stream owns one buffer of stream_buffer_size bytes from a static pool
// of handle_limit streams (no heap). A fill reads up to stream_read_size
// bytes into it; writing fills the whole buffer before it goes out, since
// the system takes a large write for less than the same bytes in several.
// Text mode is applied when the buffer is filled or written, never per byte
// on the caller's side: on reading, CR LF arrives as LF (also when the CR
// ends one raw block and the LF starts the next), a lone CR stays, and a
// Ctrl-Z byte ends the file; on writing, each LF goes out as CR LF. Binary
// streams translate nothing.
//
// The character read and write are inline and cost a compare and a pointer
// step; only an empty (or full) buffer calls into the platform. A scanner may
// also take the buffered bytes a span at a time: the bytes from `next` to
// `end` are already translated, and consuming some means advancing `next`.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/line_ends.h"

inline constexpr std::size_t stream_buffer_size = 256 * 1024;
// The bytes one raw read of a fill asks for. Reads stay at 64 KiB: a larger
// read saves little, and the first buffer of an included file (which the
// reuse of a header compares) stays what it has always been.
inline constexpr std::size_t stream_read_size = 64 * 1024;
static_assert(stream_read_size <= stream_buffer_size);
// dos_printf formats a message into this much room of its own; a longer
// one into room taken for that call.
inline constexpr std::size_t message_room = 64 * 1024;
// Bytes past the end of every stream buffer, so that a block of up to 64
// bytes may be read from (or put at) any byte of the buffer in one step.
inline constexpr std::size_t stream_buffer_slack = 64;
inline constexpr int end_of_stream = -1;
// Every buffer starts half a page from a page boundary. Reads go in at
// buffer + 1 and writes go out from buffer, and the system copies them from
// and into page-aligned memory; a buffer that starts just after (or just
// before) a page boundary makes each load of that copy wait on a store of
// the same address within a page, which costs two to four times the copy.
inline constexpr std::size_t stream_page_size = 4096;

struct alignas(stream_page_size) dos_stream {
  unsigned char* next = nullptr;  // reading: next byte to hand out; writing: next free byte
  unsigned char* end = nullptr;   // reading: end of the bytes to hand out; writing: end of the room
  int handle = -1;                // the platform handle 0-19 the stream reads or writes
  bool in_use = false;            // the pool slot is taken
  bool can_read = false;          // opened with 'r' or '+'
  bool can_write = false;         // opened with 'w', 'a' or '+'
  bool writing = false;           // the buffer holds bytes still to be written
  bool text = false;              // translate line ends and Ctrl-Z
  bool at_end = false;            // end of file or Ctrl-Z seen: nothing more to fill
  bool failed = false;            // a read, write, flush or close of this stream failed
  int error_number = 0;           // errno of the first failure
  bool held_cr = false;           // text reading: a CR ended the last raw block
  bool flush_every_call = false;  // standard output and error: flushed after each formatted write
  bool write_behind = false;      // a full buffer goes out by dos_write_behind
  int last_flushed = -1;          // writing: the last byte of the buffer last written out, or -1
  long long written_out = 0;      // bytes of the buffer written out (or behind) since the open
  alignas(stream_page_size / 2) unsigned char buffer[stream_buffer_size + 1 + stream_buffer_slack];
};
static_assert(offsetof(dos_stream, buffer) == stream_page_size / 2);

// Attaches a stream to an open handle. Mode letters as for C streams: 'r',
// 'w', 'a', '+', and 'b' or 't' to force binary or text; without them the
// handle's own mode decides. Returns nullptr when no pool slot is free or the
// handle is not open.
dos_stream* dos_stream_open(int handle, const char* mode);
// Flushes and closes the stream and its handle. Returns 0, or -1 when any
// read, write, flush or close of the stream failed at any time; errno holds
// the first error.
int dos_stream_close(dos_stream* stream);
// Writes out the buffered bytes; 0 or -1.
int dos_stream_flush(dos_stream* stream);
// From now on each full buffer of the write-only stream goes out behind the
// program (dos_write_behind), so the program goes on while it is written;
// the last bytes, at a flush or close, go out at once as ever. A failed
// write behind makes the stream fail at its next write or close.
void dos_stream_write_behind(dos_stream* stream);
// Refills an empty read buffer; returns the number of bytes now available
// from `next` to `end`, 0 at end of file or on a read error (see failed).
std::size_t dos_stream_fill(dos_stream* stream);
// Writes size bytes with text translation; 0, or -1 once the stream failed.
int dos_stream_write(dos_stream* stream, const void* bytes, std::size_t size);
// As dos_stream_write, for bytes that lie in the buffer of a stream (such
// as a span of a stream being read), which may be read up to
// stream_buffer_slack bytes past their end. Inline while a write-only text
// stream has room for the span even if every byte were an LF.
inline int dos_stream_write_span(dos_stream* stream, const unsigned char* bytes, std::size_t size);
int dos_stream_write_span_slow(dos_stream* stream, const unsigned char* bytes, std::size_t size);
// printf-style output of a message of any length; returns the bytes
// formatted, or -1 when the stream failed or the message cannot be formatted
// (errno set; then nothing is written and the stream goes on as it was).
int dos_printf(dos_stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// As dos_printf(stream, "%s\n", text), without the formatting.
int dos_put_line(dos_stream* stream, const char* text);

int dos_stream_get_slow(dos_stream* stream);
int dos_stream_put_slow(dos_stream* stream, int c);

// Next byte 0-255, or end_of_stream at end of file or after a read error.
inline int dos_getc(dos_stream* stream) {
  if (stream->next < stream->end) return *stream->next++;
  return dos_stream_get_slow(stream);
}

// Writes one byte; returns it, or end_of_stream once the stream failed.
inline int dos_putc(int c, dos_stream* stream) {
  if (stream->writing && stream->next < stream->end && !(c == '\n' && stream->text)) {
    *stream->next++ = static_cast<unsigned char>(c);
    return c & 0xff;
  }
  return dos_stream_put_slow(stream, c);
}

inline int dos_stream_write_span(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  static_assert(stream_buffer_slack >= line_end_block_size);
  // A write-only stream that is writing has `end` at the end of its room.
  if (stream->writing && stream->text && !stream->can_read && !stream->failed &&
      2 * size <= static_cast<std::size_t>(stream->end - stream->next)) {
    stream->next = translate_text_lines(stream->next, bytes, size);
    return 0;
  }
  return dos_stream_write_span_slow(stream, bytes, size);
}

inline bool dos_stream_failed(const dos_stream* stream) { return stream->failed; }

// The last byte put on a writing stream (in text mode an LF for a line
// end), or end_of_stream when nothing was put since it was opened.
inline int dos_stream_last_put(const dos_stream* stream) {
  if (stream->writing && stream->next > stream->buffer) return stream->next[-1];
  return stream->last_flushed;
}

// The bytes put on a write-only stream since it was opened, those still in
// its buffer included (in text mode each LF counts with its CR).
inline long long dos_stream_bytes_put(const dos_stream* stream) {
  return stream->written_out + (stream->writing ? stream->next - stream->buffer : 0);
}

// The streams on handles 0, 1 and 2. Standard output and error are flushed
// after every formatted write; they are binary on POSIX (messages end in a
// plain LF) and text on Windows (messages end in CR LF, as on DOS).
dos_stream* dos_standard_input();
dos_stream* dos_standard_output();
dos_stream* dos_standard_error();

// Flushes every stream in use (the standard ones included); used before a
// command runs and at process exit.
void dos_flush_all_streams();
// Flushes and closes every stream but the standard ones.
void dos_close_all_streams();
