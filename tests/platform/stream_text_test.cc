// Text and binary streams: what arrives from the bytes on disk, what reaches
// the disk from the bytes written, span reading, and read-write streams.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>

#include "platform/handles.h"
#include "platform/stream.h"
#include "tests/platform/platform_fixture.h"

namespace {

using StreamText = platform_test;

constexpr std::size_t block = stream_read_size;  // the bytes one raw read takes
constexpr std::size_t room = stream_buffer_size;  // the bytes written out at once when the buffer is full

std::string repeat(std::size_t count, char c) { return std::string(count, c); }

dos_stream* open_stream(const char* name, int open_mode, const char* mode) {
  int handle = dos_open(name, open_mode);
  return handle < 0 ? nullptr : dos_stream_open(handle, mode);
}

std::string read_by_getc(dos_stream* stream) {
  std::string bytes;
  for (int c = dos_getc(stream); c != end_of_stream; c = dos_getc(stream)) bytes += static_cast<char>(c);
  return bytes;
}

std::string read_by_spans(dos_stream* stream) {
  std::string bytes;
  for (std::size_t count = dos_stream_fill(stream); count > 0; count = dos_stream_fill(stream)) {
    EXPECT_EQ(count, static_cast<std::size_t>(stream->end - stream->next));
    bytes.append(reinterpret_cast<const char*>(stream->next), count);
    stream->next = stream->end;
  }
  return bytes;
}

struct read_case {
  const char* name;
  std::string on_disk;
  std::string read;
};

const read_case text_read_cases[] = {
    {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
    {"a lone CR stays", "a\rb\r\r\n", "a\rb\r\n"},
    {"a lone LF stays", "a\nb", "a\nb"},
    {"CR at the end of the file is delivered", "ab\r", "ab\r"},
    {"a file of one CR", "\r", "\r"},
    {"Ctrl-Z ends the file", "ab\x1a" "cd\r\n", "ab"},
    {"Ctrl-Z first", "\x1a" "ab", ""},
    {"Ctrl-Z in the second buffer still ends the file",
     repeat(block + 10, 'x') + "\x1a" "rest", repeat(block + 10, 'x')},
    {"CR ends one raw read and LF starts the next",
     repeat(block - 1, 'x') + "\r\nz", repeat(block - 1, 'x') + "\nz"},
    {"CR ends one raw read and a lone CR follows",
     repeat(block - 1, 'x') + "\r\rz", repeat(block - 1, 'x') + "\r\rz"},
    {"CR ends one raw read and Ctrl-Z starts the next",
     repeat(block - 1, 'x') + "\r\x1a" "z", repeat(block - 1, 'x') + "\r"},
    {"CR ends one raw read and the file", repeat(block - 1, 'x') + "\r", repeat(block - 1, 'x') + "\r"},
    {"an empty file", "", ""},
};

TEST_F(StreamText, TextReadingTranslatesLineEndsAndStopsAtCtrlZ) {
  for (const read_case& row : text_read_cases) {
    SCOPED_TRACE(row.name);
    write_file("in", row.on_disk);
    dos_stream* by_getc = open_stream("in", open_read_only | open_text, "r");
    ASSERT_NE(by_getc, nullptr);
    EXPECT_EQ(read_by_getc(by_getc), row.read);
    EXPECT_FALSE(dos_stream_failed(by_getc));
    // Nothing after the end is ever delivered, however often one asks.
    EXPECT_EQ(dos_getc(by_getc), end_of_stream);
    EXPECT_EQ(dos_stream_fill(by_getc), 0u);
    EXPECT_EQ(dos_stream_close(by_getc), 0);

    dos_stream* by_spans = open_stream("in", open_read_only, "rt");
    ASSERT_NE(by_spans, nullptr);
    EXPECT_EQ(read_by_spans(by_spans), row.read);
    EXPECT_EQ(dos_stream_close(by_spans), 0);
  }
}

long reads_made = 0;  // read calls counted by counting_read
long counting_read(int fd, void* buffer, std::size_t size) {
  ++reads_made;
  return real_posix_calls().read(fd, buffer, size);
}
// A read of at most 30 bytes: short, yet not at the end.
long thirty_byte_read(int fd, void* buffer, std::size_t size) {
  ++reads_made;
  return real_posix_calls().read(fd, buffer, size < 30 ? size : 30);
}

// A regular file read from its start needs no read to learn its end once a
// short read has brought just the bytes it had at the open, a CR at its end
// included; a full buffer, a read that stops short of the end, or more
// bytes than the open found still ask for another.
TEST_F(StreamText, AShortReadToTheSizeOfAFileIsItsEnd) {
  struct row {
    const char* name;
    std::size_t size;
    long (*read)(int, void*, std::size_t);
    long reads;
  };
  const row rows[] = {
      {"empty", 0, counting_read, 1},
      {"under a buffer", 100, counting_read, 1},
      {"a buffer less one", block - 1, counting_read, 1},
      {"a buffer", block, counting_read, 2},
      {"a buffer and one", block + 1, counting_read, 2},
      {"reads short of the end", 100, thirty_byte_read, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string bytes = repeat(r.size == 0 ? 0 : r.size - 1, 'x') + (r.size == 0 ? "" : "\r");
    write_file("in", bytes);
    reads_made = 0;
    active_posix_calls().read = r.read;
    dos_stream* stream = open_stream("in", open_read_only, "rt");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_by_spans(stream), bytes);
    EXPECT_EQ(reads_made, r.reads);
    EXPECT_EQ(dos_stream_close(stream), 0);
    restore_real_posix_calls();
  }

  // A file that delivers more than its size at the open said, as those of
  // /proc do, is read on to its end.
  write_file("in", "");
  reads_made = 0;
  active_posix_calls().read = [](int, void* buffer, std::size_t size) -> long {
    if (++reads_made > 2) return 0;
    std::memset(buffer, 'p', size < 100 ? size : 100);
    return size < 100 ? static_cast<long>(size) : 100;
  };
  dos_stream* pseudo = open_stream("in", open_read_only, "rt");
  ASSERT_NE(pseudo, nullptr);
  EXPECT_EQ(read_by_spans(pseudo), repeat(200, 'p'));
  EXPECT_EQ(dos_stream_close(pseudo), 0);
  restore_real_posix_calls();

  // Bytes added after the open and before the first read are read too.
  write_file("in", "ab");
  dos_stream* stream = open_stream("in", open_read_only, "rt");
  ASSERT_NE(stream, nullptr);
  write_file("in", "abcd");
  EXPECT_EQ(read_by_spans(stream), "abcd");
  EXPECT_EQ(dos_stream_close(stream), 0);
}

// A CR that ended a stream's last read waits for the next read to tell
// whether an LF follows; closed meanwhile, the stream must take it along,
// and the next stream opened in its place must start without it.
TEST_F(StreamText, ACrHeldAtACloseDoesNotReachTheNextStream) {
  write_file("first", repeat(block - 1, 'a') + "\r\nrest");
  write_file("second", "xyz");
  dos_stream* first = open_stream("first", open_read_only, "rt");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dos_getc(first), 'a');
  EXPECT_TRUE(first->held_cr);
  EXPECT_EQ(dos_stream_close(first), 0);
  dos_stream* second = open_stream("second", open_read_only, "rt");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, first) << "the second stream is meant to take the first one's place";
  EXPECT_EQ(read_by_getc(second), "xyz");
  EXPECT_EQ(dos_stream_close(second), 0);
}

