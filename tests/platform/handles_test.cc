// Handle table: lowest free handle, a full table, standard handles on their
// own descriptors, the open-mode rules, and handles and origins out of range.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/stream.h"
#include "tests/platform/platform_fixture.h"

namespace {

using HandleTable = platform_test;

int open_for_reading(const std::string& name) { return dos_open(name.c_str(), open_read_only | open_binary); }

// Keeps a standard handle on a spare handle and puts it back (its
// descriptor and its mode) after a test that closes or replaces it; one
// that was free is left free.
class saved_standard_handle {
 public:
  static constexpr int spare_handle = handle_limit - 1;
  explicit saved_standard_handle(int handle) : handle_(handle), was_open_(dos_handle_in_use(handle)) {
    if (was_open_) dos_duplicate_onto(handle_, spare_handle);
  }
  ~saved_standard_handle() {
    if (!was_open_) {
      dos_close(handle_);
      return;
    }
    dos_duplicate_onto(spare_handle, handle_);
    dos_close(spare_handle);
  }
  saved_standard_handle(const saved_standard_handle&) = delete;
  saved_standard_handle& operator=(const saved_standard_handle&) = delete;

 private:
  int handle_;
  bool was_open_;
};

// The descriptors of this process that are open on the file at path.
std::vector<int> descriptors_of(const char* path) {
  struct stat file {};
  std::vector<int> found;
  if (stat(path, &file) != 0) return found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino) found.push_back(fd);
  }
  return found;
}

bool is_close_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Calls that reached the POSIX table since count_posix_calls().
int posix_calls_made = 0;

// Lets every file call through the POSIX table count itself.
void count_posix_calls() {
  posix_calls_made = 0;
  posix_calls& calls = active_posix_calls();
  calls.open = [](const char* path, int flags, unsigned permission) {
    ++posix_calls_made;
    return real_posix_calls().open(path, flags, permission);
  };
  calls.read = [](int fd, void* buffer, std::size_t size) {
    ++posix_calls_made;
    return real_posix_calls().read(fd, buffer, size);
  };
  calls.write = [](int fd, const void* buffer, std::size_t size) {
    ++posix_calls_made;
    return real_posix_calls().write(fd, buffer, size);
  };
  calls.close = [](int fd) {
    ++posix_calls_made;
    return real_posix_calls().close(fd);
  };
  calls.seek = [](int fd, long offset, int whence) {
    ++posix_calls_made;
    return real_posix_calls().seek(fd, offset, whence);
  };
  calls.dup2 = [](int from, int to) {
    ++posix_calls_made;
    return real_posix_calls().dup2(from, to);
  };
}

// Which of the handles 0-19 are in use.
std::array<bool, handle_limit> handles_in_use() {
  std::array<bool, handle_limit> in_use{};
  for (int handle = 0; handle < handle_limit; ++handle) in_use[handle] = dos_handle_in_use(handle);
  return in_use;
}

// The state a refused call must leave exactly as it was: the handles in
// use, the descriptors of the process and the position of an open file.
struct untouched_state {
  std::array<bool, handle_limit> in_use;
  int descriptors;
  long position;
};

untouched_state state_around(int open_handle) {
  return {handles_in_use(), count_open_descriptors(), dos_seek(open_handle, 0, seek_from_current)};
}

// Runs a call that must fail with expected_errno before any host call, and
// checks that it changed nothing.
void expect_refused(const std::function<long()>& call, int expected_errno, int open_handle) {
  untouched_state before = state_around(open_handle);
  count_posix_calls();
  errno = 0;
  EXPECT_EQ(call(), -1);
  EXPECT_EQ(errno, expected_errno);
  EXPECT_EQ(posix_calls_made, 0);
  restore_real_posix_calls();
  untouched_state after = state_around(open_handle);
  EXPECT_EQ(after.in_use, before.in_use);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.position, before.position);
}

// A handle on a file of six bytes, at position 2, whose position a refused
// call must not move.
int open_at_position_2() {
  write_file("f", "abcdef");
  int handle = open_for_reading("f");
  if (handle >= 0) dos_seek(handle, 2, seek_from_start);
  return handle;
}

