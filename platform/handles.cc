// DOS handles 0-19 as a table over POSIX descriptors.
//
// Each slot holds the descriptor behind the handle, whether the handle
// was opened in text mode, and the device and inode of its file, taken by
// the fstat that every open makes anyway (to refuse a directory), so that
// two handles can be told to be one file without another call. Slots 0-2 start on descriptors 0-2 when those are
// open at the first call. An open takes the lowest free slot; a descriptor
// that finds no slot is closed again (EMFILE). A standard handle 0-2 always
// sits on the POSIX descriptor of the same number, so that whatever the C
// run-time writes to descriptor 2 lands in the file that handle 2 names;
// every other descriptor is close-on-exec. All POSIX calls that can fail go
// through active_posix_calls(), and errno is saved right after each one.
#include "platform/handles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/host_path.h"
#include "platform/posix_calls.h"

namespace {

constexpr int standard_handle_count = 3;

struct handle_slot {
  int fd = -1;       // the POSIX descriptor, -1 when the handle is free
  bool text = false;  // opened with open_text (or a standard handle without open_binary)
  bool identified = false;  // device and inode hold those of the file (else an fstat tells)
  dev_t device = 0;
  ino_t inode = 0;
};

std::array<handle_slot, handle_limit> handle_table;
bool handle_table_ready = false;

// Takes over the standard descriptors that are open when the first call comes.
void prepare_handle_table() {
  if (handle_table_ready) return;
  handle_table_ready = true;
  int saved_errno = errno;
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    if (fcntl(handle, F_GETFD) != -1) handle_table[handle] = {handle, true};
  }
  errno = saved_errno;
}

bool valid_open_handle(int handle) {
  prepare_handle_table();
  if (handle < 0 || handle >= handle_limit || handle_table[handle].fd < 0) {
    errno = EBADF;
    return false;
  }
  return true;
}

int lowest_free_handle() {
  for (int handle = 0; handle < handle_limit; ++handle) {
    if (handle_table[handle].fd < 0) return handle;
  }
  return -1;
}

// Closes a descriptor that will not become a handle, keeping errno.
void discard_descriptor(int fd, int error_number) {
  active_posix_calls().close(fd);
  errno = error_number;
}

// Gives the descriptor of handle 0-2 the number of the handle and lets a
// command inherit it; other descriptors stay close-on-exec. Returns the
// descriptor to store, or -1 with errno set (fd is closed then).
int settle_descriptor(int handle, int fd) {
  if (handle >= standard_handle_count) return fd;
  if (fd != handle) {
    if (active_posix_calls().dup2(fd, handle) < 0) {
      discard_descriptor(fd, errno);
      return -1;
    }
    active_posix_calls().close(fd);
    return handle;
  }
  fcntl(fd, F_SETFD, 0);
  return fd;
}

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

