// DOS handles 0-19 as a table over the host's files.
//
// Each slot holds the host file behind the handle (a descriptor on POSIX, a
// HANDLE on Windows; see host_files.h), whether the handle was opened in
// text mode, and which file it is when the open learnt that on the way (on
// POSIX from the fstat that refuses a directory), so that two handles can
// be told to be one file without another call, and whether the file held
// data, so that an output checked against its source before it is emptied
// (dos_open_unless_open) costs no call for a new file. Slots 0-2 start on
// the host's standard streams when those are open at the first call. An
// open takes the lowest free slot; a host file that finds no slot is closed
// again (EMFILE). A standard handle 0-2 is always the host's own standard
// stream of that number, so that whatever the run-time writes to standard
// error lands in the file that handle 2 names.
// Reads retry after EINTR and writes loop on short counts here, once for
// both hosts; errno is saved right after each host call. Every entry starts
// with begin_entry, which does what the entry owes the others: all but reads
// and queries wait for a write behind under way (platform/write_behind.cc),
// so nothing happens outside the program while one may have failed unseen;
// one that moves a position or changes a file also ends what the reads of
// its handle knew (see begin_entry).
//
// A file the program reads again and again (the header of definitions that
// every source includes) may be kept open by the host after its close
// (dos_keep_when_closed), outside the table, so it never takes a handle
// that an open could need. A read-only open of the same path asks the host
// whether the path still names it (host_check_kept: one stat instead of an
// open and its fstat, and no close later); the kept file then becomes the
// new handle and reads with positioned reads from its first byte, as a
// fresh open would, so whatever the file holds now is read. The open file
// keeps its inode from being reused, so the same device and inode at the
// path is that very file. The kept file gives way to an open that finds no
// descriptor left.
//
// A plain read-only open may be served from memory (memory_files.h): the
// slot then holds the text instead of a host file, reads copy from it and
// its close makes no host call. Such a handle is read-only, is never kept,
// and has an identity of its own, so it is never taken for another file.
#include "platform/handles.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/handle_writes.h"
#include "platform/host_files.h"
#include "platform/host_path.h"
#include "platform/memory_files.h"

namespace {

constexpr int standard_handle_count = 3;

struct handle_slot {
  host_file file = no_host_file;  // the host file, no_host_file when the handle is free
  bool text = false;              // opened with open_text (or a standard handle without open_binary)
  bool identified = false;        // identity and access hold those of the file (else host_identify tells)
  host_file_identity identity{};
  host_file_access access{};
  bool holds_data = true;         // false when the open found it empty or no regular file
  long long regular_size = -1;    // a regular file's size at the open, while only reads moved the position; else -1
  long long bytes_read = 0;       // by the reads of this handle since the open
  bool may_be_kept = false;       // a regular file opened read-only and identified, above the standard handles
  long long read_offset = -1;     // a kept file taken up again reads here, not at its position; else -1
  bool in_memory = false;         // reads come from memory_text, file is memory_file
  std::string_view memory_text{};
  long long memory_position = 0;  // the next byte of memory_text to read
  std::string memory_path{};      // the host path the memory text stands for
  std::shared_ptr<written_file> written{};  // a file written to memory: reads and writes go to its bytes
};

// The host file of a slot read from memory: no host file at all, but not
// no_host_file either, so the slot counts as open.
constexpr host_file memory_file = -2;

// A file kept open after the program closed it (dos_keep_when_closed): no
// handle refers to it, and a read-only open of the same host path takes it
// up again while the path still names it.
struct kept_file {
  host_file file = no_host_file;
  host_open_facts facts{};                    // what its open learnt
  std::array<char, host_path_size> path{};    // the host path it was opened by
};

std::array<handle_slot, handle_limit> handle_table;
bool handle_table_ready = false;
kept_file kept;
int handle_to_keep = -1;  // the handle whose close keeps its file, named by dos_keep_when_closed

// Takes over the standard streams that are open when the first call comes.
void prepare_handle_table() {
  if (handle_table_ready) return;
  handle_table_ready = true;
  int saved_errno = errno;
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    host_file file = host_standard_file(handle);
    if (file != no_host_file) handle_table[handle] = {file, true};
  }
  errno = saved_errno;
}

bool valid_open_handle(int handle) {
  prepare_handle_table();
  if (handle < 0 || handle >= handle_limit || handle_table[handle].file == no_host_file) {
    errno = EBADF;
    return false;
  }
  return true;
}

int lowest_free_handle() {
  for (int handle = 0; handle < handle_limit; ++handle) {
    if (handle_table[handle].file == no_host_file) return handle;
  }
  return -1;
}

