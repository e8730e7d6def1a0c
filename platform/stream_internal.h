// What the stream files share, and nothing else includes: the steps on a
// stream's buffer that the pool, the writing and the direction switch all
// take (platform/stream.cc), and the direction switch of read-write streams
// (platform/stream_direction.cc).
#pragma once

#include "platform/handles.h"
#include "platform/stream.h"

// The one static array of streams holds the standard streams 0-2, then the
// pool of dos_stream_open.
inline constexpr int standard_stream_count = 3;
inline constexpr int stream_count = standard_stream_count + handle_limit;
// The index of a stream in that array.
int stream_index(const dos_stream* stream);

// Marks the stream failed and drops its buffer; with next equal to end the
// inline paths refuse at once and every later call sees the failure.
void record_failure(dos_stream* stream, int error_number);
// Sets the buffer pointers for reading with nothing buffered.
void empty_for_reading(dos_stream* stream);
// Sets the buffer pointers for writing into an empty buffer.
void empty_for_writing(dos_stream* stream);
// Writes out the bytes from buffer to next; 0, or -1 when they are lost.
int write_buffered(dos_stream* stream);

// What a read-write text stream needs to find the file position of `next`;
// reading keeps it for the last raw block of each stream.
struct raw_block {
  long count = 0;                // bytes the last raw read returned
  bool held_cr_before = false;   // buffer[0] holds a CR of the block before
  bool ended_by_ctrl_z = false;  // a Ctrl-Z in this block ended the file
};
raw_block& raw_block_of(const dos_stream* stream);

// Gives back the unread bytes of a read-write stream and turns it to
// writing; 0, or -1 with the stream failed (EBADF when it cannot write).
int switch_to_writing(dos_stream* stream);
// Writes out the buffered bytes of a read-write stream and turns it to
// reading; 0, or -1 with the stream failed (EBADF when it cannot read).
int switch_to_reading(dos_stream* stream);
