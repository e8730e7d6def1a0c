// The host's file calls under the handle table: platform/posix_files.cc on
// POSIX, platform/windows_files.cc on Windows. Each goes through its host's
// call table, and each failure sets errno to the nearest POSIX error number,
// so the handle table and everything above it see one set of reasons on
// both hosts (ENOENT for a file that is not there, EISDIR for a directory,
// ENOSPC for a full disk, ...).
#pragma once

#include <cstddef>
#include <cstdint>

// A POSIX descriptor or a Windows HANDLE.
using host_file = std::intptr_t;
inline constexpr host_file no_host_file = -1;

// Which file a host file refers to: equal for two host files of one file,
// however it was named (the device and inode on POSIX, the volume and file
// index on Windows).
struct host_file_identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const host_file_identity&) const = default;
};

// Who may open a file: on POSIX its permission bits, owner and group, and
// the time its status last changed (which any change of its access list or
// other attributes moves too); an open that succeeded once succeeds again
// while they stay as they were.
struct host_file_access {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t changed = 0;  // when its status last changed, in nanoseconds
  bool operator==(const host_file_access&) const = default;
};

// What a look at a path tells of the file there, without opening it.
struct host_path_status {
  bool regular = false;       // a regular file (POSIX) or a disk file (Windows): no device, FIFO or directory
  long long size = -1;        // its size, for a regular file
  std::int64_t modified = 0;  // when its data last changed, in the host's finest unit
};
// Looks at the file at path, following links; false with errno set when
// nothing is there or the host cannot tell.
bool host_look_at_path(const char* path, host_path_status& status);

// What an open learnt of its file on the way, by calls it makes anyway.
struct host_open_facts {
  bool identified = false;         // identity and access hold the file's
  host_file_identity identity{};
  host_file_access access{};
  bool holds_data = true;          // false when the file is known to be empty or to be no regular file
  long long regular_size = -1;     // the size of a regular file, -1 for any other or when the host cannot tell
};

// Opens a host path with a platform open mode and permission (handles.h).
// Never opens a directory (EISDIR); a file opened with open_exclusive or
// open_no_follow is never reached through a link. no_host_file on failure.
host_file host_open(const char* path, int open_mode, int permission, host_open_facts& facts);
// How a file kept open after its close answers for a path (host_check_kept).
enum class kept_answer {
  same_file,  // the path names the kept file, with the access it had: it may stand for an open now
  no_file,    // nothing at the path that an open could take (errno ENOENT, ENOTDIR or EISDIR)
  open_anew,  // another file, or the host cannot tell: the path is to be opened
};

// True when the host can keep a file open after the program closed it and
// tell by name, without an open, that a path still names it (POSIX: a
// stat); false on Windows, where telling needs an open anyway.
bool host_keeps_closed_files();
// Whether path names now the file that was opened with kept_facts (its
// identity, and the same access, so an open at this moment would succeed
// too); for same_file, facts holds what an open now would learn of it.
kept_answer host_check_kept(const char* path, const host_open_facts& kept_facts, host_open_facts& facts);
// The identity of an open host file; false when the host cannot tell.
bool host_identify(host_file file, host_file_identity& identity);
// The identity of the file a host path names; false when there is none or
// the host cannot tell.
bool host_identify_path(const char* path, host_file_identity& identity);
// One read or write call: a count, 0 at end of file, -1 on error (the
// write may be short; EINTR may come back).
long host_read(host_file file, void* buffer, std::size_t size);
// One read call at offset: as host_read; the file's position is not used
// (on POSIX it stays where it was).
long host_read_at(host_file file, void* buffer, std::size_t size, long long offset);
long host_write(host_file file, const void* buffer, std::size_t size);
// 0, or -1; the file is closed either way.
int host_close(host_file file);
// Moves the position (origin as in handles.h); the new offset or -1.
long host_seek(host_file file, long offset, int origin);
// Cuts or extends the file to size bytes; its position stays. 0, or -1.
int host_set_file_size(host_file file, long size);
int host_delete(const char* path);
// True when both host paths name one existing file.
bool host_same_file(const char* first, const char* second);

// The host's standard stream 0-2 as it stands (the process got it, or
// host_make_standard put it there), or no_host_file when it is closed.
host_file host_standard_file(int handle);
// Makes a file just opened for standard handle 0-2 the host's own standard
// stream of that number, so that the run-time's own diagnostics and started
// commands use it. Returns the host file to keep for the handle, or
// no_host_file with errno set (the file is closed then).
host_file host_make_standard(int handle, host_file file);
// Tells the host that standard handle 0-2 was closed.
void host_forget_standard(int handle);
// A file for handle `to` that refers to what `from` refers to, in place of
// `current` (the file the handle has now, or no_host_file when it is free);
// no_host_file with errno set on failure, leaving `current` as it was.
host_file host_duplicate_onto(host_file from, int to, host_file current);

// Whether standard output and error are text streams (each LF written as
// CR LF): false on POSIX, where messages end in a plain LF; true on
// Windows, where they end in CR LF as on DOS.
bool host_standard_streams_are_text();
