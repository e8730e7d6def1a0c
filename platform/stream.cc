// Buffered streams over handles, with text mode applied a buffer at a time.
//
// All streams live in one static array: the standard input, output and error
// first, then a pool of handle_limit streams for dos_stream_open. Reading
// fills the buffer with one raw read of up to stream_buffer_size bytes at
// buffer + 1 and, in text mode, translates it in place: CR LF becomes LF,
// and a Ctrl-Z ends the file. A CR that ends a raw block is held back and
// put into buffer[0] before the next block, so a CR LF split between two
// reads still arrives as one LF, and a CR just before the end of the file is
// still delivered.
//
// A write-only stream keeps `next` at the free byte and `end` at the end of
// the room, so dos_putc stays inline. A read-write stream keeps `next` equal
// to `end` while it writes, which sends both dos_getc and dos_putc to the
// slow paths here; they switch direction: before reading, the written bytes
// are flushed; before writing, the unread bytes are given back by seeking
// the handle to the file position of the first unread byte.
#include "platform/stream.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/line_ends.h"

namespace {

constexpr int standard_stream_count = 3;
constexpr int stream_count = standard_stream_count + handle_limit;
constexpr unsigned char ctrl_z = 0x1a;

// What a read-write text stream needs to find the file position of `next`.
struct raw_block {
  long count = 0;             // bytes the last raw read returned
  bool held_cr_before = false;  // buffer[0] holds a CR of the block before
  bool ended_by_ctrl_z = false;  // a Ctrl-Z in this block ended the file
};

std::array<dos_stream, stream_count> streams;
std::array<raw_block, stream_count> raw_blocks;
bool standard_streams_ready = false;

// Room for the messages of dos_printf; a longer one is formatted again into
// room of its own size, taken from the heap for that call only.
char format_buffer[stream_buffer_size];

void prepare_standard_streams();

int index_of(const dos_stream* stream) { return static_cast<int>(stream - streams.data()); }

bool is_standard(const dos_stream* stream) { return index_of(stream) < standard_stream_count; }

// Marks the stream failed and drops its buffer; with next equal to end the
// inline paths refuse at once and every later call sees the failure.
void record_failure(dos_stream* stream, int error_number) {
  if (!stream->failed) stream->error_number = error_number;
  stream->failed = true;
  stream->next = stream->buffer;
  stream->end = stream->buffer;
}

// Sets the buffer pointers for reading with nothing buffered.
void empty_for_reading(dos_stream* stream) {
  stream->writing = false;
  stream->next = stream->buffer;
  stream->end = stream->buffer;
}

// Sets the buffer pointers for writing into an empty buffer.
void empty_for_writing(dos_stream* stream) {
  stream->writing = true;
  stream->next = stream->buffer;
  stream->end = stream->can_read ? stream->buffer : stream->buffer + stream_buffer_size;
}

void reset_stream(dos_stream* stream, int handle, bool can_read, bool can_write, bool text) {
  raw_blocks[index_of(stream)] = {};
  stream->handle = handle;
  stream->in_use = true;
  stream->can_read = can_read;
  stream->can_write = can_write;
  stream->text = text;
  stream->at_end = false;
  stream->failed = false;
  stream->error_number = 0;
  stream->held_cr = false;
  stream->flush_every_call = false;
  if (can_read) {
    empty_for_reading(stream);
  } else {
    empty_for_writing(stream);
  }
}

// Writes out the bytes from buffer to next; 0, or -1 when they are lost.
int write_buffered(dos_stream* stream) {
  std::size_t count = static_cast<std::size_t>(stream->next - stream->buffer);
  empty_for_writing(stream);
  if (count == 0) return 0;
  if (dos_write(stream->handle, stream->buffer, count) < 0) {
    record_failure(stream, errno);
    return -1;
  }
  return 0;
}

// Translates the raw bytes in [from, raw_end) in place; returns the end of
// the translated bytes. Sets held_cr or at_end as the block requires. Text
// moves only where a CR LF pair is shortened, so a block without CR is
// left where it is.
unsigned char* translate_text(dos_stream* stream, unsigned char* from, unsigned char* raw_end) {
  auto* ctrl_z_at = static_cast<unsigned char*>(std::memchr(from, ctrl_z, static_cast<std::size_t>(raw_end - from)));
  unsigned char* const limit = ctrl_z_at != nullptr ? ctrl_z_at : raw_end;
  unsigned char* out = from;
  unsigned char* in = from;
  for (;;) {
    auto* cr = static_cast<unsigned char*>(std::memchr(in, '\r', static_cast<std::size_t>(limit - in)));
    unsigned char* const stop = cr != nullptr ? cr : limit;
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(stop - in));
    out += stop - in;
    in = stop;
    if (cr == nullptr) break;
    if (cr + 1 == raw_end) {
      stream->held_cr = true;  // whether an LF follows is up to the next block
      return out;
    }
    in = cr + 1;
    if (*in != '\n') *out++ = '\r';  // a lone CR stays (also right before a Ctrl-Z)
  }
  if (ctrl_z_at != nullptr) {
    stream->at_end = true;
    raw_blocks[index_of(stream)].ended_by_ctrl_z = true;
  }
  return out;
}

