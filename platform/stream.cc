// The pool of buffered streams over handles, and reading with text mode
// applied a buffer at a time.
//
// All streams live in one static array: the standard input, output and error
// first, then a pool of handle_limit streams for dos_stream_open. Reading
// fills the buffer with one raw read of up to stream_read_size bytes at
// buffer + 1 and, in text mode, translates it in place: CR LF becomes LF,
// and a Ctrl-Z ends the file. A CR that ends a raw block is held back and
// put into buffer[0] before the next block, so a CR LF split between two
// reads still arrives as one LF, and a CR just before the end of the file is
// still delivered. A read-only stream on a regular file whose reads have
// delivered just the bytes the file had at its open (dos_has_read_whole_file)
// is at its end after a short read, without the read that would return
// nothing. Writing is in platform/stream_write.cc; the direction
// switch of read-write streams, which reading and writing call when a stream
// turns, is in platform/stream_direction.cc.
#include "platform/stream.h"

#include <errno.h>

#include <array>
#include <cstring>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/stream_internal.h"

namespace {

constexpr unsigned char ctrl_z = 0x1a;

std::array<dos_stream, stream_count> streams;
bool standard_streams_ready = false;

bool is_standard(const dos_stream* stream) { return stream_index(stream) < standard_stream_count; }

void reset_stream(dos_stream* stream, int handle, bool can_read, bool can_write, bool text) {
  raw_block_of(stream) = {};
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
  stream->write_behind = false;
  stream->last_flushed = end_of_stream;
  stream->written_out = 0;
  if (can_read) {
    empty_for_reading(stream);
  } else {
    empty_for_writing(stream);
  }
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

dos_stream* standard_stream(int index) {
  prepare_standard_streams();
  return &streams[index];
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
    raw_block_of(stream).ended_by_ctrl_z = true;
  }
  return out;
}

}  // namespace

int stream_index(const dos_stream* stream) { return static_cast<int>(stream - streams.data()); }

void record_failure(dos_stream* stream, int error_number) {
  if (!stream->failed) stream->error_number = error_number;
  stream->failed = true;
  stream->next = stream->buffer;
  stream->end = stream->buffer;
}

void empty_for_reading(dos_stream* stream) {
  stream->writing = false;
  stream->next = stream->buffer;
  stream->end = stream->buffer;
}

void empty_for_writing(dos_stream* stream) {
  stream->writing = true;
  stream->next = stream->buffer;
  stream->end = stream->can_read ? stream->buffer : stream->buffer + stream_buffer_size;
}

int write_buffered(dos_stream* stream) {
  std::size_t count = static_cast<std::size_t>(stream->next - stream->buffer);
  empty_for_writing(stream);
  if (count == 0) return 0;
  stream->last_flushed = stream->buffer[count - 1];
  stream->written_out += static_cast<long long>(count);
  const bool behind = stream->write_behind && count == stream_buffer_size;
  if ((behind ? dos_write_behind(stream->handle, stream->buffer, count)
              : dos_write(stream->handle, stream->buffer, count)) < 0) {
    record_failure(stream, errno);
    return -1;
  }
  return 0;
}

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

void dos_stream_write_behind(dos_stream* stream) {
  if (stream->can_write && !stream->can_read) stream->write_behind = true;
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
  raw_block& block = raw_block_of(stream);
  for (;;) {
    empty_for_reading(stream);
    if (stream->at_end || stream->failed) return 0;
    unsigned char* raw_start = stream->buffer + 1;
    long count = dos_read(stream->handle, raw_start, stream_read_size);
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
    if (static_cast<std::size_t>(count) < stream_read_size && !stream->can_write &&
        dos_has_read_whole_file(stream->handle)) {
      // This short read took a regular file to its size: it is at its end
      // now, with no read to tell, and a CR held for its LF is a lone CR.
      if (stream->held_cr) *stream->end++ = '\r';
      stream->held_cr = false;
      stream->at_end = true;
    }
    if (stream->end > stream->next) return static_cast<std::size_t>(stream->end - stream->next);
    // Only a held CR came back; read on to learn what follows it.
  }
}

int dos_stream_get_slow(dos_stream* stream) {
  if (dos_stream_fill(stream) == 0) return end_of_stream;
  return *stream->next++;
}

dos_stream* dos_standard_input() { return standard_stream(0); }
dos_stream* dos_standard_output() { return standard_stream(1); }
dos_stream* dos_standard_error() { return standard_stream(2); }

void dos_flush_all_streams() {
  prepare_standard_streams();
  for (dos_stream& stream : streams) {
    if (stream.in_use && stream.writing) dos_stream_flush(&stream);
  }
  dos_settle_write_behind();  // all of it is written before a command runs or the process ends
}

void dos_close_all_streams() {
  for (int index = standard_stream_count; index < stream_count; ++index) {
    if (streams[index].in_use) dos_stream_close(&streams[index]);
  }
}