// Closes a host file that will not become a handle, keeping errno.
void discard_file(host_file file, int error_number) {
  host_close(file);
  errno = error_number;
}

// A plain read-only open, which a kept file may stand for.
bool is_plain_read(int open_mode) { return (open_mode & ~(open_text | open_binary)) == open_read_only; }

handle_slot slot_for(host_file file, int handle, int open_mode, const host_open_facts& facts) {
  const bool text = (open_mode & open_text) != 0 ||
                    (handle < standard_handle_count && (open_mode & open_binary) == 0);
  return {.file = file,
          .text = text,
          .identified = facts.identified,
          .identity = facts.identity,
          .access = facts.access,
          .holds_data = facts.holds_data,
          .regular_size = facts.regular_size,
          .may_be_kept = is_plain_read(open_mode) && facts.identified && facts.regular_size >= 0 &&
                         handle >= standard_handle_count};
}

// Takes the kept file up again as a new handle, as if host_open had just
// opened it and learnt facts; -1 with EMFILE when no handle is free, as an
// open would fail then, and the file stays kept.
int take_kept_file(int open_mode, const host_open_facts& facts) {
  const int handle = lowest_free_handle();
  if (handle < 0) {
    errno = EMFILE;
    return -1;
  }
  host_file file = kept.file;
  kept.file = no_host_file;
  if (handle < standard_handle_count) {
    file = host_make_standard(handle, file);
    if (file == no_host_file) return -1;
  }
  handle_table[handle] = slot_for(file, handle, open_mode, facts);
  handle_table[handle].read_offset = 0;  // wherever the last reader left its position
  return handle;
}

// Puts a kept file's position where its reads have got to, so that plain
// reads and seeks go on from there; false when the host cannot.
bool settle_read_offset(handle_slot& slot) {
  if (slot.read_offset < 0) return true;
  if (host_seek(slot.file, static_cast<long>(slot.read_offset), seek_from_start) < 0) return false;
  slot.read_offset = -1;
  return true;
}

// What an entry does with its handle, which decides what it owes first.
enum class entry_kind {
  other,            // opens, closes, deletes, keeps: no position of an open handle moves
  moves_position,   // seeks, writes, resizes and duplicates the handle's file
};

// The duties at the head of every entry but a read or a query (which change
// nothing outside the program, so they go on beside a write behind). It
// waits for the write behind under way, noting a failed one for handle,
// whose own write or close reports it. For an entry that moves handle's
// position, the reads no longer tell where the position is or whether the
// file is at its end: regular_size is dropped, and a kept file taken up
// again gets its position put where its reads have got to. False with errno
// set when such a handle is not open or its position cannot be put back.
bool begin_entry(int handle, entry_kind kind) {
  settle_write_behind(handle);
  prepare_handle_table();
  if (kind == entry_kind::other) return true;
  if (!valid_open_handle(handle)) return false;
  handle_table[handle].regular_size = -1;
  return settle_read_offset(handle_table[handle]);
}

// Opens text from memory, standing for the file at host_path, as the lowest
// free handle, with an identity that no host file has; -1 with EMFILE when
// no handle is free.
int open_memory_file(int open_mode, std::string_view text, const char* host_path) {
  static std::uint64_t memory_files_opened = 0;
  const int handle = lowest_free_handle();
  if (handle < 0) {
    errno = EMFILE;
    return -1;
  }
  const host_open_facts facts{.identified = true,
                              .identity = {~std::uint64_t{0}, ++memory_files_opened},
                              .holds_data = !text.empty(),
                              .regular_size = static_cast<long long>(text.size())};
  handle_slot slot = slot_for(memory_file, handle, open_mode, facts);
  slot.may_be_kept = false;
  slot.in_memory = true;
  slot.memory_text = text;
  slot.memory_path = host_path;
  handle_table[handle] = std::move(slot);
  return handle;
}

// Opens a file written to memory as the lowest free handle; -1 with EMFILE
// when no handle is free.
int open_written_file(int open_mode, std::shared_ptr<written_file> file) {
  const int handle = lowest_free_handle();
  if (handle < 0) {
    errno = EMFILE;
    return -1;
  }
  const host_open_facts facts{.identified = true,
                              .identity = {~std::uint64_t{0} - 1, file->serial},
                              .holds_data = !file->bytes.empty(),
                              .regular_size = static_cast<long long>(file->bytes.size())};
  handle_slot slot = slot_for(memory_file, handle, open_mode, facts);
  slot.may_be_kept = false;
  slot.in_memory = true;
  slot.written = std::move(file);
  handle_table[handle] = std::move(slot);
  return handle;
}

