// Program paths to host paths on POSIX. The machine has one drive, c:,
// rooted at '/': a leading "c:" (either case) is dropped, any other drive
// letter names nothing, and every '\' becomes '/'. "c:" alone is the current
// directory, so it becomes ".". The result is never cut short: a path that
// does not fit the caller's room fails instead. A relative path is taken
// from the base directory while one is set (host_path_base.cc).
#include "platform/host_path.h"

#include <errno.h>

bool host_path(const char* path, char* out, std::size_t out_size) {
  if (path == nullptr || out == nullptr || out_size == 0) {
    errno = ENOENT;
    return false;
  }
  if (has_drive_prefix(path)) {
    if (path[0] != 'c' && path[0] != 'C') {
      errno = ENOENT;
      return false;
    }
    path = path[2] == '\0' ? "." : path + 2;
  }
  std::size_t length = 0;
  for (; path[length] != '\0'; ++length) {
    if (length + 1 >= out_size) {
      errno = ENAMETOOLONG;
      return false;
    }
    out[length] = is_path_separator(path[length]) ? '/' : path[length];
  }
  out[length] = '\0';
  return out[0] == '/' || out[0] == '\0' || put_relative_path_base(out, length, out_size);
}

bool is_absolute_path(const char* path) { return path[0] == '/'; }
