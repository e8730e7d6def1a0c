// The source of memory files, and the whole read of a host file that a
// source uses for a file it does not hold itself. The handle table
// (handles.cc) asks the source at each plain read-only open and keeps the
// text it gives in the handle's slot; this file only keeps the source and
// reads host files through the host's file calls, a read at a time until the
// end, so a file that grows meanwhile is read as far as a scan would read it.
#include "platform/memory_files.h"

#include <errno.h>

#include <map>
#include <vector>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/host_path.h"

namespace {

memory_file_source active_source = nullptr;
memory_read_bound active_bound = nullptr;

bool writes_on = false;
std::map<std::string, std::shared_ptr<written_file>, std::less<>> written_files;  // by host path
std::uint64_t files_written = 0;

// The key of a host path among the memory files: "." components and
// repeated separators dropped, every separator as '/', so that "dir/./a.p" (an include's candidate)
// and "dir/a.p" (the output's name) are one file. ".." stays, since what
// it leads to depends on the links on the way.
std::string memory_key(std::string_view host_path) {
  std::string key;
  if (!host_path.empty() && is_path_separator(host_path[0])) key += '/';
  std::size_t at = 0;
  while (at <= host_path.size()) {
    std::size_t end = at;
    while (end < host_path.size() && !is_path_separator(host_path[end])) ++end;
    const std::string_view part = host_path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key.append(part);
    }
    at = end + 1;
  }
  return key;
}

constexpr std::size_t read_room = 64 * 1024;

// The room of memory files that are gone, kept for the next ones: the
// language server writes a store file (and an output) in memory for each
// analysis, and room in use before is written again without the host
// mapping fresh pages, which cost more than the writes themselves. A few
// of up to a few MiB are kept; the list lives as long as the process.
constexpr std::size_t spare_room_count = 2;
constexpr std::size_t spare_room_limit = std::size_t{8} << 20;
std::vector<std::string>& spare_rooms() {
  static auto* rooms = new std::vector<std::string>;
  return *rooms;
}

void keep_room_of(written_file* gone) {
  std::vector<std::string>& rooms = spare_rooms();
  if (rooms.size() < spare_room_count && gone->bytes.capacity() <= spare_room_limit && gone->bytes.capacity() > 0) {
    gone->bytes.clear();
    rooms.push_back(std::move(gone->bytes));
  }
  delete gone;
}

}  // namespace

memory_file_source set_memory_file_source(memory_file_source source) {
  const memory_file_source before = active_source;
  active_source = source;
  return before;
}

memory_file_source current_memory_file_source() { return active_source; }

memory_read_bound set_memory_read_bound(memory_read_bound bound) {
  const memory_read_bound before = active_bound;
  active_bound = bound;
  return before;
}

memory_read_bound current_memory_read_bound() { return active_bound; }

bool set_memory_writes(bool on) {
  const bool before = writes_on;
  writes_on = on;
  if (!on) written_files.clear();
  return before;
}

bool memory_writes_on() { return writes_on; }

bool hide_memory_file(const char* host_path) {
  const auto found = written_files.find(memory_key(host_path));
  if (found == written_files.end()) return false;
  found->second->hidden = true;
  return true;
}

bool limit_memory_file(const char* host_path, std::size_t most) {
  const auto found = written_files.find(memory_key(host_path));
  if (found == written_files.end()) return false;
  found->second->limit = most;
  return true;
}

std::shared_ptr<written_file> find_written_file(const char* host_path) {
  const auto found = written_files.find(memory_key(host_path));
  return found == written_files.end() ? nullptr : found->second;
}

std::shared_ptr<written_file> create_written_file(const char* host_path) {
  auto file = std::shared_ptr<written_file>(new written_file, keep_room_of);
  if (std::vector<std::string>& rooms = spare_rooms(); !rooms.empty()) {
    file->bytes = std::move(rooms.back());
    rooms.pop_back();
  }
  file->serial = ++files_written;
  written_files[memory_key(host_path)] = file;
  return file;
}

bool remove_written_file(const char* host_path) {
  const auto found = written_files.find(memory_key(host_path));
  if (found == written_files.end()) return false;
  written_files.erase(found);
  return true;
}

bool read_host_file(const char* host_path, std::string& bytes) {
  // A look first: a FIFO's open would wait for a writer, a device's read
  // may never end.
  if (host_path_status status; !host_look_at_path(host_path, status)) {
    if (errno == ENOENT || errno == ENOTDIR) return false;  // as the open would fail
  } else if (!status.regular) {
    errno = EINVAL;
    return false;
  }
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
  // Room for the file and the read that finds its end: with room for the
  // file alone, that read's room made the string move to a buffer of twice
  // the file's size.
  if (facts.regular_size > 0) bytes.reserve(static_cast<std::size_t>(facts.regular_size) + read_room);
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