// A writing open while memory writes are on: the memory file at host, made,
// emptied or refused as the open mode asks; never the host's.
int open_for_memory_write(const char* host, int open_mode) {
  std::shared_ptr<written_file> file = find_written_file(host);
  if (file != nullptr && (open_mode & (open_create | open_exclusive)) == (open_create | open_exclusive)) {
    errno = EEXIST;
    return -1;
  }
  if (file == nullptr) {
    if ((open_mode & open_create) == 0) {
      errno = ENOENT;
      return -1;
    }
    file = create_written_file(host);
  } else if ((open_mode & open_truncate) != 0) {
    file->bytes.clear();
  }
  return open_written_file(open_mode, std::move(file));
}

// The bytes a memory handle reads: its file's as they are now, or its text.
std::string_view memory_bytes(const handle_slot& slot) {
  return slot.written != nullptr ? std::string_view(slot.written->bytes) : slot.memory_text;
}

long write_memory_file(handle_slot& slot, const void* buffer, std::size_t size) {
  std::string& bytes = slot.written->bytes;
  const auto at = static_cast<std::size_t>(slot.memory_position);
  if (at > slot.written->limit || size > slot.written->limit - at) {
    slot.written->full = true;
    errno = EFBIG;
    return -1;
  }
  if (at == bytes.size()) {
    bytes.append(static_cast<const char*>(buffer), size);
  } else {
    if (bytes.size() < at + size) bytes.resize(at + size);  // a gap after a seek past the end reads as zeros
    std::memcpy(bytes.data() + at, buffer, size);
  }
  slot.memory_position += static_cast<long long>(size);
  return static_cast<long>(size);
}

long read_memory_file(handle_slot& slot, void* buffer, std::size_t size) {
  const std::string_view text = memory_bytes(slot);
  const auto length = static_cast<long long>(text.size());
  const long long left = slot.memory_position < length ? length - slot.memory_position : 0;
  auto count = static_cast<std::size_t>(left < static_cast<long long>(size) ? left : static_cast<long long>(size));
  if (const memory_read_bound bound = current_memory_read_bound(); bound != nullptr && slot.written == nullptr && count > 0) {
    count = std::clamp<std::size_t>(bound(text, static_cast<std::size_t>(slot.memory_position), count), 1, count);
  }
  if (count > 0) std::memcpy(buffer, text.data() + slot.memory_position, count);
  slot.memory_position += static_cast<long long>(count);
  slot.bytes_read += static_cast<long long>(count);
  return static_cast<long>(count);
}

long seek_memory_file(handle_slot& slot, long offset, int origin) {
  const long long base = origin == seek_from_start ? 0
                         : origin == seek_from_current ? slot.memory_position
                                                       : static_cast<long long>(memory_bytes(slot).size());
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  slot.memory_position = base + offset;
  return static_cast<long>(slot.memory_position);
}

// A handle read from memory has no host file to write, resize or share; one
// written to memory has none to share.
bool refuse_memory_file(int handle) {
  if (!handle_table[handle].in_memory) return false;
  errno = EBADF;
  return true;
}

}  // namespace

int dos_open(const char* path, int open_mode, int permission) {
  begin_entry(-1, entry_kind::other);
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  // A path that ends with a separator names a directory, never a file in
  // memory, though memory's names drop the separator ("inc.h\" is
  // "inc.h/", not "inc.h"): the host answers a plain read of it, as it
  // answers a run's.
  const std::size_t host_length = std::strlen(host);
  const bool names_directory = host_length > 0 && is_path_separator(host[host_length - 1]);
  if (memory_writes_on()) {
    if (!is_plain_read(open_mode)) return open_for_memory_write(host, open_mode);
    if (std::shared_ptr<written_file> file = find_written_file(host); file != nullptr && !file->hidden && !names_directory) {
      return open_written_file(open_mode, std::move(file));
    }
  }
  if (const memory_file_source source = current_memory_file_source();
      source != nullptr && is_plain_read(open_mode) && !names_directory) {
    std::string_view text;
    errno = 0;
    if (source(host, text)) return open_memory_file(open_mode, text, host);
    if (errno != 0) return -1;
  }
  host_open_facts facts;
  if (kept.file != no_host_file && is_plain_read(open_mode) && std::strcmp(host, kept.path.data()) == 0) {
    switch (host_check_kept(host, kept.facts, facts)) {
      case kept_answer::same_file: return take_kept_file(open_mode, facts);
      case kept_answer::no_file: dos_release_kept_file(); return -1;  // errno as the stat left it
      case kept_answer::open_anew: dos_release_kept_file(); break;
    }
  }
  host_file file = host_open(host, open_mode, permission, facts);
  if (file == no_host_file && (errno == EMFILE || errno == ENFILE) && kept.file != no_host_file) {
    // The kept file holds a descriptor that no handle needs: an open that
    // finds none left gets it, so what a source can open never depends on
    // the sources before it.
    dos_release_kept_file();
    facts = {};
    file = host_open(host, open_mode, permission, facts);
  }
  if (file == no_host_file) return -1;
  int handle = lowest_free_handle();
  if (handle < 0) {
    discard_file(file, EMFILE);
    return -1;
  }
  if (handle < standard_handle_count) {
    file = host_make_standard(handle, file);
    if (file == no_host_file) return -1;
  }
  handle_table[handle] = slot_for(file, handle, open_mode, facts);
  return handle;
}