struct handle_call {
  const char* name;
  std::function<long(int handle, int open_handle)> call;  // -1 when refused
};

// A handle outside 0-19, or a free one, must be refused before anything is
// read from the table or passed to the host: a slot past the table would
// name some other descriptor.
TEST_F(HandleTable, EveryHandleCallRefusesAHandleThatIsNotOpen) {
  const handle_call calls[] = {
      {"dos_close", [](int handle, int) { return long{dos_close(handle)}; }},
      {"dos_seek", [](int handle, int) { return dos_seek(handle, 0, seek_from_start); }},
      {"dos_read",
       [](int handle, int) {
         char byte = 0;
         return dos_read(handle, &byte, 1);
       }},
      {"dos_write", [](int handle, int) { return dos_write(handle, "x", 1); }},
      {"dos_duplicate_onto from it",
       [](int handle, int open_handle) { return long{dos_duplicate_onto(handle, open_handle)}; }},
      {"dos_stream_open",
       [](int handle, int) { return dos_stream_open(handle, "r+") == nullptr ? -1L : 0L; }},
  };
  int open_handle = open_at_position_2();
  ASSERT_GE(open_handle, 0);
  const int free_handle = open_handle + 1;
  ASSERT_FALSE(dos_handle_in_use(free_handle));
  for (int handle : {-1, handle_limit, free_handle}) {
    EXPECT_FALSE(dos_handle_in_use(handle));
    EXPECT_FALSE(dos_handle_is_text(handle));
    EXPECT_FALSE(dos_has_read_whole_file(handle));
    for (const handle_call& row : calls) {
      SCOPED_TRACE(std::string(row.name) + " on handle " + std::to_string(handle));
      expect_refused([&] { return row.call(handle, open_handle); }, EBADF, open_handle);
    }
  }
  EXPECT_EQ(dos_close(open_handle), 0);
}

// A target handle outside 0-19 must be refused the same way, and an origin
// that is none of the three must not be taken for one of them.
TEST_F(HandleTable, ATargetOrAnOriginOutOfRangeIsRefused) {
  int open_handle = open_at_position_2();
  ASSERT_GE(open_handle, 0);
  for (int target : {-1, handle_limit}) {
    SCOPED_TRACE("onto " + std::to_string(target));
    expect_refused([&] { return long{dos_duplicate_onto(open_handle, target)}; }, EBADF, open_handle);
  }
  for (int origin : {-1, 3, 7}) {
    SCOPED_TRACE("origin " + std::to_string(origin));
    expect_refused([&] { return dos_seek(open_handle, 1, origin); }, EINVAL, open_handle);
  }
  EXPECT_EQ(dos_close(open_handle), 0);
}

TEST_F(HandleTable, AnOpenTakesTheLowestFreeHandle) {
  write_file("f", "x");
  int first = open_for_reading("f");
  int second = open_for_reading("f");
  int third = open_for_reading("f");
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
  EXPECT_EQ(third, 5);
  ASSERT_EQ(dos_close(second), 0);
  EXPECT_FALSE(dos_handle_in_use(second));
  EXPECT_EQ(open_for_reading("f"), 4);
  EXPECT_EQ(dos_close(first), 0);
  EXPECT_EQ(dos_close(second), 0);
  EXPECT_EQ(dos_close(third), 0);
}

// The lowest free handle, or -1.
int lowest_free() {
  for (int handle = 0; handle < handle_limit; ++handle) {
    if (!dos_handle_in_use(handle)) return handle;
  }
  return -1;
}