TEST_F(StreamText, BinaryReadingDeliversTheBytesOnDisk) {
  for (const read_case& row : text_read_cases) {
    SCOPED_TRACE(row.name);
    write_file("in", row.on_disk);
    dos_stream* stream = open_stream("in", open_read_only | open_text, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_by_getc(stream), row.on_disk);
    EXPECT_EQ(dos_stream_close(stream), 0);
  }
}

struct write_case {
  const char* name;
  std::string written;
  std::string on_disk;
};

const write_case text_write_cases[] = {
    {"LF goes out as CR LF", "a\nb\n", "a\r\nb\r\n"},
    {"a CR is written as it is", "a\r\n", "a\r\r\n"},
    {"no line end", "abc", "abc"},
    {"LF as the last byte of a full buffer", repeat(room - 1, 'x') + "\nz", repeat(room - 1, 'x') + "\r\nz"},
    {"more than a buffer of line ends", repeat(room, '\n'), [] {
       std::string pairs;
       for (std::size_t i = 0; i < room; ++i) pairs += "\r\n";
       return pairs;
     }()},
    {"nothing", "", ""},
};

// The three ways bytes go into a stream; each returns 0 or -1.
struct stream_writer {
  const char* name;
  int (*write)(dos_stream* stream, const std::string& bytes);
};

const stream_writer writers[] = {
    {"dos_putc",
     [](dos_stream* stream, const std::string& bytes) {
       for (char c : bytes) {
         if (dos_putc(static_cast<unsigned char>(c), stream) != static_cast<unsigned char>(c)) return -1;
       }
       return 0;
     }},
    {"dos_stream_write",
     [](dos_stream* stream, const std::string& bytes) { return dos_stream_write(stream, bytes.data(), bytes.size()); }},
    {"dos_stream_write_span",
     [](dos_stream* stream, const std::string& bytes) {
       // A span may be read past its end, as in a stream buffer; the bytes
       // there are LFs, so any that were taken would show.
       std::string padded = bytes + repeat(stream_buffer_slack, '\n');
       return dos_stream_write_span(stream, reinterpret_cast<const unsigned char*>(padded.data()), bytes.size());
     }},
};

