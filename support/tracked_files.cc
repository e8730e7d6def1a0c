// The file layer. Every open goes through the platform and, when it gives a
// handle 0-19, records a tracked_entry in file_table at that handle: the
// close-action flags, the stream once one is attached, and a copy of the
// path in the same allocation. tracked_close closes the stream or the raw
// handle and then runs the close actions: print through the spooler, then
// delete. tracked_remove closes the lowest-numbered handle open under the
// exact path before it deletes the file; the `removing` flag stops the
// delete-on-close of that handle from deleting a second time.
//
// A handle that the platform's own close freed and a later open reused still
// has its old entry; registering the new one releases the old entry first
// (running its close actions) unless TF_KEEP_STALE asks to drop it quietly.
#include "support/tracked_files.h"

#include <cstdlib>
#include <cstring>

#include "support/spool.h"

std::array<tracked_entry*, handle_limit> file_table{};

namespace {

bool removing = false;  // tracked_remove is closing handles: nested removes do nothing

bool in_table_range(int handle) { return handle >= 0 && handle < handle_limit; }

int text_or_binary(int flags) { return (flags & TF_BINARY) != 0 ? open_binary : open_text; }

// Registers a handle just opened; on any failure the handle is closed again
// and -1 reported, so nothing stays open untracked.
int register_opened(const char* path, int flags, int handle) {
  if (handle < 0) return handle;
  if (!in_table_range(handle)) {
    dos_close(handle);
    return -1;
  }
  if (tracked_register(path, flags & TF_CLOSE_ACTIONS, handle) == 0) {
    dos_close(handle);
    return -1;
  }
  return handle;
}

int open_plain_or_shared(const char* path, int open_mode, int permission, bool shared) {
  return shared ? dos_open_shared(path, open_mode, permission) : dos_open(path, open_mode, permission);
}

bool has_letter(const char* mode, char letter) { return std::strchr(mode, letter) != nullptr; }

// The open mode for C-style mode letters.
int open_mode_for(const char* mode) {
  int open_mode = has_letter(mode, '+') ? open_read_write : has_letter(mode, 'w') ? open_write_only : open_read_only;
  if (has_letter(mode, 'w')) {
    open_mode |= open_create | open_truncate;
  } else if (has_letter(mode, 'a')) {
    open_mode |= open_append;
    if ((open_mode & open_access_mask) != open_read_write) open_mode = (open_mode & ~open_access_mask) | open_write_only;
  }
  return open_mode;
}

}  // namespace

bool shared_access_enabled() { return false; }

int tracked_open(const char* path, int open_mode, int flags, int permission) {
  const int creation = (open_mode & open_create) != 0 ? permission : permission_everyone_read_write;
  int mode = open_mode | text_or_binary(flags);
  if ((flags & TF_NO_FOLLOW) != 0) mode |= open_no_follow;
  return register_opened(path, flags, open_plain_or_shared(path, mode, creation, shared_access_enabled()));
}

int tracked_create(const char* path, int /*permission*/, int flags) {
  const bool shared = (flags & TF_NO_SHARE) == 0 && shared_access_enabled();
  int mode = open_read_write | text_or_binary(flags);
  if ((flags & TF_EXCLUSIVE) != 0) {
    // Creates a new file or fails: nothing already at the path, a symbolic
    // link included, is followed or truncated.
    mode |= open_create | open_exclusive | open_no_follow;
    return register_opened(path, flags, open_plain_or_shared(path, mode, permission_owner_only, shared));
  }
  const int created = dos_create(path, permission_everyone_read_write);
  if (created >= 0) dos_close(created);
  return register_opened(path, flags, open_plain_or_shared(path, mode, permission_everyone_read_write, shared));
}

dos_stream* tracked_fopen(const char* path, const char* mode, int flags) {
  const int open_mode = open_mode_for(mode);
  int handle = tracked_open(path, open_mode, flags, permission_everyone_read_write);
  // Appending to a file that does not exist creates it. Without truncation,
  // so a file that appeared in the meantime keeps its contents.
  if (handle < 0 && (open_mode & open_append) != 0)
    handle = tracked_open(path, open_mode | open_create, flags, permission_everyone_read_write);
  if (handle < 0) return nullptr;
  return tracked_fdopen(handle, mode, flags & TF_CLOSE_ACTIONS);
}

dos_stream* tracked_fdopen(int handle, const char* mode, int flags) {
  if (!in_table_range(handle) || file_table[handle] == nullptr) return nullptr;
  dos_stream* stream = dos_stream_open(handle, mode);
  tracked_entry* entry = file_table[handle];
  entry->flags = static_cast<std::uint16_t>(entry->flags | (flags & TF_CLOSE_ACTIONS));
  if (stream != nullptr) entry->stream = stream;
  return stream;
}

int tracked_register(const char* path, int flags, int handle) {
  if (!in_table_range(handle)) return 0;
  tracked_entry* stale = file_table[handle];
  if (stale != nullptr && (flags & TF_KEEP_STALE) == 0) {
    tracked_release(handle);
    stale = nullptr;
  }
  const std::size_t length = std::strlen(path);
  void* memory = std::malloc(sizeof(tracked_entry) + length + 1);
  if (memory == nullptr) return 0;
  auto* entry = static_cast<tracked_entry*>(memory);
  char* name = reinterpret_cast<char*>(entry + 1);
  std::memcpy(name, path, length + 1);
  entry->flags = static_cast<std::uint16_t>(flags & TF_CLOSE_ACTIONS);
  entry->name = name;
  entry->stream = nullptr;
  std::free(stale);  // TF_KEEP_STALE: the old entry goes without its close actions
  file_table[handle] = entry;
  return 1;
}

int tracked_close(int handle) {
  if (!in_table_range(handle) || file_table[handle] == nullptr) return -1;
  tracked_entry* entry = file_table[handle];
  const int result = entry->stream != nullptr ? dos_stream_close(entry->stream) : dos_close(handle);
  tracked_release(handle);
  return result;
}

int tracked_fclose(dos_stream* stream) {
  if (stream == nullptr) return -1;
  return tracked_close(stream->handle);
}

void tracked_release(int handle) {
  if (!in_table_range(handle) || file_table[handle] == nullptr) return;
  tracked_entry* entry = file_table[handle];
  if ((entry->flags & TF_PRINT_ON_CLOSE) != 0) spool_file(entry->name);
  if ((entry->flags & TF_DELETE_ON_CLOSE) != 0) {
    // Out of the table while it is removed, so that close_tracked_by_name
    // finds only other handles open under the same path.
    file_table[handle] = nullptr;
    tracked_remove(entry->name);
    file_table[handle] = entry;
  }
  std::free(entry);
  file_table[handle] = nullptr;
}

int tracked_remove(const char* path) {
  if (removing) return 0;
  removing = true;
  close_tracked_by_name(path);
  removing = false;
  return dos_delete(path);
}

int close_tracked_by_name(const char* path) {
  for (int handle = 0; handle < handle_limit; ++handle) {
    const tracked_entry* entry = file_table[handle];
    if (entry != nullptr && std::strcmp(entry->name, path) == 0) return tracked_close(handle);
  }
  return -1;
}

void close_all_tracked() {
  for (int handle = 0; handle < handle_limit; ++handle)
    if (file_table[handle] != nullptr) tracked_close(handle);
}
