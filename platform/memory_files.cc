// The source of memory files, and the whole read of a host file that a
// source uses for a file it does not hold itself. The handle table
// (handles.cc) asks the source at each plain read-only open and keeps the
// text it gives in the handle's slot; this file only keeps the source and
// reads host files through the host's file calls, a read at a time until the
// end, so a file that grows meanwhile is read as far as a scan would read it.
#include "platform/memory_files.h"

#include <errno.h>

#include "platform/handles.h"
#include "platform/host_files.h"

namespace {

memory_file_source active_source = nullptr;

constexpr std::size_t read_room = 64 * 1024;

}  // namespace

memory_file_source set_memory_file_source(memory_file_source source) {
  const memory_file_source before = active_source;
  active_source = source;
  return before;
}

memory_file_source current_memory_file_source() { return active_source; }

bool read_host_file(const char* host_path, std::string& bytes) {
  host_open_facts facts;
  const host_file file = host_open(host_path, open_read_only | open_binary, permission_everyone_read_write, facts);
  if (file == no_host_file) return false;
  // A regular file (POSIX) or a disk file (Windows, which tells no size).
  if (facts.regular_size < 0 && !facts.holds_data) {
    host_close(file);
    errno = EINVAL;
    return false;
  }
  bytes.clear();
  if (facts.regular_size > 0) bytes.reserve(static_cast<std::size_t>(facts.regular_size));
  for (;;) {
    const std::size_t size = bytes.size();
    bytes.resize(size + read_room);
    const long count = host_read(file, bytes.data() + size, read_room);
    if (count < 0 && errno == EINTR) {
      bytes.resize(size);
      continue;
    }
    bytes.resize(size + (count > 0 ? static_cast<std::size_t>(count) : 0));
    if (count <= 0) {
      const int error_number = errno;
      host_close(file);
      errno = error_number;
      return count == 0;
    }
  }
}
