// The file layer: every file the program opens is recorded per handle in
// file_table with its path, its stream and the actions to run on close, so
// that files can be closed before deletion, deleted or printed on close, and
// all closed at exit.
#pragma once

#include <array>
#include <cstdint>

#include "platform/handles.h"
#include "platform/stream.h"

// How a file is opened.
inline constexpr int TF_TEXT = 0x0001;       // what the preprocessor passes for text files; no effect here
inline constexpr int TF_BINARY = 0x0002;     // binary mode; without it, text mode
inline constexpr int TF_NO_SHARE = 0x0004;   // tracked_create never uses the sharing open
inline constexpr int TF_EXCLUSIVE = 0x0010;  // tracked_create: fail if anything exists at the path, never follow a link, owner-only permission
inline constexpr int TF_NO_FOLLOW = 0x0020;  // tracked_open: fail if the path is a symbolic link
// What happens on close; only these bits are kept in the entry.
inline constexpr int TF_DELETE_ON_CLOSE = 0x0100;
inline constexpr int TF_PRINT_ON_CLOSE = 0x0200;
inline constexpr int TF_KEEP_STALE = 0x0400;
inline constexpr int TF_CLOSE_ACTIONS = 0x0F00;

struct tracked_entry {
  std::uint16_t flags;  // TF_CLOSE_ACTIONS bits of the open and of tracked_fdopen
  const char* name;     // the path as opened; points into the same allocation
  dos_stream* stream;   // the stream on the handle, nullptr for a raw handle
};

// One entry per handle 0-19; an entry is owned here from open to close.
extern std::array<tracked_entry*, handle_limit> file_table;

// False: every open is a plain open.
bool shared_access_enabled();
// Opens and registers a file; returns a handle 0-19 or a negative number.
int tracked_open(const char* path, int open_mode, int flags, int permission = permission_everyone_read_write);
// Creates (or truncates) and opens read/write; returns a handle, or a
// negative number with errno set. With TF_EXCLUSIVE nothing already at the
// path is followed or truncated, and a path that is taken gives EEXIST.
int tracked_create(const char* path, int permission, int flags);
// Opens a stream by C-style mode letters; nullptr on failure.
dos_stream* tracked_fopen(const char* path, const char* mode, int flags);
// Attaches a stream to a registered handle; nullptr on failure.
dos_stream* tracked_fdopen(int handle, const char* mode, int flags);
// Closes a registered handle and runs its close actions; the platform close
// result, or -1 for a handle without an entry (the platform is not called).
int tracked_close(int handle);
// tracked_close of the stream's handle; -1 also when a write of the stream failed.
int tracked_fclose(dos_stream* stream);
// Closes the lowest-numbered handle open under exactly this path, then
// deletes the file; the platform delete result, or 0 when nested.
int tracked_remove(const char* path);
// tracked_close of the first handle open under path, or -1.
int close_tracked_by_name(const char* path);
// tracked_close of every registered handle.
void close_all_tracked();
// Inside the layer: records a handle; 1, or 0 when no memory is left.
int tracked_register(const char* path, int flags, int handle);
// Inside the layer: runs the close actions of a handle's entry and frees it.
void tracked_release(int handle);
