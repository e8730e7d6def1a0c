// DOS handles 0-19 as a table over the host's files.
//
// Each slot holds the host file behind the handle (a descriptor on POSIX, a
// HANDLE on Windows; see host_files.h), whether the handle was opened in
// text mode, and which file it is when the open learnt that on the way (on
// POSIX from the fstat that refuses a directory), so that two handles can
// be told to be one file without another call, and whether the file held
// data, so that an output checked against its source before it is emptied
// (dos_open_unless_open) costs no call for a new file. Slots 0-2 start on the host's standard streams when those are
// open at the first call. An open takes the lowest free slot; a host file
// that finds no slot is closed again (EMFILE). A standard handle 0-2 is
// always the host's own standard stream of that number, so that whatever the
// run-time writes to standard error lands in the file that handle 2 names.
// Reads retry after EINTR and writes loop on short counts here, once for
// both hosts; errno is saved right after each host call.
#include "platform/handles.h"

#include <errno.h>

#include <array>

#include "platform/host_files.h"
#include "platform/host_path.h"

namespace {

constexpr int standard_handle_count = 3;

struct handle_slot {
  host_file file = no_host_file;  // the host file, no_host_file when the handle is free
  bool text = false;              // opened with open_text (or a standard handle without open_binary)
  bool identified = false;        // identity holds that of the file (else host_identify tells)
  host_file_identity identity{};
  bool holds_data = true;         // false when the open found it empty or no regular file
  long long regular_size = -1;    // a regular file's size at the open, while only reads moved the position; else -1
  long long bytes_read = 0;       // by the reads of this handle since the open
};

std::array<handle_slot, handle_limit> handle_table;
bool handle_table_ready = false;

// Takes over the standard streams that are open when the first call comes.
void prepare_handle_table() {
  if (handle_table_ready) return;
  handle_table_ready = true;
  int saved_errno = errno;
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    host_file file = host_standard_file(handle);
    if (file != no_host_file) handle_table[handle] = {file, true};
  }
  errno = saved_errno;
}

bool valid_open_handle(int handle) {
  prepare_handle_table();
  if (handle < 0 || handle >= handle_limit || handle_table[handle].file == no_host_file) {
    errno = EBADF;
    return false;
  }
  return true;
}

int lowest_free_handle() {
  for (int handle = 0; handle < handle_limit; ++handle) {
    if (handle_table[handle].file == no_host_file) return handle;
  }
  return -1;
}

// Closes a host file that will not become a handle, keeping errno.
void discard_file(host_file file, int error_number) {
  host_close(file);
  errno = error_number;
}

}  // namespace

int dos_open(const char* path, int open_mode, int permission) {
  prepare_handle_table();
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  host_open_facts facts;
  host_file file = host_open(host, open_mode, permission, facts);
  if (file == no_host_file) return -1;
  int handle = lowest_free_handle();
  if (handle < 0) {
    discard_file(file, EMFILE);
    return -1;
  }
  if (handle < standard_handle_count) {
    file = host_make_standard(handle, file);
    if (file == no_host_file) return -1;
  }
  bool text = (open_mode & open_text) != 0 ||
              (handle < standard_handle_count && (open_mode & open_binary) == 0);
  handle_table[handle] = {file, text, facts.identified, facts.identity, facts.holds_data, facts.regular_size};
  return handle;
}

int dos_open_unless_open(const char* path, int open_mode, int permission, int other) {
  const int handle = dos_open(path, open_mode & ~open_truncate, permission);
  if (handle < 0) return -1;
  if (dos_same_open_file(handle, other)) {
    dos_close(handle);
    errno = EEXIST;
    return -1;
  }
  // As the open itself would: only a regular file has data to lose.
  if ((open_mode & open_truncate) != 0 && handle_table[handle].holds_data && dos_set_file_size(handle, 0) < 0) {
    const int error_number = errno;
    dos_close(handle);
    errno = error_number;
    return -1;
  }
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
  host_file file = handle_table[handle].file;
  // The handle is free afterwards even when the close reports an error.
  handle_table[handle] = {};
  if (handle < standard_handle_count) host_forget_standard(handle);
  return host_close(file) < 0 ? -1 : 0;
}

