// Writing into streams: plain bytes, text with each LF as CR LF, and
// formatted messages.
//
// A write-only stream keeps `next` at the free byte and `end` at the end of
// the room, so dos_putc stays inline; this file takes the rest. Bytes go
// into the buffer, which is written out only when it is full (or flushed),
// so every raw write but the last of a stream is a whole buffer. Text goes
// through translate_text_lines (either translator), which puts a block at a
// time and so reads and writes a little past the bytes it puts: the
// buffer's slack gives it the room, and bytes from a caller are handed to it
// from a copy with room after them.
#include "platform/stream.h"

#include <errno.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/handle_writes.h"
#include "platform/line_ends.h"
#include "platform/stream_internal.h"

namespace {

// Room for the messages of dos_printf; a longer one is formatted again into
// room of its own size, taken from the heap for that call only.
char format_buffer[message_room];

// Room left for writing in the buffer of a stream that is writing.
std::size_t room_left(const dos_stream* stream) {
  return static_cast<std::size_t>(stream->buffer + stream_buffer_size - stream->next);
}

// Puts bytes that need no translation into the buffer, flushing when full.
int put_plain(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    if (room_left(stream) == 0 && write_buffered(stream) < 0) return -1;
    std::size_t chunk = size < room_left(stream) ? size : room_left(stream);
    std::memcpy(stream->next, bytes, chunk);
    stream->next += chunk;
    if (stream->can_read) stream->end = stream->next;
    bytes += chunk;
    size -= chunk;
  }
  return 0;
}

// The translator may read and write a block past the bytes it puts; a
// stream buffer's slack gives it that room.
static_assert(stream_buffer_slack >= line_end_block_size);

// Translates bytes that fit the room even if every one were an LF straight
// into the buffer; the last block may go on into the buffer's slack.
void put_translated(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  stream->next = translate_text_lines(stream->next, bytes, size);
  if (stream->can_read) stream->end = stream->next;
}

// Pieces smaller than this go line by line (see put_text_in_pieces).
constexpr std::size_t text_piece_minimum = 64;

// As put_text, for bytes that do not all fit the room at once.
int put_text_in_pieces(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  static constexpr unsigned char line_end[] = {'\r', '\n'};
  while (size > 0) {
    // While the room would hold a piece even if every byte were an LF, the
    // piece is translated at once. Near the end of the room the bytes go
    // line by line, so the buffer still fills to its last byte before it is
    // written, as with one byte at a time.
    const std::size_t piece = std::min(size, room_left(stream) / 2);
    if (piece == size || piece >= text_piece_minimum) {
      put_translated(stream, bytes, piece);
      bytes += piece;
      size -= piece;
      continue;
    }
    const void* newline = std::memchr(bytes, '\n', size);
    std::size_t plain = newline ? static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - bytes) : size;
    if (put_plain(stream, bytes, plain) < 0) return -1;
    bytes += plain;
    size -= plain;
    if (size > 0) {
      if (put_plain(stream, line_end, 2) < 0) return -1;
      ++bytes;
      --size;
    }
  }
  return 0;
}

// Puts bytes with each LF as CR LF, flushing when the buffer is full; 0 or
// -1. The bytes must be readable line_end_block_size bytes past their end.
// Most writes fit the room and take one step.
inline int put_text(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  if (2 * size <= room_left(stream)) {
    put_translated(stream, bytes, size);
    return 0;
  }
  return put_text_in_pieces(stream, bytes, size);
}

}  // namespace

int dos_stream_put_slow(dos_stream* stream, int c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (dos_stream_write(stream, &byte, 1) < 0) return end_of_stream;
  return byte;
}

int dos_stream_write(dos_stream* stream, const void* bytes, std::size_t size) {
  if (stream->failed || (!stream->writing && switch_to_writing(stream) < 0)) return -1;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  if (!stream->text) return put_plain(stream, from, size);
  // The caller's bytes cannot be read past their end: all but the last block
  // go from where they are, and the last from a copy with room after it.
  const std::size_t bulk = size > line_end_block_size ? size - line_end_block_size : 0;
  if (put_text(stream, from, bulk) < 0) return -1;
  const std::size_t rest = size - bulk;
  unsigned char last_bytes[2 * line_end_block_size] = {};
  if (rest > 0) std::memcpy(last_bytes, from + bulk, rest);
  return put_text(stream, last_bytes, rest);
}

int dos_stream_write_span_slow(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  // Only text gains from bytes that may be read past; binary goes the
  // general way.
  if (!stream->text) return dos_stream_write(stream, bytes, size);
  if (stream->failed || (!stream->writing && switch_to_writing(stream) < 0)) return -1;
  return put_text(stream, bytes, size);
}

int dos_printf(dos_stream* stream, const char* format, ...) {
  // A message comes after a write behind that failed only once that failure
  // has had its say (which may end the run before this message).
  settle_write_behind();
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list arguments_again;
  va_copy(arguments_again, arguments);
  int length = std::vsnprintf(format_buffer, sizeof format_buffer, format, arguments);
  va_end(arguments);
  const char* text = format_buffer;
  std::unique_ptr<char[]> long_text;
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof format_buffer) {
    const std::size_t room = static_cast<std::size_t>(length) + 1;
    long_text.reset(new (std::nothrow) char[room]);
    if (long_text == nullptr) {
      errno = ENOMEM;
      length = -1;
    } else if (std::vsnprintf(long_text.get(), room, format, arguments_again) != length) {
      errno = EOVERFLOW;
      length = -1;
    }
    text = long_text.get();
  }
  va_end(arguments_again);
  // A message that cannot be formatted is not written; only this call fails,
  // and the stream goes on as it was.
  if (length < 0) return -1;
  if (dos_stream_write(stream, text, static_cast<std::size_t>(length)) < 0) return -1;
  if (stream->flush_every_call && dos_stream_flush(stream) < 0) return -1;
  return length;
}

int dos_put_line(dos_stream* stream, const char* text) {
  settle_write_behind();
  const std::size_t length = std::strlen(text);
  if (length + 1 >= sizeof format_buffer) return dos_printf(stream, "%s\n", text);
  // The line goes out as the formatted message would: in one write.
  std::memcpy(format_buffer, text, length);
  format_buffer[length] = '\n';
  if (dos_stream_write(stream, format_buffer, length + 1) < 0) return -1;
  if (stream->flush_every_call && dos_stream_flush(stream) < 0) return -1;
  return static_cast<int>(length + 1);
}
