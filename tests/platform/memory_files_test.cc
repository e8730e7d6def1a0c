// Files read from memory: a handle opened on the text of a memory source
// seeks and reads within that text, and the whole read of a host file (what
// a source uses for a file it does not hold) retries an interrupted read
// and stops at the end of the file. Files written to memory take every
// writing open, write and removal in place of the host.
#include <errno.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/handles.h"
#include "platform/memory_files.h"
#include "tests/common/file_contents.h"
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

// A file of megabytes is read into a string of its size and the last
// read's room, not one of twice its size: the read that finds the end once
// made the string move to a buffer as large again.
TEST_F(MemoryFiles, TheReadOfALargeHostFileTakesRoomForItOnce) {
  const std::string bytes(3 << 20, 'b');
  write_file("h", bytes);
  std::string read;
  EXPECT_TRUE(read_host_file("h", read));
  EXPECT_TRUE(read == bytes);
  EXPECT_LE(read.capacity(), bytes.size() + (1 << 17));
}

}  // namespace

// Files written to memory, in a scratch directory whose host files must
// stay as they are whatever the handles do.
class MemoryWrites : public platform_test {
 protected:
  void SetUp() override { before_ = set_memory_writes(true); }
  void TearDown() override {
    set_memory_writes(before_);
    platform_test::TearDown();
  }

  static std::string read_all(int handle) {
    std::string bytes;
    char block[4];
    for (long count; (count = dos_read(handle, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(count));
    return bytes;
  }

 private:
  bool before_ = false;
};

constexpr int create_new = open_read_write | open_binary | open_create | open_exclusive;
constexpr int write_anew = open_write_only | open_binary | open_create | open_truncate;

// A file on disk at the same path as a memory file is never written,
// emptied, removed or read instead of it.
TEST_F(MemoryWrites, WritesReadsAndRemovesInMemoryAndLeavesTheHostsFileAlone) {
  write_file("out", "on disk\n");
  const int writer = dos_open("out", write_anew, permission_everyone_read_write);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(dos_write(writer, "hello world", 11), 11);
  EXPECT_EQ(dos_seek(writer, 6, seek_from_start), 6);
  EXPECT_EQ(dos_write(writer, "W", 1), 1);
  // A plain read by name, in another spelling, reads the memory file, as
  // one file with the writer.
  const int reader = dos_open(".//./out", open_read_only | open_binary);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(dos_same_open_file(reader, writer));
  EXPECT_EQ(read_all(reader), "hello World");
  EXPECT_EQ(dos_open("out/", open_read_only | open_binary), -1) << "a path that names a directory is the host's";
  EXPECT_EQ(dos_set_file_size(writer, 5), 0);
  EXPECT_EQ(dos_seek(reader, 0, seek_from_end), 5);
  EXPECT_EQ(dos_close(reader), 0);
  EXPECT_EQ(dos_close(writer), 0);

  EXPECT_EQ(dos_delete("out"), 0);
  errno = 0;
  EXPECT_EQ(dos_delete("out"), -1) << "removed twice";
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(dos_delete("other"), -1) << "a path memory does not hold is no host file to remove";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_file("out"), "on disk\n");
}

// The open modes as a host's file system takes them: an exclusive create
// refuses a file that exists, a truncation empties it, an open without
// create finds none that memory does not hold; a hidden file is reached by
// writing opens only; turning writes off forgets every file.
TEST_F(MemoryWrites, OpenModesAndHiddenFilesBehaveAsOnTheHost) {
  errno = 0;
  EXPECT_EQ(dos_open("store", open_read_write | open_binary, permission_owner_only), -1);
  EXPECT_EQ(errno, ENOENT);
  int handle = dos_open("store", create_new, permission_owner_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_write(handle, "records", 7), 7);
  EXPECT_EQ(dos_close(handle), 0);
  errno = 0;
  EXPECT_EQ(dos_open("store", create_new, permission_owner_only), -1);
  EXPECT_EQ(errno, EEXIST);

  ASSERT_TRUE(hide_memory_file("store"));
  errno = 0;
  EXPECT_EQ(dos_open("store", open_read_only | open_binary), -1) << "a hidden file is not read by name";
  handle = dos_open("store", open_read_write | open_binary, permission_owner_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(read_all(handle), "records");
  EXPECT_EQ(dos_close(handle), 0);

  handle = dos_open("store", write_anew, permission_owner_only);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos_seek(handle, 0, seek_from_end), 0) << "truncated";
  EXPECT_EQ(dos_close(handle), 0);

  set_memory_writes(false);
  set_memory_writes(true);
  errno = 0;
  EXPECT_EQ(dos_open("store", open_read_write | open_binary, permission_owner_only), -1) << "forgotten";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(exists_at("store"));
}
