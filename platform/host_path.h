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

// Makes host_path put directory (a host path) before every relative path,
// so relative paths name files under it instead of the current directory;
// nullptr or "" for the current directory again, the default. A host that
// runs scans for several directories in one process sets it for a scan,
// instead of changing the process's current directory. False (nothing
// changed) when directory does not fit host_path_size.
bool set_relative_path_base(const char* directory);
// For the hosts' host_path: puts the base directory and a separator before
// the length bytes of a relative host path in out, unless no base is set;
// false (ENAMETOOLONG) when the result does not fit out_size.
bool put_relative_path_base(char* out, std::size_t length, std::size_t out_size);