int dos_open_unless_open(const char* path, int open_mode, int permission, int other) {
  const int handle = dos_open(path, open_mode & ~open_truncate, permission);
  if (handle < 0) return -1;
  if (dos_same_open_file(handle, other)) {
    dos_close(handle);
    errno = EEXIST;
    return -1;
  }
  // As the open itself would: only a regular file has data to lose.
  if ((open_mode & open_truncate) != 0 && handle_table[handle].holds_data && dos_set_file_size(handle, 0) < 0) {
    const int error_number = errno;
    dos_close(handle);
    errno = error_number;
    return -1;
  }
  return handle;
}

int dos_open_shared(const char* path, int open_mode, int permission) {
  return dos_open(path, open_mode, permission);
}

int dos_create(const char* path, int permission) {
  return dos_open(path, open_write_only | open_create | open_truncate | open_binary, permission);
}

int dos_close(int handle) {
  begin_entry(handle, entry_kind::other);
  if (!valid_open_handle(handle)) return -1;
  // A write behind that failed makes the close fail, as a failed flush would.
  const bool write_failed = take_failed_write(handle);
  const int write_error = errno;
  const handle_slot slot = std::move(handle_table[handle]);
  // The handle is free afterwards even when the close reports an error.
  handle_table[handle] = {};
  const bool keep = handle == handle_to_keep && slot.may_be_kept;
  handle_to_keep = -1;
  if (slot.in_memory) return 0;
  if (keep) {  // kept.path already holds its path
    kept.file = slot.file;
    kept.facts.identified = true;
    kept.facts.identity = slot.identity;
    kept.facts.access = slot.access;
    return 0;
  }
  if (handle < standard_handle_count) host_forget_standard(handle);
  const bool closed = host_close(slot.file) == 0;
  if (write_failed) errno = write_error;
  return closed && !write_failed ? 0 : -1;
}

void dos_keep_when_closed(int handle, const char* path) {
  begin_entry(handle, entry_kind::other);
  handle_to_keep = -1;
  if (!host_keeps_closed_files() || !dos_handle_in_use(handle) || !handle_table[handle].may_be_kept) return;
  // The file kept before gives way now; its path's room takes this one's.
  dos_release_kept_file();
  const int saved_errno = errno;
  if (host_path(path, kept.path.data(), kept.path.size())) handle_to_keep = handle;
  errno = saved_errno;
}

void dos_release_kept_file() {
  begin_entry(-1, entry_kind::other);
  if (kept.file == no_host_file) return;
  const int saved_errno = errno;
  host_close(kept.file);
  kept.file = no_host_file;
  errno = saved_errno;
}

long dos_seek(int handle, long offset, int origin) {
  if (!begin_entry(handle, entry_kind::moves_position)) return -1;
  if (origin != seek_from_start && origin != seek_from_current && origin != seek_from_end) {
    errno = EINVAL;
    return -1;
  }
  if (handle_table[handle].in_memory) return seek_memory_file(handle_table[handle], offset, origin);
  return host_seek(handle_table[handle].file, offset, origin);
}

