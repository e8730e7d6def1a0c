// The host file calls on POSIX: descriptors, through the POSIX call table.
//
// An open mode becomes open(2) flags, always with O_CLOEXEC, so a started
// command inherits only the standard streams; open_exclusive adds O_EXCL
// and O_NOFOLLOW, so nothing already at the path, a symbolic link included,
// is followed or truncated. A descriptor that names a directory is closed
// again (EISDIR); the fstat that tells also gives the file's identity, its
// access and, for a regular file, its size. A file kept open after the
// program closed it is found again by a stat of its path (host_check_kept).
// A standard handle's descriptor is moved onto the descriptor of its own
// number with dup2 and lets commands inherit it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/posix_calls.h"

namespace {

int translate_open_mode(int open_mode) {
  int flags = O_CLOEXEC;
  switch (open_mode & open_access_mask) {
    case open_read_only: flags |= O_RDONLY; break;
    case open_write_only: flags |= O_WRONLY; break;
    case open_read_write: flags |= O_RDWR; break;
    default: return -1;
  }
  if (open_mode & open_append) flags |= O_APPEND;
  if (open_mode & open_create) flags |= O_CREAT;
  if (open_mode & open_truncate) flags |= O_TRUNC;
  if (open_mode & open_exclusive) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  if (open_mode & open_no_follow) flags |= O_NOFOLLOW;
  return flags;
}

int descriptor(host_file file) { return static_cast<int>(file); }

// Closes a descriptor that will not be kept, keeping errno.
host_file discard(int fd, int error_number) {
  active_posix_calls().close(fd);
  errno = error_number;
  return no_host_file;
}

host_file_identity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// When the status of a file last changed, in nanoseconds.
std::int64_t status_change_time(const struct stat& status) {
#if defined(__APPLE__)
  const struct timespec& changed = status.st_ctimespec;
#else
  const struct timespec& changed = status.st_ctim;
#endif
  return static_cast<std::int64_t>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
}

// What an open learns of a file that is no directory, from its status.
void learn_from_status(const struct stat& status, host_open_facts& facts) {
  facts.identified = true;
  facts.identity = identity_of(status);
  facts.access = {static_cast<std::uint32_t>(status.st_mode), static_cast<std::uint32_t>(status.st_uid),
                  static_cast<std::uint32_t>(status.st_gid), status_change_time(status)};
  facts.holds_data = S_ISREG(status.st_mode) && status.st_size > 0;
  facts.regular_size = S_ISREG(status.st_mode) ? status.st_size : -1;
}

}  // namespace

host_file host_open(const char* path, int open_mode, int permission, host_open_facts& facts) {
  int flags = translate_open_mode(open_mode);
  if (flags < 0) {
    errno = EINVAL;
    return no_host_file;
  }
  int fd = active_posix_calls().open(path, flags, static_cast<unsigned>(permission));
  if (fd < 0) return no_host_file;
  // The fstat that refuses a directory also tells which file this is, and
  // whether it holds anything to truncate.
  struct stat status {};
  if (fstat(fd, &status) != 0) return fd;
  if (S_ISDIR(status.st_mode)) return discard(fd, EISDIR);
  learn_from_status(status, facts);
  return fd;
}

bool host_keeps_closed_files() { return true; }

kept_answer host_check_kept(const char* path, const host_open_facts& kept_facts, host_open_facts& facts) {
  // The stat resolves the path as the open would, links and all: a path
  // that leads nowhere fails alike, and the same device and inode is the
  // kept file itself, which its open descriptor keeps from being reused.
  struct stat status {};
  if (stat(path, &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kept_answer::no_file : kept_answer::open_anew;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return kept_answer::no_file;
  }
  host_open_facts now;
  learn_from_status(status, now);
  if (!kept_facts.identified || now.identity != kept_facts.identity || now.access != kept_facts.access)
    return kept_answer::open_anew;
  facts = now;
  return kept_answer::same_file;
}

bool host_identify(host_file file, host_file_identity& identity) {
  struct stat status {};
  if (fstat(descriptor(file), &status) != 0) return false;
  identity = identity_of(status);
  return true;
}

bool host_look_at_path(const char* path, host_path_status& status) {
  struct stat file_status {};
  if (stat(path, &file_status) != 0) return false;
#if defined(__APPLE__)
  const struct timespec& modified = file_status.st_mtimespec;
#else
  const struct timespec& modified = file_status.st_mtim;
#endif
  status.regular = S_ISREG(file_status.st_mode);
  status.size = status.regular ? file_status.st_size : -1;
  status.modified = static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  return true;
}

bool host_identify_path(const char* path, host_file_identity& identity) {
  struct stat status {};
  if (stat(path, &status) != 0) return false;
  identity = identity_of(status);
  return true;
}

long host_read(host_file file, void* buffer, std::size_t size) {
  return active_posix_calls().read(descriptor(file), buffer, size);
}

long host_read_at(host_file file, void* buffer, std::size_t size, long long offset) {
  return active_posix_calls().read_at(descriptor(file), buffer, size, offset);
}

long host_write(host_file file, const void* buffer, std::size_t size) {
  return active_posix_calls().write(descriptor(file), buffer, size);
}

int host_close(host_file file) { return active_posix_calls().close(descriptor(file)); }

long host_seek(host_file file, long offset, int origin) {
  int whence = origin == seek_from_start ? SEEK_SET : origin == seek_from_current ? SEEK_CUR : SEEK_END;
  return active_posix_calls().seek(descriptor(file), offset, whence);
}

int host_set_file_size(host_file file, long size) { return active_posix_calls().truncate(descriptor(file), size); }

int host_delete(const char* path) { return active_posix_calls().unlink(path); }

bool host_same_file(const char* first, const char* second) {
  struct stat first_status {};
  struct stat second_status {};
  return stat(first, &first_status) == 0 && stat(second, &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

host_file host_standard_file(int handle) { return fcntl(handle, F_GETFD) != -1 ? handle : no_host_file; }

host_file host_make_standard(int handle, host_file file) {
  int fd = descriptor(file);
  if (fd != handle) {
    if (active_posix_calls().dup2(fd, handle) < 0) return discard(fd, errno);
    active_posix_calls().close(fd);
    return handle;
  }
  fcntl(fd, F_SETFD, 0);
  return fd;
}

// Closing descriptor 0-2 frees it; nothing more to tell.
void host_forget_standard(int) {}

host_file host_duplicate_onto(host_file from, int to, host_file current) {
  // dup2 replaces the target atomically; a free standard handle targets the
  // descriptor of its own number. A free handle above 2 gets a fresh
  // descriptor, close-on-exec like every descriptor above 2.
  constexpr int standard_handle_count = 3;
  int target = descriptor(current);
  if (current == no_host_file && to < standard_handle_count) target = to;
  int fd = -1;
  if (current != no_host_file || to < standard_handle_count) {
    fd = active_posix_calls().dup2(descriptor(from), target);
    if (fd >= 0 && to >= standard_handle_count) fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else {
    fd = fcntl(descriptor(from), F_DUPFD_CLOEXEC, standard_handle_count);
  }
  return fd < 0 ? no_host_file : fd;
}

bool host_standard_streams_are_text() { return false; }