TEST_F(StreamText, TextWritingPutsCrBeforeEachLf) {
  for (const stream_writer& writer : writers) {
    for (const write_case& row : text_write_cases) {
      SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
      dos_stream* stream = open_stream("out", open_write_only | open_create | open_truncate | open_text, "w");
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(writer.write(stream, row.written), 0);
      EXPECT_EQ(dos_stream_close(stream), 0);
      EXPECT_EQ(read_file("out"), row.on_disk);
    }
  }
}

TEST_F(StreamText, BinaryWritingPutsTheBytesUnchanged) {
  for (const write_case& row : text_write_cases) {
    SCOPED_TRACE(row.name);
    dos_stream* stream = open_stream("out", open_write_only | open_create | open_truncate | open_text, "wb");
    ASSERT_NE(stream, nullptr);
    for (char c : row.written) dos_putc(static_cast<unsigned char>(c), stream);
    EXPECT_EQ(dos_stream_close(stream), 0);
    EXPECT_EQ(read_file("out"), row.written);
  }
}

TEST_F(StreamText, PrintfFormatsIntoTheStream) {
  dos_stream* stream = open_stream("out", open_write_only | open_create | open_text, "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(dos_printf(stream, "%s %d\n", "line", 7), 7);
  EXPECT_EQ(dos_stream_close(stream), 0);
  EXPECT_EQ(read_file("out"), "line 7\r\n");
}

// A message longer than any fixed room must go out whole, and one that cannot
// be formatted fails alone: neither may stop the messages after it.
TEST_F(StreamText, PrintfWritesALongMessageWholeAndAFailedOneHarmsNothing) {
  const std::string long_name(70000, 'n');
  dos_stream* stream = open_stream("out", open_write_only | open_create | open_text, "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(dos_printf(stream, "cannot open %s\n", long_name.c_str()), static_cast<int>(long_name.size()) + 13);
  // A wide character the C locale cannot convert makes the formatting fail.
  EXPECT_EQ(dos_printf(stream, "lost %ls\n", L"\x100"), -1);
  EXPECT_FALSE(dos_stream_failed(stream));
  EXPECT_EQ(dos_printf(stream, "cannot open %s\n", "b.c"), 16);
  EXPECT_EQ(dos_stream_close(stream), 0);
  EXPECT_EQ(read_file("out"), "cannot open " + long_name + "\r\ncannot open b.c\r\n");
}

// A line put is what the format "%s\n" gives, a short one, one just under
// and one over the room of a formatted message alike.
TEST_F(StreamText, APutLineIsTheTextAndALineEnd) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{3}, message_room - 2, message_room - 1, message_room + 5}) {
    SCOPED_TRACE(length);
    const std::string text(length, 't');
    dos_stream* stream = open_stream("out", open_write_only | open_create | open_truncate | open_text, "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(dos_put_line(stream, text.c_str()), static_cast<int>(length) + 1);
    EXPECT_EQ(dos_put_line(stream, "b.c"), 4);
    EXPECT_EQ(dos_stream_close(stream), 0);
    EXPECT_EQ(read_file("out"), text + "\r\nb.c\r\n");
  }
}

