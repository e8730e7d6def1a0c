// The path rules of the host: which bytes separate the components of a
// program path, how long a host path may be, and how a program path (with
// '\' or '/' between components and maybe a drive prefix) becomes the path
// the host's own calls take.
#pragma once

#include <cstddef>

// Room for any host path the platform passes on, terminator included; a
// longer one fails with ENAMETOOLONG instead of being cut short.
inline constexpr std::size_t host_path_size = 4096;

// '\' and '/' both separate the components of a program path.
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// A drive prefix is a letter and a colon: "c:", "Q:".
constexpr bool has_drive_prefix(const char* path) {
  return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':';
}

// Translates a program path into a host path. On POSIX '\' becomes '/' and
// a leading "c:" or "C:" is dropped ("c:\x" is "/x", "c:x" is relative), the
// one drive being rooted at '/'; on Windows the path goes as it stands.
// Returns false for a drive that does not exist (ENOENT) or when the result
// does not fit out_size (ENAMETOOLONG).
bool host_path(const char* path, char* out, std::size_t out_size);

// True for a path that names a file without reference to a directory of
// the program's choosing: on POSIX one starting with '/'; on Windows one
// starting with '\\' or '/', or with a drive prefix.
bool is_absolute_path(const char* path);
