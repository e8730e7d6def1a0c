// Writes behind the program: what reaches the file, and when a failed one is
// told. Failures are injected through the POSIX call table; the writer
// calls it from its own thread, after the hand-over that orders it.
#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/handles.h"
#include "platform/stream.h"
#include "tests/platform/platform_fixture.h"

namespace {

using WriteBehind = platform_test;

int writes_seen = 0;
int failing_write = 0;  // the write that fails with ENOSPC, 0 for none

long write_failing_with_enospc(int fd, const void* buffer, std::size_t size) {
  if (++writes_seen == failing_write) {
    errno = ENOSPC;
    return -1;
  }
  return real_posix_calls().write(fd, buffer, size);
}

void fail_write(int number) {
  writes_seen = 0;
  failing_write = number;
  active_posix_calls().write = write_failing_with_enospc;
}

dos_stream* open_written_behind(const char* name, const char* mode) {
  const int handle = dos_open(name, open_write_only | open_create | open_truncate);
  dos_stream* stream = handle < 0 ? nullptr : dos_stream_open(handle, mode);
  if (stream != nullptr) dos_stream_write_behind(stream);
  return stream;
}

// Lines enough for size bytes and a few more.
std::string lines_for(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

// Writes text in pieces of 1000 bytes; false when a write failed.
bool write_in_pieces(dos_stream* stream, const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += 1000) {
    if (dos_stream_write(stream, text.data() + at, std::min<std::size_t>(1000, text.size() - at)) < 0) return false;
  }
  return true;
}

// Several full buffers and a last part, in text and in binary mode: the
// file holds every byte in order, as it would without writes behind.
TEST_F(WriteBehind, EveryByteArrivesInOrder) {
  const std::string text = lines_for(3 * stream_buffer_size + 1000);
  std::string with_cr_lf;
  for (char c : text) with_cr_lf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const char* mode : {"wt", "wb"}) {
    SCOPED_TRACE(mode);
    dos_stream* stream = open_written_behind("out", mode);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(write_in_pieces(stream, text));
    EXPECT_EQ(dos_stream_close(stream), 0);
    EXPECT_EQ(read_file("out"), mode[1] == 't' ? with_cr_lf : text);
  }
}

// A full buffer whose write failed behind the program makes the stream fail
// with the write's errno: at its next write when more full buffers follow,
// at its close when none does.
TEST_F(WriteBehind, AFailedWriteFailsTheStreamAtItsNextWriteOrClose) {
  struct row {
    const char* name;
    int failing;           // the write that fails
    std::size_t size;      // bytes written
    bool write_fails;      // a later write of the stream fails, not only its close
  };
  const row rows[] = {
      {"the first of four buffers", 1, 4 * stream_buffer_size, true},
      {"the last full buffer", 2, 2 * stream_buffer_size + 100, false},
      {"the last part, written at the close", 3, 2 * stream_buffer_size + 100, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fail_write(r.failing);
    dos_stream* stream = open_written_behind("out", "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write_in_pieces(stream, std::string(r.size, 'x')), !r.write_fails);
    EXPECT_EQ(dos_stream_close(stream), -1);
    EXPECT_EQ(errno, ENOSPC);
    restore_real_posix_calls();
  }
}

// A failed write behind is the handle's to report, once, at its next write
// or close, whichever handle it is and however little that write carries:
// handle 0 is no "none", and an empty write is no success.
TEST_F(WriteBehind, AFailedWriteIsReportedOnceByItsHandlesNextCall) {
  struct row {
    const char* name;
    bool on_handle_0;   // standard input closed, so the output takes handle 0
    bool empty_write;   // the next call is a write of no bytes, before the close
  };
  const row rows[] = {
      {"handle 0, at its close", true, false},
      {"an empty write after it", false, true},
  };
  const std::string bytes(100, 'x');
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int saved_input = dup(0);
    ASSERT_GE(saved_input, 0);
    if (r.on_handle_0) {
      ASSERT_EQ(dos_close(0), 0);
    }
    const int handle = dos_open("out", open_write_only | open_create | open_truncate);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(handle == 0, r.on_handle_0);
    fail_write(1);
    EXPECT_EQ(dos_write_behind(handle, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    if (r.empty_write) {
      errno = 0;
      EXPECT_EQ(dos_write_behind(handle, bytes.data(), 0), -1);
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_EQ(dos_close(handle), 0);  // told once
    } else {
      errno = 0;
      EXPECT_EQ(dos_close(handle), -1);
      EXPECT_EQ(errno, ENOSPC);
    }
    restore_real_posix_calls();
    dup2(saved_input, 0);
    close(saved_input);
    dos_restore_standard_handles();
  }
}

int handler_calls = 0;
bool other_file_there_at_handler = false;
dos_stream* other_stream = nullptr;  // a stream the act writes a message to
std::ptrdiff_t buffered_at_handler = 0;

void note_failure() {
  ++handler_calls;
  other_file_there_at_handler = std::filesystem::exists("other");
  buffered_at_handler = other_stream == nullptr ? 0 : other_stream->next - other_stream->buffer;
}

// A failed write behind is handed to the program's handler once, before a
// call on another file, or a message, goes ahead (the message is not even
// in its stream's buffer yet); the stream still fails at its close.
TEST_F(WriteBehind, AFailedWriteIsHandedOverBeforeAnythingElseHappens) {
  struct row {
    const char* name;
    bool message;  // the act is a message to a stream on "other", opened before; else the open of "other"
  };
  const row rows[] = {{"an open", false}, {"a message", true}};
  dos_on_failed_write_behind(note_failure);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove("other");
    other_stream = r.message ? dos_stream_open(dos_open("other", open_write_only | open_create), "wb") : nullptr;
    fail_write(1);
    handler_calls = 0;
    dos_stream* stream = open_written_behind("out", "wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(write_in_pieces(stream, std::string(stream_buffer_size + 1, 'x')));  // one full buffer goes behind
    if (r.message) {
      EXPECT_EQ(dos_printf(other_stream, "message\n"), 8);
      EXPECT_EQ(handler_calls, 1);
      EXPECT_EQ(buffered_at_handler, 0);
      EXPECT_EQ(dos_stream_close(other_stream), 0);
      other_stream = nullptr;
    } else {
      EXPECT_GE(dos_close(dos_open("other", open_write_only | open_create)), 0);
      EXPECT_FALSE(other_file_there_at_handler);
    }
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(dos_stream_close(stream), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(handler_calls, 1);
    restore_real_posix_calls();
  }
  dos_on_failed_write_behind(nullptr);
}

}  // namespace
