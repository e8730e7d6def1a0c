// DOS-style file handles over the host's files.
//
// The program sees handles 0 to 19, as a DOS program does: 0-2 are the
// standard streams and every open takes the lowest free handle. Each handle
// maps to one host file (a POSIX descriptor or a Windows HANDLE); an open
// that finds no free handle closes the host file again and fails with
// EMFILE, so nothing is ever stored past handle 19. Paths are program paths,
// with '\' or '/' between components and maybe a drive prefix; the host
// rules for them are in platform/host_path.h. Failures set errno.
#pragma once

#include <cstddef>

inline constexpr int handle_limit = 20;

// Access modes; exactly one of them goes into every open mode.
inline constexpr int open_read_only = 0x0000;
inline constexpr int open_write_only = 0x0001;
inline constexpr int open_read_write = 0x0002;
inline constexpr int open_access_mask = 0x0003;
// Options ORed into an open mode.
inline constexpr int open_append = 0x0008;
inline constexpr int open_create = 0x0100;
inline constexpr int open_truncate = 0x0200;
inline constexpr int open_exclusive = 0x0400;  // with open_create: fail if anything exists at the path, never follow a link
inline constexpr int open_no_follow = 0x0800;  // fail if the last component is a symbolic link
inline constexpr int open_text = 0x4000;       // streams on this handle translate line ends
inline constexpr int open_binary = 0x8000;     // streams on this handle translate nothing

// Creation permissions.
inline constexpr int permission_everyone_read_write = 0666;  // the plain writable permission
inline constexpr int permission_owner_only = 0600;

// Seek origins.
inline constexpr int seek_from_start = 0;
inline constexpr int seek_from_current = 1;
inline constexpr int seek_from_end = 2;

// Opens a file; returns a handle 0-19 or -1 with errno set. A directory
// never opens (EISDIR); a drive that does not exist names nothing (ENOENT).
int dos_open(const char* path, int open_mode, int permission = permission_everyone_read_write);
// As dos_open, for a file that must not be the one open as handle other:
// when path names that file (by whatever name or link), it is closed again
// unchanged and the open fails with EEXIST. open_truncate takes effect only
// after that test, and as at an open: a regular file is emptied, a device
// or pipe is not.
int dos_open_unless_open(const char* path, int open_mode, int permission, int other);
// The sharing open in deny-none mode; every open shares, so it is the plain open.
int dos_open_shared(const char* path, int open_mode, int permission = permission_everyone_read_write);
// Creates or truncates a file for writing; returns a handle or -1.
int dos_create(const char* path, int permission);
// Closes a handle; 0, or -1 with errno set (a failed close may have lost data).
int dos_close(int handle);
// Asks that the next close of handle, a regular file opened read-only
// under path, keep its host file open, in place of the one kept before,
// where the host can tell by name that a path still names it (not on
// Windows). A kept file takes no handle. A later plain read-only dos_open
// of the same path takes it up again without an open when the path still
// names that file with the access it had (one stat on POSIX): the new
// handle reads it from its first byte, as a fresh open would, and knows
// its size from that moment. Any other answer of the path releases it, and
// so does any open that finds no descriptor left (it is then tried again).
void dos_keep_when_closed(int handle, const char* path);
// Closes the kept file, if there is one; errno stays as it was.
void dos_release_kept_file();
// Moves a handle's file position; returns the new offset or -1.
long dos_seek(int handle, long offset, int origin);
// Cuts or extends the file of a handle to size bytes; the position stays.
// 0, or -1 with errno set.
int dos_set_file_size(int handle, long size);
// Reads up to size bytes; returns the count, 0 at end of file, -1 on error.
// Retries after EINTR. Raw reads translate nothing.
long dos_read(int handle, void* buffer, std::size_t size);
// Writes all size bytes (looping on short writes); returns size or -1.
long dos_write(int handle, const void* buffer, std::size_t size);
// Writes size bytes (at most a stream buffer's) to the handle later, by a
// second thread, from a copy; returns size at once, or -1 with errno set
// when a write behind before it failed. Every other call on a handle but a
// read, and every message of dos_printf and dos_put_line, first waits for
// the write under way: a failed one is reported by the handle's next write
// or close (-1 with its errno), and when a call on another handle or a
// message finds it, to the handler of dos_on_failed_write_behind first.
// Writes at once when no second thread can run.
long dos_write_behind(int handle, const void* buffer, std::size_t size);
// Sets the function that a failed write behind is handed to when a call on
// another handle, or a message, finds it; the program's ends the run.
void dos_on_failed_write_behind(void (*handler)());
// Waits for the write behind under way, if any, as every call on a handle does.
void dos_settle_write_behind();
// Deletes a file; 0 or -1 with errno set.
int dos_delete(const char* path);
// Makes handle `to` refer to the file of handle `from` (closing `to` first
// when it is open); returns `to` or -1.
int dos_duplicate_onto(int from, int to);

bool dos_handle_in_use(int handle);
// True when the handle was opened with open_text (or is a standard stream opened without open_binary).
bool dos_handle_is_text(int handle);
// True when both paths name one existing file (the same file, not only the same contents).
bool dos_same_file(const char* first, const char* second);
// True when the reads of handle have delivered just as many bytes as its
// regular file held at the open, and nothing else moved its position: after
// a short read, a read now would find the end of the file, unless the file
// has grown since (and then it grew after that read). False for any other
// file, and for one that delivered more than its size said (a file of
// /proc reports none).
bool dos_has_read_whole_file(int handle);
// True when two open handles refer to one file (see host_file_identity),
// however it was named; on POSIX no host call for handles opened by dos_open.
bool dos_same_open_file(int first, int second);
// True when path names the file open as handle (the same file, not only the
// same contents); one host call for the path. A handle read from memory
// stands for the host file at the path it was opened by (two host calls).
bool dos_names_open_file(const char* path, int handle);

// Puts every standard handle that is free back on the descriptor of its
// number; for harnesses that run several runs in one process (a run may end
// with standard error closed).
void dos_restore_standard_handles();