// The device and inode of the file of a handle, from its slot or an fstat.
bool identify(int handle, dev_t& device, ino_t& inode) {
  const handle_slot& slot = handle_table[handle];
  if (slot.identified) {
    device = slot.device;
    inode = slot.inode;
    return true;
  }
  struct stat status {};
  if (fstat(slot.fd, &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

}  // namespace

int dos_open(const char* path, int open_mode, int permission) {
  prepare_handle_table();
  int flags = translate_open_mode(open_mode);
  if (flags < 0) {
    errno = EINVAL;
    return -1;
  }
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  int fd = active_posix_calls().open(host, flags, static_cast<unsigned>(permission));
  if (fd < 0) return -1;
  struct stat status {};
  const bool identified = fstat(fd, &status) == 0;
  if (identified && S_ISDIR(status.st_mode)) {
    discard_descriptor(fd, EISDIR);
    return -1;
  }
  int handle = lowest_free_handle();
  if (handle < 0) {
    discard_descriptor(fd, EMFILE);
    return -1;
  }
  fd = settle_descriptor(handle, fd);
  if (fd < 0) return -1;
  bool text = (open_mode & open_text) != 0 ||
              (handle < standard_handle_count && (open_mode & open_binary) == 0);
  handle_table[handle] = {fd, text, identified, status.st_dev, status.st_ino};
  return handle;
}

int dos_open_shared(const char* path, int open_mode, int permission) {
  return dos_open(path, open_mode, permission);
}

int dos_create(const char* path, int permission) {
  return dos_open(path, open_write_only | open_create | open_truncate | open_binary, permission);
}

int dos_close(int handle) {
  if (!valid_open_handle(handle)) return -1;
  int fd = handle_table[handle].fd;
  // POSIX frees the descriptor even when close reports an error.
  handle_table[handle] = {};
  return active_posix_calls().close(fd) < 0 ? -1 : 0;
}

long dos_seek(int handle, long offset, int origin) {
  if (!valid_open_handle(handle)) return -1;
  int whence = origin == seek_from_start     ? SEEK_SET
               : origin == seek_from_current ? SEEK_CUR
               : origin == seek_from_end     ? SEEK_END
                                             : -1;
  if (whence < 0) {
    errno = EINVAL;
    return -1;
  }
  return active_posix_calls().seek(handle_table[handle].fd, offset, whence);
}

long dos_read(int handle, void* buffer, std::size_t size) {
  if (!valid_open_handle(handle)) return -1;
  for (;;) {
    long count = active_posix_calls().read(handle_table[handle].fd, buffer, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

long dos_write(int handle, const void* buffer, std::size_t size) {
  if (!valid_open_handle(handle)) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t written = 0;
  while (written < size) {
    long count = active_posix_calls().write(handle_table[handle].fd, bytes + written, size - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (count == 0) {  // no progress and no reason given: treat as a full device
      errno = ENOSPC;
      return -1;
    }
    written += static_cast<std::size_t>(count);
  }
  return static_cast<long>(size);
}

int dos_delete(const char* path) {
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  return active_posix_calls().unlink(host);
}

int dos_duplicate_onto(int from, int to) {
  if (!valid_open_handle(from)) return -1;
  if (to < 0 || to >= handle_limit) {
    errno = EBADF;
    return -1;
  }
  if (from == to) return to;
  // dup2 replaces the target atomically; a free standard handle targets the
  // descriptor of its own number. A free handle above 2 gets a fresh descriptor.
  int target_fd = handle_table[to].fd;
  if (target_fd < 0 && to < standard_handle_count) target_fd = to;
  int fd = -1;
  if (target_fd >= 0) {
    fd = active_posix_calls().dup2(handle_table[from].fd, target_fd);
    if (fd >= 0 && to >= standard_handle_count) fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else {
    fd = fcntl(handle_table[from].fd, F_DUPFD_CLOEXEC, standard_handle_count);
  }
  if (fd < 0) return -1;
  handle_slot copy = handle_table[from];
  copy.fd = fd;
  handle_table[to] = copy;
  return to;
}

bool dos_handle_in_use(int handle) {
  prepare_handle_table();
  return handle >= 0 && handle < handle_limit && handle_table[handle].fd >= 0;
}

bool dos_handle_is_text(int handle) {
  return dos_handle_in_use(handle) && handle_table[handle].text;
}

bool dos_same_file(const char* first, const char* second) {
  char first_host[host_path_size];
  char second_host[host_path_size];
  if (!host_path(first, first_host, sizeof first_host) ||
      !host_path(second, second_host, sizeof second_host)) {
    return false;
  }
  struct stat first_status {};
  struct stat second_status {};
  return stat(first_host, &first_status) == 0 && stat(second_host, &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

bool dos_same_open_file(int first, int second) {
  if (!dos_handle_in_use(first) || !dos_handle_in_use(second)) return false;
  dev_t first_device = 0;
  dev_t second_device = 0;
  ino_t first_inode = 0;
  ino_t second_inode = 0;
  return identify(first, first_device, first_inode) && identify(second, second_device, second_inode) &&
         first_device == second_device && first_inode == second_inode;
}

void dos_restore_standard_handles() {
  prepare_handle_table();
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    if (handle_table[handle].fd < 0 && fcntl(handle, F_GETFD) != -1) handle_table[handle] = {handle, true};
  }
}