int dos_set_file_size(int handle, long size) {
  if (!begin_entry(handle, entry_kind::moves_position)) return -1;
  if (handle_table[handle].written != nullptr && size >= 0) {
    handle_table[handle].written->bytes.resize(static_cast<std::size_t>(size));
    return 0;
  }
  if (refuse_memory_file(handle)) return -1;
  for (;;) {
    if (host_set_file_size(handle_table[handle].file, size) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

long dos_read(int handle, void* buffer, std::size_t size) {
  // A read owes nothing first: it goes on beside a write behind.
  if (!valid_open_handle(handle)) return -1;
  handle_slot& slot = handle_table[handle];
  if (slot.in_memory) return read_memory_file(slot, buffer, size);
  for (;;) {
    long count = slot.read_offset >= 0 ? host_read_at(slot.file, buffer, size, slot.read_offset)
                                       : host_read(slot.file, buffer, size);
    if (count > 0) {
      slot.bytes_read += count;
      if (slot.read_offset >= 0) slot.read_offset += count;
    }
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool host_file_for_write(int handle, host_file& file) {
  if (!begin_entry(handle, entry_kind::moves_position) || refuse_memory_file(handle) || take_failed_write(handle)) {
    return false;
  }
  file = handle_table[handle].file;
  return true;
}

long dos_write(int handle, const void* buffer, std::size_t size) {
  if (dos_handle_in_use(handle) && handle_table[handle].written != nullptr) {
    if (!begin_entry(handle, entry_kind::moves_position)) return -1;
    return write_memory_file(handle_table[handle], buffer, size);
  }
  host_file file = no_host_file;
  if (!host_file_for_write(handle, file)) return -1;
  return write_to_host(file, buffer, size);
}

long write_to_host(host_file file, const void* buffer, std::size_t size) {
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t written = 0;
  while (written < size) {
    long count = host_write(file, bytes + written, size - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (count == 0) {  // no progress and no reason given: treat as a full device
      errno = ENOSPC;
      return -1;
    }
    written += static_cast<std::size_t>(count);
  }
  return static_cast<long>(size);
}

int dos_delete(const char* path) {
  begin_entry(-1, entry_kind::other);
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  if (memory_writes_on()) {
    if (remove_written_file(host)) return 0;
    errno = ENOENT;
    return -1;
  }
  return host_delete(host);
}

int dos_duplicate_onto(int from, int to) {
  // The two share the file's position from now on, which the reads of
  // neither count, so it must be where the reads of from are.
  if (!begin_entry(from, entry_kind::moves_position)) return -1;
  if (to < 0 || to >= handle_limit) {
    errno = EBADF;
    return -1;
  }
  if (from == to) return to;
  if (refuse_memory_file(from)) return -1;
  if (handle_table[to].in_memory) handle_table[to] = {};  // closed first, as any handle would be
  host_file file = host_duplicate_onto(handle_table[from].file, to, handle_table[to].file);
  if (file == no_host_file) return -1;
  if (to == handle_to_keep) handle_to_keep = -1;  // its file is closed, not kept
  handle_slot copy = handle_table[from];
  copy.file = file;
  handle_table[to] = copy;
  return to;
}

bool dos_handle_in_use(int handle) {
  prepare_handle_table();
  return handle >= 0 && handle < handle_limit && handle_table[handle].file != no_host_file;
}

bool dos_handle_is_text(int handle) {
  return dos_handle_in_use(handle) && handle_table[handle].text;
}

bool dos_same_file(const char* first, const char* second) {
  char first_host[host_path_size];
  char second_host[host_path_size];
  return host_path(first, first_host, sizeof first_host) && host_path(second, second_host, sizeof second_host) &&
         host_same_file(first_host, second_host);
}

bool dos_has_read_whole_file(int handle) {
  if (!dos_handle_in_use(handle)) return false;
  const handle_slot& slot = handle_table[handle];
  return slot.regular_size >= 0 && slot.bytes_read == slot.regular_size;
}

bool dos_same_open_file(int first, int second) {
  if (!dos_handle_in_use(first) || !dos_handle_in_use(second)) return false;
  host_file_identity identities[2];
  const int handles[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const handle_slot& slot = handle_table[handles[i]];
    if (slot.identified) {
      identities[i] = slot.identity;
    } else if (!host_identify(slot.file, identities[i])) {
      return false;
    }
  }
  return identities[0] == identities[1];
}

bool dos_names_open_file(const char* path, int handle) {
  if (!dos_handle_in_use(handle)) return false;
  const handle_slot& slot = handle_table[handle];
  char host[host_path_size];
  // A text from memory stands for the file at its path, whatever it holds.
  if (slot.in_memory) return host_path(path, host, sizeof host) && host_same_file(host, slot.memory_path.c_str());
  host_file_identity open_identity;
  if (slot.identified) {
    open_identity = slot.identity;
  } else if (!host_identify(slot.file, open_identity)) {
    return false;
  }
  host_file_identity path_identity;
  return host_path(path, host, sizeof host) && host_identify_path(host, path_identity) && path_identity == open_identity;
}

void dos_restore_standard_handles() {
  prepare_handle_table();
  for (int handle = 0; handle < standard_handle_count; ++handle) {
    if (handle_table[handle].file != no_host_file) continue;
    host_file file = host_standard_file(handle);
    if (file != no_host_file) handle_table[handle] = {file, true};
  }
}
