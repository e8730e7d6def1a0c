// Files read from memory: a handle opened on the text of a memory source
// seeks and reads within that text, and the whole read of a host file (what
// a source uses for a file it does not hold) retries an interrupted read
// and stops at the end of the file.
#include <errno.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/handles.h"
#include "platform/memory_files.h"
#include "tests/platform/platform_fixture.h"

namespace {

// Holds the file "m" and no other.
bool source_holding_m(const char* host_path, std::string_view& text) {
  if (std::strcmp(host_path, "m") != 0) return false;
  text = "abcdef";
  return true;
}

class MemoryFiles : public platform_test {
 protected:
  void SetUp() override { before_ = set_memory_file_source(source_holding_m); }
  void TearDown() override {
    set_memory_file_source(before_);
    platform_test::TearDown();
  }

 private:
  memory_file_source before_ = nullptr;
};

// Each row seeks from where the row before left the position (after its
// read of up to two bytes): a wrong base for an origin, a refused position
// that moved anyway or a first byte taken for one before it shows.
TEST_F(MemoryFiles, ASeekMovesWithinTheTextFromEachOrigin) {
  struct seek_row {
    long offset;
    int origin;
    long position;           // what the seek returns; -1 refused with EINVAL
    const char* next_bytes;  // what a read of two bytes gives afterwards
  };
  const seek_row rows[] = {
      {2, seek_from_start, 2, "cd"},  {-1, seek_from_current, 3, "de"}, {-2, seek_from_end, 4, "ef"},
      {0, seek_from_start, 0, "ab"},  {-3, seek_from_current, -1, "cd"}, {3, seek_from_end, 9, ""},
      {-9, seek_from_current, 0, "ab"},
  };
  const int handle = dos_open("m", open_read_only | open_binary);
  ASSERT_GE(handle, 0);
  for (const seek_row& row : rows) {
    SCOPED_TRACE("seek " + std::to_string(row.offset) + " from origin " + std::to_string(row.origin));
    errno = 0;
    EXPECT_EQ(dos_seek(handle, row.offset, row.origin), row.position);
    if (row.position < 0) {
      EXPECT_EQ(errno, EINVAL);
    }
    char bytes[2];
    const long count = dos_read(handle, bytes, sizeof bytes);
    ASSERT_GE(count, 0);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), row.next_bytes);
  }
  EXPECT_EQ(dos_close(handle), 0);
}

int reads_seen = 0;

// The first read is interrupted and the later ones are real, up to a bound
// that only a read that never stops reaches.
long read_interrupted_once(int fd, void* buffer, std::size_t size) {
  if (++reads_seen == 1) {
    errno = EINTR;
    return -1;
  }
  if (reads_seen > 10) {
    errno = EIO;
    return -1;
  }
  return real_posix_calls().read(fd, buffer, size);
}

// errno still says EINTR when the end of the file comes, which must end the
// read all the same, with every byte and nothing else.
TEST_F(MemoryFiles, TheReadOfAHostFileGoesOnAfterAnInterruptAndEndsAtTheEnd) {
  for (const std::string bytes : {"", "the header's bytes"}) {
    SCOPED_TRACE(bytes.size());
    write_file("h", bytes);
    reads_seen = 0;
    active_posix_calls().read = read_interrupted_once;
    std::string read;
    EXPECT_TRUE(read_host_file("h", read));
    EXPECT_EQ(read, bytes);
    EXPECT_LE(reads_seen, 3);
    restore_real_posix_calls();
  }
}

}  // namespace
