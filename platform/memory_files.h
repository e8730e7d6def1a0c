// Files read from memory. While a source of memory files is set, every
// plain read-only dos_open asks it first about the host path it opens; a
// text it gives is that file's contents for the open: the handle reads the
// text as it would a host file's bytes (so the streams translate them just
// as they would the disk's), and its close makes no host call. A host that
// runs scans of its own sets a source, so that what an editor holds is read
// in place of the file on disk; the zpp program never does.
//
// Files written to memory. While memory writes are on, every dos_open that
// is not a plain read-only one (a create, a truncation, a write or
// read/write open) opens a file of memory by its host path instead of the
// host's: open_create makes it, open_truncate empties it, open_exclusive
// refuses one that exists (EEXIST), and without open_create a path memory
// does not hold fails (ENOENT). Its handles read, write, seek and resize it
// as a host file's would; every handle of one file has one identity, which
// no host file has. A plain read-only open of its path reads it too, unless
// it was hidden (a file no other program could name). dos_delete removes a
// memory file and never the host's. Nothing reaches the host's file system
// but reads, so a host that runs scans of its own writes no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The text that stands for the file at host_path (as the open would name it
// to the host), or false: with errno 0 for a plain open of the host's file,
// with errno set for an open that fails so (ENOENT: no such file) without
// asking the host. The bytes must stay where they are until every
// handle opened on them is closed.
using memory_file_source = bool (*)(const char* host_path, std::string_view& text);
// Makes source the one every later plain read-only open asks (nullptr: none,
// the default); returns the source it replaces.
memory_file_source set_memory_file_source(memory_file_source source);
// The source in use, or nullptr.
memory_file_source current_memory_file_source();

// How many of the wanted bytes of a source's text a read from position on
// delivers: at least one while any is left, at most wanted. A host that
// follows its scans makes the reads of a text end where it chooses (after
// an LF, say), as reads of a pipe may end anywhere; what a stream delivers
// is the same bytes either way.
using memory_read_bound = std::size_t (*)(std::string_view text, std::size_t position, std::size_t wanted);
// Makes bound the one every later read of a source's text asks (nullptr:
// every read delivers all it can, the default); returns the one it replaces.
memory_read_bound set_memory_read_bound(memory_read_bound bound);
// The bound in use, or nullptr.
memory_read_bound current_memory_read_bound();

// Reads the whole regular file at host_path into bytes, without taking a
// handle; false with errno set when it cannot be opened or read, or is no
// regular file (EINVAL), which it then does not open: a FIFO's open would
// wait for a writer.
bool read_host_file(const char* host_path, std::string& bytes);

// Turns memory writes on or off; returns the setting it replaces. Turning
// them off forgets every memory file (their handles must be closed first).
bool set_memory_writes(bool on);
// Bounds the memory file at host_path to most bytes: a write past them
// fails with EFBIG and marks it full; false when memory holds no file there.
bool limit_memory_file(const char* host_path, std::size_t most);

// Keeps plain read-only opens by name away from the memory file at
// host_path; false when memory holds no file there.
bool hide_memory_file(const char* host_path);

// For the handle table (handles.cc): a file written to memory. Its handles
// share it, so a removed file lives on until its last handle is closed.
struct written_file {
  std::string bytes;
  std::uint64_t serial = 0;  // tells it from every other memory file
  bool hidden = false;       // no plain read-only open by name reaches it
  std::size_t limit = SIZE_MAX;  // bytes it may hold (limit_memory_file)
  bool full = false;             // a write past limit was refused
};
// True while memory writes are on.
bool memory_writes_on();
// The memory file at host_path, nullptr when there is none.
std::shared_ptr<written_file> find_written_file(const char* host_path);
// Makes an empty memory file at host_path, in place of any there.
std::shared_ptr<written_file> create_written_file(const char* host_path);
// Removes the memory file at host_path from the names; false when none.
bool remove_written_file(const char* host_path);