// An open that fails after it got hold of a file (a directory refused, the
// output that is the input, a kept file whose name has gone) must give up
// the handle and the descriptor it had, so the next open takes that handle.
TEST_F(HandleTable, AFailedOpenTakesNoHandle) {
  write_file("f", "x");
  write_file("k", "kept");
  ASSERT_EQ(mkdir("dir", 0700), 0);
  const int other = open_for_reading("f");
  ASSERT_GE(other, 0);
  struct row {
    const char* name;
    std::function<int()> open;
    int error;
  };
  const row rows[] = {
      {"a missing file", [] { return open_for_reading("missing"); }, ENOENT},
      {"a directory", [] { return open_for_reading("dir"); }, EISDIR},
      {"the file open as the other handle",
       [other] { return dos_open_unless_open("f", open_write_only | open_truncate, permission_owner_only, other); },
       EEXIST},
      {"a kept file whose name has gone",
       [] {
         const int kept = open_for_reading("k");
         dos_keep_when_closed(kept, "k");
         dos_close(kept);
         unlink("k");
         return open_for_reading("k");
       },
       ENOENT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int free_handle = lowest_free();
    const int descriptors = count_open_descriptors();
    errno = 0;
    EXPECT_EQ(r.open(), -1);
    EXPECT_EQ(errno, r.error);
    EXPECT_FALSE(dos_handle_in_use(free_handle));
    EXPECT_EQ(count_open_descriptors(), descriptors);
    const int next = open_for_reading("f");
    EXPECT_EQ(next, free_handle);
    dos_close(next);
  }
  EXPECT_EQ(read_file("f"), "x");
  dos_release_kept_file();
  EXPECT_EQ(dos_close(other), 0);
}

// A descriptor that finds no free handle must be closed again, not leaked
// nor stored past handle 19.
TEST_F(HandleTable, AFullTableRefusesTheOpenAndLeaksNoDescriptor) {
  write_file("f", "x");
  std::vector<int> handles;
  for (int handle = open_for_reading("f"); handle >= 0; handle = open_for_reading("f")) {
    handles.push_back(handle);
    ASSERT_LT(handle, handle_limit);
  }
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(static_cast<int>(handles.size()), handle_limit - 3);
  int descriptors = count_open_descriptors();
  EXPECT_EQ(open_for_reading("f"), -1);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(count_open_descriptors(), descriptors);
  for (int handle : handles) EXPECT_EQ(dos_close(handle), 0);
}

TEST_F(HandleTable, ADirectoryNeverOpensAndItsDescriptorIsClosed) {
  mkdir("sub", 0700);
  int descriptors = count_open_descriptors();
  EXPECT_EQ(dos_open("sub", open_read_only), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(count_open_descriptors(), descriptors);
}

TEST_F(HandleTable, OpenModesReachTheFileSystem) {
  write_file("old", "12345");
  ASSERT_EQ(symlink("old", "link"), 0);

  // Exclusive creation fails on anything at the path, a link included.
  EXPECT_EQ(dos_open("old", open_write_only | open_create | open_exclusive), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dos_open("link", open_write_only | open_create | open_exclusive), -1);
  EXPECT_EQ(dos_open("link", open_read_only | open_no_follow), -1);
  EXPECT_EQ(errno, ELOOP);

  int fresh = dos_open("new", open_write_only | open_create | open_exclusive, permission_owner_only);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(dos_close(fresh), 0);

  // Append writes at the end; create truncates.
  int append = dos_open("old", open_write_only | open_append);
  ASSERT_GE(append, 0);
  EXPECT_EQ(dos_write(append, "6", 1), 1);
  EXPECT_EQ(dos_close(append), 0);
  EXPECT_EQ(read_file("old"), "123456");
  int created = dos_create("old", permission_everyone_read_write);
  ASSERT_GE(created, 0);
  EXPECT_EQ(dos_close(created), 0);
  EXPECT_EQ(read_file("old"), "");

  // Descriptors above the standard ones are not inherited by commands.
  int kept = open_for_reading("old");
  ASSERT_GE(kept, 3);
  EXPECT_EQ(dos_seek(kept, 0, seek_from_end), 0);
  EXPECT_EQ(dos_close(kept), 0);
}

TEST_F(HandleTable, OtherDrivesDoNotExist) {
  write_file("f", "x");
  EXPECT_EQ(dos_open("d:f", open_read_only), -1);
  EXPECT_EQ(errno, ENOENT);
  int handle = dos_open("C:f", open_read_only);
  EXPECT_GE(handle, 0);
  dos_close(handle);
}

TEST_F(HandleTable, TextModeIsRememberedPerHandle) {
  write_file("f", "x");
  int text = dos_open("f", open_read_only | open_text);
  int binary = dos_open("f", open_read_only | open_binary);
  int plain = dos_open("f", open_read_only);
  EXPECT_TRUE(dos_handle_is_text(text));
  EXPECT_FALSE(dos_handle_is_text(binary));
  EXPECT_FALSE(dos_handle_is_text(plain));
  dos_close(text);
  dos_close(binary);
  dos_close(plain);
}

// The exit routine closes handle 2 and opens the error log: the log must take
// handle 2 and POSIX descriptor 2, so C run-time diagnostics land in it.
TEST_F(HandleTable, AReopenedHandle2SitsOnDescriptor2) {
  write_file("errlog", "old\n");
  {
    saved_standard_handle restore(2);
    ASSERT_EQ(dos_close(2), 0);
    int log = dos_open("errlog", open_read_write | open_text);
    ASSERT_EQ(log, 2);
    EXPECT_TRUE(dos_handle_is_text(2));
    ASSERT_EQ(dos_seek(2, 0, seek_from_end), 4);
    ASSERT_EQ(write(2, "late\n", 5), 5);
    EXPECT_EQ(fcntl(2, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(read_file("errlog"), "old\nlate\n");
}

// A harness that runs several runs in one process puts descriptor 2 back
// after a run that closed handle 2; the handle must follow, in text mode, and
// a standard handle in use must keep its own mode.
TEST_F(HandleTable, RestoringTheStandardHandlesPutsAClosedOneBackInTextMode) {
  write_file("errlog", "");
  write_file("binary", "");
  {
    saved_standard_handle restore(2);
    ASSERT_EQ(dos_close(2), 0);
    dos_restore_standard_handles();
    EXPECT_FALSE(dos_handle_in_use(2));  // descriptor 2 is closed: nothing to put back
    int log = open("errlog", O_WRONLY);  // takes the lowest free descriptor: 2
    ASSERT_EQ(log, 2);
    dos_restore_standard_handles();
    ASSERT_TRUE(dos_handle_in_use(2));
    EXPECT_TRUE(dos_handle_is_text(2));
    EXPECT_EQ(dos_write(2, "back\n", 5), 5);

    ASSERT_EQ(dos_close(2), 0);
    ASSERT_EQ(dos_open("binary", open_write_only | open_binary), 2);
    dos_restore_standard_handles();
    EXPECT_FALSE(dos_handle_is_text(2));
    EXPECT_EQ(dos_write(2, "kept\n", 5), 5);
  }
  EXPECT_EQ(read_file("errlog"), "back\n");
  EXPECT_EQ(read_file("binary"), "kept\n");
}

TEST_F(HandleTable, DuplicatingOntoHandle2ReplacesDescriptor2) {
  write_file("errlog", "");
  {
    saved_standard_handle restore(2);
    int log = dos_open("errlog", open_write_only);
    ASSERT_GE(log, 3);
    ASSERT_EQ(dos_duplicate_onto(log, 2), 2);
    EXPECT_EQ(dos_close(log), 0);
    ASSERT_EQ(write(2, "via fd 2\n", 9), 9);
    ASSERT_EQ(dos_write(2, "via handle 2\n", 13), 13);
  }
  EXPECT_EQ(read_file("errlog"), "via fd 2\nvia handle 2\n");
}

// A standard handle, whether in use or free, takes the duplicate on the
// descriptor of its own number, which commands inherit: the duplicate onto
// handle 0 is handle 0 (not a failure), and no descriptor is left over.
TEST_F(HandleTable, DuplicatingOntoAStandardHandleGivesItsOwnInheritableDescriptor) {
  write_file("f", "abc");
  for (const int target : {0, 2}) {
    for (const bool free_first : {false, true}) {
      SCOPED_TRACE("onto " + std::to_string(target) + (free_first ? ", free" : ", in use"));
      saved_standard_handle restore(target);
      const int source = open_for_reading("f");
      ASSERT_GE(source, 3);
      if (free_first) {
        ASSERT_EQ(dos_close(target), 0);
      }
      const int descriptors = count_open_descriptors();
      ASSERT_EQ(dos_duplicate_onto(source, target), target);
      EXPECT_EQ(count_open_descriptors(), descriptors + (free_first ? 1 : 0));
      EXPECT_EQ(dos_close(source), 0);
      EXPECT_EQ(descriptors_of("f"), std::vector<int>{target});
      EXPECT_FALSE(is_close_on_exec(target));
      char byte = 0;
      EXPECT_EQ(dos_read(target, &byte, 1), 1);
      EXPECT_EQ(byte, 'a');
    }
  }
}

// Above the standard handles every descriptor is close-on-exec, so no
// command started by the run inherits one: also a duplicate onto a handle in
// use, whose descriptor is replaced, and one onto a free handle.
TEST_F(HandleTable, DuplicatesAboveTheStandardHandlesAreCloseOnExec) {
  write_file("a", "a");
  write_file("b", "b");
  const int a = open_for_reading("a");
  const int b = open_for_reading("b");
  ASSERT_EQ(a, 3);
  ASSERT_GE(b, 0);
  ASSERT_EQ(dos_duplicate_onto(b, a), a);
  ASSERT_EQ(dos_duplicate_onto(b, 9), 9);
  const std::vector<int> descriptors = descriptors_of("b");
  EXPECT_EQ(descriptors.size(), 3u);
  for (const int fd : descriptors) EXPECT_TRUE(is_close_on_exec(fd)) << "descriptor " << fd;
  EXPECT_TRUE(descriptors_of("a").empty());
  for (const int handle : {a, b, 9}) EXPECT_EQ(dos_close(handle), 0);
}

// An open that takes a free standard handle while the descriptor of that
// number is held by something outside the table gets a descriptor of its
// own first and is moved onto the handle's: the one it came on must be
// closed, not leaked.
TEST_F(HandleTable, AnOpenOntoAFreeStandardHandleClosesTheDescriptorItCameOn) {
  write_file("errlog", "");
  {
    saved_standard_handle restore(2);
    ASSERT_EQ(dos_close(2), 0);
    const int outsider = open("/dev/null", O_RDONLY);  // descriptor 2, which no handle names
    ASSERT_EQ(outsider, 2);
    const int descriptors = count_open_descriptors();
    ASSERT_EQ(dos_open("errlog", open_write_only), 2);
    EXPECT_EQ(count_open_descriptors(), descriptors);
    EXPECT_EQ(descriptors_of("errlog"), std::vector<int>{2});
    EXPECT_FALSE(is_close_on_exec(2));
    ASSERT_EQ(write(2, "via fd 2\n", 9), 9);
  }
  EXPECT_EQ(read_file("errlog"), "via fd 2\n");
}

TEST_F(HandleTable, DuplicatingOntoAFreeHandleMakesItUsable) {
  write_file("f", "abc");
  int first = open_for_reading("f");
  ASSERT_EQ(dos_duplicate_onto(first, 9), 9);
  EXPECT_TRUE(dos_handle_in_use(9));
  char byte = 0;
  EXPECT_EQ(dos_read(9, &byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(dos_close(first), 0);
  EXPECT_EQ(dos_close(9), 0);
  EXPECT_EQ(dos_close(9), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(HandleTable, SameFileComparesDeviceAndInode) {
  write_file("a", "x");
  write_file("b", "x");
  ASSERT_EQ(link("a", "hard"), 0);
  EXPECT_TRUE(dos_same_file("a", "hard"));
  EXPECT_TRUE(dos_same_file("a", (scratch / "a").c_str()));
  EXPECT_FALSE(dos_same_file("a", "b"));
  EXPECT_FALSE(dos_same_file("a", "missing"));
}

// A path names an open file whatever name opened it; another file, a
// missing one and a free handle are not it.
TEST_F(HandleTable, APathNamesAnOpenFileByDeviceAndInode) {
  write_file("a", "x");
  write_file("b", "x");
  ASSERT_EQ(link("a", "hard"), 0);
  const int a = dos_open("a", open_read_only);
  ASSERT_GE(a, 0);
  EXPECT_TRUE(dos_names_open_file("hard", a));
  EXPECT_TRUE(dos_names_open_file((scratch / "a").c_str(), a));
  EXPECT_FALSE(dos_names_open_file("b", a));
  EXPECT_FALSE(dos_names_open_file("missing", a));
  EXPECT_EQ(dos_close(a), 0);
  EXPECT_FALSE(dos_names_open_file("a", a));
}

// Two open handles are one file whatever names led to it; a handle moved
// by dos_duplicate_onto keeps its file, and a free handle is no file.
TEST_F(HandleTable, SameOpenFileComparesTheFilesOfTwoHandles) {
  write_file("a", "x");
  write_file("b", "x");
  ASSERT_EQ(link("a", "hard"), 0);
  ASSERT_EQ(symlink("a", "soft"), 0);
  const int a = dos_open("a", open_read_only);
  const int hard = dos_open("hard", open_read_only);
  const int soft = dos_open("c:soft", open_read_only);
  const int b = dos_open("b", open_read_only);
  ASSERT_GE(a, 0);
  ASSERT_GE(hard, 0);
  ASSERT_GE(soft, 0);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(dos_same_open_file(a, hard));
  EXPECT_TRUE(dos_same_open_file(soft, a));
  EXPECT_FALSE(dos_same_open_file(a, b));
  ASSERT_EQ(dos_duplicate_onto(b, 15), 15);
  EXPECT_TRUE(dos_same_open_file(15, b));
  EXPECT_FALSE(dos_same_open_file(15, a));
  // One handle out of range is no file, whatever the other is.
  for (const int outside : {-1, handle_limit}) {
    EXPECT_FALSE(dos_same_open_file(a, outside));
    EXPECT_FALSE(dos_same_open_file(outside, a));
  }
  for (const int handle : {a, hard, soft, b, 15}) EXPECT_EQ(dos_close(handle), 0);
  EXPECT_FALSE(dos_same_open_file(a, a));
  EXPECT_FALSE(dos_same_open_file(-1, 20));
}

// An output opened against its source: the source itself, by a link or a
// symbolic link, is closed again with its bytes and no descriptor left;
// any other file is emptied as a truncating open would empty it, a regular
// file with data but neither a device nor a pipe, which cannot be cut.
TEST_F(HandleTable, AnOpenUnlessOpenLeavesTheOtherFileAndTruncatesTheRest) {
  constexpr int output_mode = open_write_only | open_create | open_truncate | open_text;
  write_file("source", "keep");
  ASSERT_EQ(link("source", "hard"), 0);
  ASSERT_EQ(symlink("source", "soft"), 0);
  write_file("old", "old bytes");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);  // so that opening it for writing does not wait
  ASSERT_GE(reader, 0);
  const int source = open_for_reading("source");
  ASSERT_GE(source, 0);
  const int descriptors = count_open_descriptors();

  for (const char* name : {"source", "hard", "c:soft"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(dos_open_unless_open(name, output_mode, permission_everyone_read_write, source), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(count_open_descriptors(), descriptors);
  }
  EXPECT_EQ(read_file("source"), "keep");

  for (const char* name : {"old", "new", "pipe", "/dev/null"}) {
    SCOPED_TRACE(name);
    const int output = dos_open_unless_open(name, output_mode, permission_everyone_read_write, source);
    ASSERT_GE(output, 0) << std::strerror(errno);
    EXPECT_FALSE(dos_same_open_file(output, source));
    EXPECT_EQ(dos_close(output), 0);
  }
  EXPECT_EQ(read_file("old"), "");
  EXPECT_EQ(read_file("new"), "");
  EXPECT_EQ(dos_close(source), 0);
  close(reader);
}

TEST_F(HandleTable, DeleteRemovesTheFileThroughHostPath) {
  mkdir("sub", 0700);
  write_file("sub/f", "x");
  EXPECT_EQ(dos_delete("c:sub\\f"), 0);
  EXPECT_EQ(dos_delete("sub\\f"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
