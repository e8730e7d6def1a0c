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

// Translates a program path into a host path: '\' becomes '/', a leading
// "c:" or "C:" is dropped ("c:\x" is "/x", "c:x" is relative). Returns false
// for another drive letter (ENOENT) or when the result does not fit out_size
// (ENAMETOOLONG).
bool host_path(const char* path, char* out, std::size_t out_size);