// Finds the file position of `next` in a text stream by reading the last
// raw block again and stepping over it as translate_text did. Returns the
// position, or -1 with errno set.
long text_position_of_next(dos_stream* stream) {
  raw_block& block = raw_blocks[index_of(stream)];
  long after_block = dos_seek(stream->handle, 0, seek_from_current);
  if (after_block < 0) return -1;
  unsigned char* span_start = block.held_cr_before ? stream->buffer : stream->buffer + 1;
  long consumed = stream->next - span_start;
  long unread_translated = stream->end - stream->next;
  if (unread_translated == 0 && !block.ended_by_ctrl_z) return after_block - (stream->held_cr ? 1 : 0);
  long raw_size = block.count + (block.held_cr_before ? 1 : 0);
  long block_start = after_block - raw_size;
  if (dos_seek(stream->handle, block_start, seek_from_start) < 0) return -1;
  long got = 0;
  while (got < raw_size) {
    long count = dos_read(stream->handle, stream->buffer + got, static_cast<std::size_t>(raw_size - got));
    if (count < 0) return -1;
    if (count == 0) break;
    got += count;
  }
  long raw = 0;
  for (long produced = 0; produced < consumed && raw < got; ++produced) {
    bool pair = stream->buffer[raw] == '\r' && raw + 1 < got && stream->buffer[raw + 1] == '\n';
    raw += pair ? 2 : 1;
  }
  return block_start + raw;
}

// Gives back the unread bytes of a read-write stream and turns it to writing.
int switch_to_writing(dos_stream* stream) {
  if (!stream->can_write) {
    record_failure(stream, EBADF);
    return -1;
  }
  if (stream->writing) return 0;
  long position = 0;
  if (stream->text) {
    position = text_position_of_next(stream);
    if (position >= 0) position = dos_seek(stream->handle, position, seek_from_start);
  } else if (stream->next < stream->end) {
    position = dos_seek(stream->handle, -(stream->end - stream->next), seek_from_current);
  }
  stream->held_cr = false;
  stream->at_end = false;
  raw_blocks[index_of(stream)] = {};
  empty_for_writing(stream);
  if (position < 0) {
    record_failure(stream, errno);
    return -1;
  }
  return 0;
}

int switch_to_reading(dos_stream* stream) {
  if (!stream->can_read) {
    record_failure(stream, EBADF);
    return -1;
  }
  if (!stream->writing) return 0;
  int result = write_buffered(stream);
  empty_for_reading(stream);
  return result;
}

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
  stream->next = translate_line_ends(stream->next, bytes, size);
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

dos_stream* standard_stream(int index) {
  prepare_standard_streams();
  return &streams[index];
}

void prepare_standard_streams() {
  if (standard_streams_ready) return;
  standard_streams_ready = true;
  reset_stream(&streams[0], 0, true, false, true);
  reset_stream(&streams[1], 1, false, true, host_standard_streams_are_text());
  reset_stream(&streams[2], 2, false, true, host_standard_streams_are_text());
  streams[1].flush_every_call = true;
  streams[2].flush_every_call = true;
}

}  // namespace

