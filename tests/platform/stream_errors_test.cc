// Failures of reads, writes and closes under streams and handles, injected
// through the POSIX call table.
#include <errno.h>

#include <string>

#include "platform/handles.h"
#include "platform/stream.h"
#include "tests/platform/platform_fixture.h"

namespace {

using StreamErrors = platform_test;

// Calls of the faked entry so far, and the call that fails.
int calls_seen = 0;
int failing_call = 0;

long write_failing_with_enospc(int fd, const void* buffer, std::size_t size) {
  if (++calls_seen == failing_call) {
    errno = ENOSPC;
    return -1;
  }
  return real_posix_calls().write(fd, buffer, size);
}

long read_failing_with_eio(int fd, void* buffer, std::size_t size) {
  if (++calls_seen == failing_call) {
    errno = EIO;
    return -1;
  }
  return real_posix_calls().read(fd, buffer, size);
}

// Closes the real descriptor, so nothing leaks, and reports a lost write.
int close_failing_with_eio(int fd) {
  real_posix_calls().close(fd);
  errno = EIO;
  return -1;
}

// Interrupted first, then one byte at a time: the caller must retry and loop.
long write_interrupted_and_short(int fd, const void* buffer, std::size_t size) {
  if (++calls_seen == 1) {
    errno = EINTR;
    return -1;
  }
  return real_posix_calls().write(fd, buffer, size < 1 ? size : 1);
}

// Half of the first write goes out; every later one fails with EIO.
long write_half_then_failing(int fd, const void* buffer, std::size_t size) {
  if (++calls_seen == 1) return real_posix_calls().write(fd, buffer, size / 2);
  errno = EIO;
  return -1;
}

long read_interrupted_first(int fd, void* buffer, std::size_t size) {
  if (++calls_seen == 1) {
    errno = EINTR;
    return -1;
  }
  return real_posix_calls().read(fd, buffer, size);
}

dos_stream* open_stream(const char* name, int open_mode, const char* mode) {
  int handle = dos_open(name, open_mode);
  return handle < 0 ? nullptr : dos_stream_open(handle, mode);
}

// A read error must not pass for the end of the file.
TEST_F(StreamErrors, AReadErrorIsNotTheEndOfTheFile) {
  write_file("in", std::string(stream_read_size + 100, 'x'));
  calls_seen = 0;
  failing_call = 2;
  active_posix_calls().read = read_failing_with_eio;
  dos_stream* stream = open_stream("in", open_read_only, "rb");
  ASSERT_NE(stream, nullptr);
  std::size_t delivered = 0;
  while (dos_getc(stream) != end_of_stream) ++delivered;
  EXPECT_EQ(delivered, stream_read_size);
  EXPECT_TRUE(dos_stream_failed(stream));
  EXPECT_EQ(stream->error_number, EIO);
  EXPECT_EQ(dos_stream_fill(stream), 0u);
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(errno, EIO);
}

TEST_F(StreamErrors, TheEndOfTheFileIsNotAFailure) {
  write_file("in", "abc");
  dos_stream* stream = open_stream("in", open_read_only, "r");
  ASSERT_NE(stream, nullptr);
  while (dos_getc(stream) != end_of_stream) {
  }
  EXPECT_FALSE(dos_stream_failed(stream));
  EXPECT_EQ(dos_stream_close(stream), 0);
}

// Output lost in a full buffer must be reported at close, however the bytes
// were written.
TEST_F(StreamErrors, AWriteFailingWithEnospcMakesCloseReportFailure) {
  calls_seen = 0;
  failing_call = 3;
  active_posix_calls().write = write_failing_with_enospc;
  dos_stream* stream = open_stream("out", open_write_only | open_create, "wb");
  ASSERT_NE(stream, nullptr);
  std::string block(stream_buffer_size, 'x');
  for (int round = 0; round < 4; ++round) dos_stream_write(stream, block.data(), block.size());
  EXPECT_TRUE(dos_stream_failed(stream));
  EXPECT_EQ(dos_putc('y', stream), end_of_stream);
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(StreamErrors, AWriteFailingInTheFinalFlushMakesCloseReportFailure) {
  calls_seen = 0;
  failing_call = 1;
  active_posix_calls().write = write_failing_with_enospc;
  dos_stream* stream = open_stream("out", open_write_only | open_create, "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(dos_putc('a', stream), 'a');
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(StreamErrors, AFailedCloseIsReportedByHandleAndStream) {
  write_file("f", "");
  int descriptors = count_open_descriptors();
  active_posix_calls().close = close_failing_with_eio;
  int handle = dos_open("f", open_write_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_close(handle), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(dos_handle_in_use(handle));

  dos_stream* stream = open_stream("f", open_write_only, "w");
  ASSERT_NE(stream, nullptr);
  dos_putc('a', stream);
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(read_file("f"), "a");
  EXPECT_EQ(count_open_descriptors(), descriptors);
}

TEST_F(StreamErrors, InterruptedAndShortWritesStillWriteEverything) {
  calls_seen = 0;
  active_posix_calls().write = write_interrupted_and_short;
  int handle = dos_create("out", permission_everyone_read_write);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_write(handle, "hello", 5), 5);
  EXPECT_EQ(dos_close(handle), 0);
  EXPECT_EQ(read_file("out"), "hello");
  EXPECT_EQ(calls_seen, 6);
}

// A write that fails after part of it went out reports -1 with the reason,
// never the count of the part, which a caller would take for progress.
TEST_F(StreamErrors, AWriteThatFailsPartWayReturnsMinusOne) {
  calls_seen = 0;
  active_posix_calls().write = write_half_then_failing;
  const int handle = dos_create("out", permission_everyone_read_write);
  ASSERT_GE(handle, 0);
  errno = 0;
  EXPECT_EQ(dos_write(handle, "hello", 5), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(dos_close(handle), 0);
}

// A stream that failed refuses every later write, an empty one of text
// spans included, so no caller takes the lost bytes for written.
TEST_F(StreamErrors, AFailedStreamRefusesAnEmptySpanWrite) {
  calls_seen = 0;
  failing_call = 1;
  active_posix_calls().write = write_failing_with_enospc;
  dos_stream* stream = open_stream("out", open_write_only | open_create, "wt");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->text);
  const std::string text(stream_buffer_size, 'x');
  dos_stream_write(stream, text.data(), text.size());
  dos_stream_flush(stream);
  ASSERT_TRUE(dos_stream_failed(stream));
  const unsigned char nothing[line_end_block_size] = {};
  EXPECT_EQ(dos_stream_write_span(stream, nothing, 0), -1);
  EXPECT_EQ(dos_stream_close(stream), -1);
}

TEST_F(StreamErrors, AnInterruptedReadIsRetried) {
  write_file("in", "abc");
  calls_seen = 0;
  active_posix_calls().read = read_interrupted_first;
  int handle = dos_open("in", open_read_only);
  ASSERT_GE(handle, 0);
  char bytes[8] = {};
  EXPECT_EQ(dos_read(handle, bytes, sizeof bytes), 3);
  EXPECT_STREQ(bytes, "abc");
  EXPECT_EQ(dos_close(handle), 0);
}

TEST_F(StreamErrors, WritingToAReadOnlyStreamFailsIt) {
  write_file("in", "abc");
  dos_stream* stream = open_stream("in", open_read_only, "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(dos_putc('x', stream), end_of_stream);
  EXPECT_TRUE(dos_stream_failed(stream));
  EXPECT_EQ(dos_stream_close(stream), -1);
  EXPECT_EQ(read_file("in"), "abc");
}

TEST_F(StreamErrors, ThePoolRunsOutWithoutHarm) {
  write_file("f", "");
  int handle = dos_open("f", open_read_only);
  ASSERT_GE(handle, 0);
  dos_stream* taken[handle_limit];
  for (dos_stream*& stream : taken) {
    stream = dos_stream_open(handle, "r");
    ASSERT_NE(stream, nullptr);
  }
  EXPECT_EQ(dos_stream_open(handle, "r"), nullptr);
  EXPECT_EQ(dos_stream_open(handle_limit - 1, "r"), nullptr);
  // All share one handle: the first close closes it, the others find it gone.
  EXPECT_EQ(dos_stream_close(taken[0]), 0);
  for (int i = 1; i < handle_limit; ++i) dos_stream_close(taken[i]);
  EXPECT_NE(dos_stream_open(dos_open("f", open_read_only), "r"), nullptr);
  dos_close_all_streams();
}

}  // namespace
