// Program paths to host paths on Windows. The drives and both separators
// are Windows' own, so a program path goes to Windows as it stands; it is
// only checked to fit, never cut short. A path is absolute when it starts
// with a separator (the root of the current drive) or with a drive prefix.
// A relative path is taken from the base directory while one is set
// (host_path_base.cc).
#include <errno.h>

#include <cstring>

#include "platform/host_path.h"

bool host_path(const char* path, char* out, std::size_t out_size) {
  if (path == nullptr || out == nullptr || out_size == 0) {
    errno = ENOENT;
    return false;
  }
  const std::size_t length = std::strlen(path);
  if (length >= out_size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out, path, length + 1);
  return length == 0 || is_absolute_path(path) || put_relative_path_base(out, length, out_size);
}

bool is_absolute_path(const char* path) {
  return is_path_separator(path[0]) || has_drive_prefix(path);
}