dos_stream* dos_stream_open(int handle, const char* mode) {
  if (!dos_handle_in_use(handle)) {
    errno = EBADF;
    return nullptr;
  }
  bool can_read = false;
  bool can_write = false;
  bool text = dos_handle_is_text(handle);
  for (const char* letter = mode; *letter != '\0'; ++letter) {
    switch (*letter) {
      case 'r': can_read = true; break;
      case 'w':
      case 'a': can_write = true; break;
      case '+': can_read = can_write = true; break;
      case 'b': text = false; break;
      case 't': text = true; break;
      default: break;
    }
  }
  if (!can_read && !can_write) {
    errno = EINVAL;
    return nullptr;
  }
  prepare_standard_streams();
  for (int index = standard_stream_count; index < stream_count; ++index) {
    dos_stream* stream = &streams[index];
    if (stream->in_use) continue;
    reset_stream(stream, handle, can_read, can_write, text);
    return stream;
  }
  errno = EMFILE;
  return nullptr;
}

int dos_stream_flush(dos_stream* stream) {
  if (stream->writing) write_buffered(stream);
  return stream->failed ? -1 : 0;
}

int dos_stream_close(dos_stream* stream) {
  dos_stream_flush(stream);
  // A failed close may have lost data the file system still held.
  if (dos_close(stream->handle) < 0) record_failure(stream, errno);
  bool failed = stream->failed;
  int error_number = stream->error_number;
  if (is_standard(stream)) {
    // The standard streams stay usable: a handle reopened later gets them back.
    if (stream->can_read) empty_for_reading(stream);
  } else {
    stream->in_use = false;
    stream->handle = -1;
  }
  if (!failed) return 0;
  errno = error_number;
  return -1;
}

std::size_t dos_stream_fill(dos_stream* stream) {
  if (stream->writing && switch_to_reading(stream) < 0) return 0;
  if (!stream->can_read) {
    record_failure(stream, EBADF);
    return 0;
  }
  if (stream->next < stream->end) return static_cast<std::size_t>(stream->end - stream->next);
  raw_block& block = raw_blocks[index_of(stream)];
  for (;;) {
    empty_for_reading(stream);
    if (stream->at_end || stream->failed) return 0;
    unsigned char* raw_start = stream->buffer + 1;
    long count = dos_read(stream->handle, raw_start, stream_buffer_size);
    if (count < 0) {
      record_failure(stream, errno);
      stream->held_cr = false;
      return 0;
    }
    block = {count, stream->held_cr, false};
    unsigned char* span_start = raw_start;
    if (stream->held_cr) {
      stream->buffer[0] = '\r';
      span_start = stream->buffer;
      stream->held_cr = false;
    }
    if (count == 0) {
      // End of file: a held CR is a lone CR and is delivered.
      stream->at_end = true;
      stream->next = span_start;
      stream->end = raw_start;
      return static_cast<std::size_t>(stream->end - stream->next);
    }
    stream->next = span_start;
    stream->end = stream->text ? translate_text(stream, span_start, raw_start + count) : raw_start + count;
    if (stream->end > stream->next) return static_cast<std::size_t>(stream->end - stream->next);
    // Only a held CR came back; read on to learn what follows it.
  }
}

int dos_stream_get_slow(dos_stream* stream) {
  if (dos_stream_fill(stream) == 0) return end_of_stream;
  return *stream->next++;
}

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

int dos_stream_write_span(dos_stream* stream, const unsigned char* bytes, std::size_t size) {
  if (stream->failed || (!stream->writing && switch_to_writing(stream) < 0)) return -1;
  return stream->text ? put_text(stream, bytes, size) : put_plain(stream, bytes, size);
}

int dos_printf(dos_stream* stream, const char* format, ...) {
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

dos_stream* dos_standard_input() { return standard_stream(0); }
dos_stream* dos_standard_output() { return standard_stream(1); }
dos_stream* dos_standard_error() { return standard_stream(2); }

void dos_flush_all_streams() {
  prepare_standard_streams();
  for (dos_stream& stream : streams) {
    if (stream.in_use && stream.writing) dos_stream_flush(&stream);
  }
}

void dos_close_all_streams() {
  for (int index = standard_stream_count; index < stream_count; ++index) {
    if (streams[index].in_use) dos_stream_close(&streams[index]);
  }
}