// The last byte put must survive the buffer being written out, or a line
// start right after a full buffer would be taken for mid-line.
TEST_F(StreamText, TheLastBytePutIsKnownAcrossAFlush) {
  dos_stream* stream = open_stream("out", open_write_only | open_create | open_text, "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(dos_stream_last_put(stream), end_of_stream);
  const std::string line = repeat(99, 'x') + '\n';
  for (std::size_t written = 0; written < 3 * room; written += line.size()) {
    ASSERT_EQ(dos_stream_write(stream, line.data(), line.size()), 0);
    ASSERT_EQ(dos_stream_last_put(stream), '\n') << "after " << written + line.size() << " bytes";
  }
  ASSERT_EQ(dos_stream_write(stream, "ab", 2), 0);
  EXPECT_EQ(dos_stream_last_put(stream), 'b');
  EXPECT_EQ(dos_stream_flush(stream), 0);
  EXPECT_EQ(dos_stream_last_put(stream), 'b');
  EXPECT_EQ(dos_stream_close(stream), 0);
}

// Reading must take whole buffers: the number of reads grows with the size of
// the file over the buffer size, not with the bytes or lines read.
TEST_F(StreamText, LargeReadsTakeWholeBuffers) {
  constexpr std::size_t file_size = 16 * block;
  std::string lines;
  while (lines.size() < file_size) lines += "ab\r\n";
  write_file("in", lines);
  static int reads = 0;
  reads = 0;
  active_posix_calls().read = [](int fd, void* buffer, std::size_t size) {
    ++reads;
    return real_posix_calls().read(fd, buffer, size);
  };
  dos_stream* stream = open_stream("in", open_read_only | open_text, "r");
  ASSERT_NE(stream, nullptr);
  std::size_t delivered = read_by_getc(stream).size();
  EXPECT_EQ(delivered, file_size / 4 * 3);
  EXPECT_LE(reads, static_cast<int>(file_size / block) + 1);
  EXPECT_EQ(dos_stream_close(stream), 0);
}

struct update_case {
  const char* mode;
  std::string on_disk;
  std::string read_first;  // read before the write
  std::string written;
  std::string read_after;  // read after the write
  std::string result;
};

// A write after reading must land at the first unread byte, and a read after
// writing must see the file past what was written.
TEST_F(StreamText, ReadWriteStreamsSwitchDirectionAtTheRightPlace) {
  const update_case cases[] = {
      {"r+b", "abcdef", "ab", "X", "def", "abXdef"},
      {"r+t", "ab\r\ncd\r\n", "ab\n", "X", "d\n", "ab\r\nXd\r\n"},
      {"r+t", "a\r\nbcde", "a\nb", "\n", "e", "a\r\nb\r\ne"},
      {"r+t", "ab\r\ncdefgh", "ab\n", "X\nY", "gh", "ab\r\nX\r\nYgh"},
      {"r+t", "ab\x1a" "cd", "ab", "X", "cd", "abXcd"},
      {"r+t", repeat(block - 1, 'x') + "\r\nyz", repeat(block - 1, 'x'), "Q", "\nyz",
       repeat(block - 1, 'x') + "Q\nyz"},
      // A bare LF is one byte on disk, as it is in the stream.
      {"r+t", "ab\ncd", "ab\n", "X", "d", "ab\nXd"},
      {"r+t", "a\nb\r\nc\nde", "a\nb\nc", "X", "de", "a\nb\r\ncXde"},
      {"r+t", "a\nbcd", "a\n", "\n", "d", "a\n\r\nd"},
  };
  for (const stream_writer& writer : writers) {
    for (std::size_t row_number = 0; row_number < std::size(cases); ++row_number) {
      const update_case& row = cases[row_number];
      SCOPED_TRACE(std::string(writer.name) + ", row " + std::to_string(row_number));
      write_file("f", row.on_disk);
      dos_stream* stream = open_stream("f", open_read_write, row.mode);
      ASSERT_NE(stream, nullptr);
      std::string first;
      for (std::size_t i = 0; i < row.read_first.size(); ++i) first += static_cast<char>(dos_getc(stream));
      EXPECT_EQ(first, row.read_first);
      EXPECT_EQ(writer.write(stream, row.written), 0);
      EXPECT_EQ(read_by_getc(stream), row.read_after);
      EXPECT_EQ(dos_stream_close(stream), 0);
      EXPECT_EQ(read_file("f"), row.result);
    }
  }
}

// Points descriptor 2, and with it handle 2, at a file for one scope.
class standard_error_into_file {
 public:
  explicit standard_error_into_file(const char* name) : saved_(dup(2)) {
    int file = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
  }
  ~standard_error_into_file() {
    dup2(saved_, 2);
    close(saved_);
  }
  standard_error_into_file(const standard_error_into_file&) = delete;
  standard_error_into_file& operator=(const standard_error_into_file&) = delete;

 private:
  int saved_;
};

// Byte by byte past a full buffer, standard error must write the buffer out
// when it is full (a byte kept beyond it would lie past the buffer's end) and
// go on, losing nothing and translating nothing (it is binary).
TEST_F(StreamText, ByteWiseWritesToStandardErrorGoOnPastAFullBuffer) {
  std::string bytes;
  while (bytes.size() < room + 100) bytes += "message\n";
  dos_stream* error = dos_standard_error();
  ASSERT_EQ(dos_stream_flush(error), 0);
  {
    standard_error_into_file redirect("err");
    for (char c : bytes) ASSERT_EQ(dos_putc(static_cast<unsigned char>(c), error), static_cast<unsigned char>(c));
    EXPECT_EQ(read_file("err"), bytes.substr(0, room));
    EXPECT_EQ(dos_stream_flush(error), 0);
  }
  EXPECT_EQ(read_file("err"), bytes);
}

}  // namespace