long dos_seek(int handle, long offset, int origin) {
  if (!valid_open_handle(handle)) return -1;
  if (origin != seek_from_start && origin != seek_from_current && origin != seek_from_end) {
    errno = EINVAL;
    return -1;
  }
  handle_table[handle].regular_size = -1;
  return host_seek(handle_table[handle].file, offset, origin);
}

int dos_set_file_size(int handle, long size) {
  if (!valid_open_handle(handle)) return -1;
  handle_table[handle].regular_size = -1;
  for (;;) {
    if (host_set_file_size(handle_table[handle].file, size) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

long dos_read(int handle, void* buffer, std::size_t size) {
  if (!valid_open_handle(handle)) return -1;
  for (;;) {
    long count = host_read(handle_table[handle].file, buffer, size);
    if (count > 0) handle_table[handle].bytes_read += count;
    if (count >= 0 || errno != EINTR) return count;
  }
}

long dos_write(int handle, const void* buffer, std::size_t size) {
  if (!valid_open_handle(handle)) return -1;
  handle_table[handle].regular_size = -1;
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t written = 0;
  while (written < size) {
    long count = host_write(handle_table[handle].file, bytes + written, size - written);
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
  return host_delete(host);
}

int dos_duplicate_onto(int from, int to) {
  if (!valid_open_handle(from)) return -1;
  if (to < 0 || to >= handle_limit) {
    errno = EBADF;
    return -1;
  }
  if (from == to) return to;
  host_file file = host_duplicate_onto(handle_table[from].file, to, handle_table[to].file);
  if (file == no_host_file) return -1;
  // The two share a position from now on, which the reads of neither count.
  handle_table[from].regular_size = -1;
  handle_slot copy = handle_table[from];
  copy.file = file;
  handle_table[to] = copy;
  return to;
}

bool dos_handle_in_use(int handle) {
  prepare_handle_table();
  return handle >= 0 && handle < handle_limit && handle_table[handle].file != no_host_file;
}

bool dos_handle_is_text(int handle) {
  return dos_handle_in_use(handle) && handle_table[handle].text;
}

bool dos_same_file(const char* first, const char* second) {
  char first_host[host_path_size];
  char second_host[host_path_size];
  return host_path(first, first_host, sizeof first_host) && host_path(second, second_host, sizeof second_host) &&
         host_same_file(first_host, second_host);
}

bool dos_read_whole_file(int handle) {
  if (!dos_handle_in_use(handle)) return false;
  const handle_slot& slot = handle_table[handle];
  return slot.regular_size >= 0 && slot.bytes_read == slot.regular_size;
}

bool dos_same_open_file(int first, int second) {
  if (!dos_handle_in_use(first) || !dos_handle_in_use(second)) return false;
  host_file_identity identities[2];
  const int handles[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const handle_slot& slot = handle_table[handles[i]];
    if (slot.identified) {
      identities[i] = slot.identity;
    } else if (!host_identify(slot.file, identities[i])) {
      return false;
    }
  }
  return identities[0] == identities[1];
}

bool dos_names_open_file(const char* path, int handle) {
  if (!dos_handle_in_use(handle)) return false;
  const handle_slot& slot = handle_table[handle];
  host_file_identity open_identity;
  if (slot.identified) {
    open_identity = slot.identity;
  } else if (!host_identify(slot.file, open_identity)) {
    return false;
  }
  char host[host_path_size];
  host_file_identity path_identity;
  return host_path(path, host, sizeof host) && host_identify_path(host, path_identity) && path_identity == open_identity;
}

void dos_restore_standard_handles() {
  prepare_handle_table();
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    if (handle_table[handle].file != no_host_file) continue;
    host_file file = host_standard_file(handle);
    if (file != no_host_file) handle_table[handle] = {file, true};
  }
}
