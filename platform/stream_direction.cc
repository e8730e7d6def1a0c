// The read-write direction switch, which only read-write streams take.
//
// A read-write stream keeps `next` equal to `end` while it writes, which
// sends both dos_getc and dos_putc to the slow paths; they switch direction
// here. Before reading, the written bytes are flushed. Before writing, the
// unread bytes are given back by seeking the handle to the file position of
// the first unread byte. In binary that is the handle's position less the
// unread bytes; in text, where a CR LF on disk is one LF in the buffer and
// a Ctrl-Z may have cut the block short, the last raw block is read again
// and stepped over as reading translated it, up to `next`.
#include "platform/stream_internal.h"

#include <errno.h>

#include <array>

#include "platform/handles.h"

namespace {

std::array<raw_block, stream_count> raw_blocks;

// Finds the file position of `next` in a text stream by reading the last
// raw block again and stepping over it as reading translated it (see
// translate_text in platform/stream.cc). Returns the position, or -1 with
// errno set.
long text_position_of_next(dos_stream* stream) {
  raw_block& block = raw_block_of(stream);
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

}  // namespace

raw_block& raw_block_of(const dos_stream* stream) { return raw_blocks[stream_index(stream)]; }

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
  raw_block_of(stream) = {};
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
