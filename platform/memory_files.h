// Files read from memory. While a source of memory files is set, every
// plain read-only dos_open asks it first about the host path it opens; a
// text it gives is that file's contents for the open: the handle reads the
// text as it would a host file's bytes (so the streams translate them just
// as they would the disk's), and its close makes no host call. A host that
// runs scans of its own sets a source, so that what an editor holds is read
// in place of the file on disk; the zpp program never does.
#pragma once

#include <string>
#include <string_view>

// The text that stands for the file at host_path (as the open would name it
// to the host), or false for a plain open of the host's file; false with
// errno ENOENT says there is no such file for this open, which then fails
// without asking the host. The bytes must stay where they are until every
// handle opened on them is closed.
using memory_file_source = bool (*)(const char* host_path, std::string_view& text);
// Makes source the one every later plain read-only open asks (nullptr: none,
// the default); returns the source it replaces.
memory_file_source set_memory_file_source(memory_file_source source);
// The source in use, or nullptr.
memory_file_source current_memory_file_source();

// Reads the whole regular file at host_path into bytes, without taking a
// handle; false with errno set when it cannot be opened or read, or is no
// regular file (EINVAL), which a plain open is then left to deal with.
bool read_host_file(const char* host_path, std::string& bytes);
