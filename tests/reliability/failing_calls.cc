// The failing entries. The plan lives in globals of the child (one plan per
// process); a descriptor is classified by the path /proc gives for it, a
// path argument by its own text. A failed close still closes the real
// descriptor, so nothing leaks, and a short read gives back the bytes it
// hides by seeking, so the file reads on from the right place.
#include "tests/reliability/failing_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/posix_calls.h"

namespace {

// The entries of the call table are plain functions without a context argument, so they find the
// plan and the report here.
fault_plan active_plan{};
// Null until install_failing_call sets it; is_failing_call uses it unchecked.
fault_report* active_report = nullptr;

// The size test has to come first: for a text shorter than the suffix the subtraction would wrap
// round and compare would throw.
bool ends_with(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Gives an empty string when the link cannot be read, which classify_path turns into other_file.
// readlink adds no terminator, hence the byte kept free for it.
std::string path_of_descriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[512];
  const long length = readlink(link, target, sizeof target - 1);
  if (length < 0) return {};
  target[length] = '\0';
  return target;
}

// Counts a call on a file; true when this is the call that must misbehave.
bool is_failing_call(unsigned file, const std::string& path) {
  // Calls on unwatched files return before the count, so failing_call numbers only calls on
  // watched ones.
  if ((active_plan.watched_files & file) == 0) return false;
  // Counting starts at 1 and only an exact match fails: with failing_call 2 the first call passes,
  // the second fails and the third passes again.
  if (++active_report->watched_calls != active_plan.failing_call) return false;
  active_report->fired = true;
  active_report->fired_file = file;
  // On Linux the main thread's id equals the process id, so this is true when another thread made
  // the call.
  active_report->fired_behind = syscall(SYS_gettid) != getpid();
  std::snprintf(active_report->fired_path, sizeof active_report->fired_path, "%s", path.c_str());
  return true;
}

// Descriptors 0 to 2 count as standard_file whatever path lies behind them, for instance a capture
// file.
bool is_failing_descriptor_call(int fd) {
  if (fd >= 0 && fd <= 2) return is_failing_call(standard_file, path_of_descriptor(fd));
  const std::string path = path_of_descriptor(fd);
  return is_failing_call(classify_path(path, active_plan.store_directory), path);
}

long fail(int error_number) {
  errno = error_number;
  return -1;
}

// Cuts just behind the first CR, so that a CR LF pair falls into two reads; without a CR it keeps
// half. Of the 6 bytes "ab\r\ncd" it keeps 3 and seeks by 3 - 6 = -3, and the next read starts at
// the LF.
long short_read(int fd, void* buffer, std::size_t size) {
  const long count = real_posix_calls().read(fd, buffer, size);
  // An error, the end of the file and a single byte go back unchanged; cutting one byte to none
  // would look like the end.
  if (count <= 1) return count;
  const void* cr = std::memchr(buffer, '\r', static_cast<std::size_t>(count));
  long kept = cr != nullptr ? static_cast<const char*>(cr) - static_cast<const char*>(buffer) + 1 : count / 2;
  // A CR as the last byte would leave the read whole, so this case is halved too.
  if (kept == count) kept = count / 2;
  real_posix_calls().seek(fd, kept - count, SEEK_CUR);
  return kept;
}

long failing_read(int fd, void* buffer, std::size_t size) {
  if (!is_failing_descriptor_call(fd)) return real_posix_calls().read(fd, buffer, size);
  switch (active_plan.fault) {
    case fault_kind::zero_bytes: return 0;
    case fault_kind::fewer_bytes: return short_read(fd, buffer, size);
    case fault_kind::enospc: return fail(ENOSPC);
    case fault_kind::eio: break;
  }
  return fail(EIO);
}

// A positioned read hides nothing from the next one, which names its own offset.
long short_read_at(int fd, void* buffer, std::size_t size, long long offset) {
  const long count = real_posix_calls().read_at(fd, buffer, size, offset);
  if (count <= 1) return count;
  const void* cr = std::memchr(buffer, '\r', static_cast<std::size_t>(count));
  const long kept = cr != nullptr ? static_cast<const char*>(cr) - static_cast<const char*>(buffer) + 1 : count / 2;
  return kept == count ? count / 2 : kept;
}

long failing_read_at(int fd, void* buffer, std::size_t size, long long offset) {
  if (!is_failing_descriptor_call(fd)) return real_posix_calls().read_at(fd, buffer, size, offset);
  switch (active_plan.fault) {
    case fault_kind::zero_bytes: return 0;
    case fault_kind::fewer_bytes: return short_read_at(fd, buffer, size, offset);
    case fault_kind::enospc: return fail(ENOSPC);
    case fault_kind::eio: break;
  }
  return fail(EIO);
}

long failing_write(int fd, const void* buffer, std::size_t size) {
  if (!is_failing_descriptor_call(fd)) return real_posix_calls().write(fd, buffer, size);
  switch (active_plan.fault) {
    case fault_kind::zero_bytes: return 0;
    // Half of 7 bytes is 3, and the caller has to write the rest; a single byte is written whole
    // because half of it would be 0.
    case fault_kind::fewer_bytes: return real_posix_calls().write(fd, buffer, size > 1 ? size / 2 : size);
    case fault_kind::enospc: return fail(ENOSPC);
    case fault_kind::eio: break;
  }
  return fail(EIO);
}

// A seek has no partial result, so every fault other than enospc becomes EIO.
long failing_seek(int fd, long offset, int whence) {
  if (!is_failing_descriptor_call(fd)) return real_posix_calls().seek(fd, offset, whence);
  return fail(active_plan.fault == fault_kind::enospc ? ENOSPC : EIO);
}

int failing_truncate(int fd, long size) {
  if (!is_failing_descriptor_call(fd)) return real_posix_calls().truncate(fd, size);
  return static_cast<int>(fail(active_plan.fault == fault_kind::enospc ? ENOSPC : EIO));
}

int failing_close(int fd) {
  // Classified before the real close, since afterwards /proc has no path for the descriptor.
  const bool failing = is_failing_descriptor_call(fd);
  const int result = real_posix_calls().close(fd);
  if (!failing) return result;
  // Set after the real close, which may change errno itself.
  errno = active_plan.fault == fault_kind::enospc ? ENOSPC : EIO;
  return -1;
}

// The failing call never reaches the real open, so it neither creates nor truncates a file.
int failing_open(const char* path, int flags, unsigned permission) {
  if (!is_failing_call(classify_path(path, active_plan.store_directory), path)) {
    return real_posix_calls().open(path, flags, permission);
  }
  errno = active_plan.fault == fault_kind::enospc ? ENOSPC : EIO;
  return -1;
}

// On the failing call the file stays in place, and the error is EIO whatever fault is planned.
int failing_unlink(const char* path) {
  if (!is_failing_call(classify_path(path, active_plan.store_directory), path)) {
    return real_posix_calls().unlink(path);
  }
  errno = EIO;
  return -1;
}

}  // namespace

shared_fault_report::shared_fault_report() {
  // Shared memory made before the fork lets the parent read what the child records; ordinary
  // memory would be copied and the child's counts lost.
  void* memory = mmap(nullptr, sizeof(fault_report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  report = new (memory) fault_report{};
}

shared_fault_report::~shared_fault_report() { munmap(report, sizeof(fault_report)); }

// Replaces a single entry of this process's table, so it belongs in the child, after the fork. The
// replacements pass other calls on through real_posix_calls, not through the table, where they
// would call themselves.
void install_failing_call(const fault_plan& plan, fault_report* report) {
  active_plan = plan;
  active_report = report;
  posix_calls& calls = active_posix_calls();
  switch (plan.entry) {
    case failing_entry::read: calls.read = failing_read; break;
    case failing_entry::read_at: calls.read_at = failing_read_at; break;
    case failing_entry::write: calls.write = failing_write; break;
    case failing_entry::seek: calls.seek = failing_seek; break;
    case failing_entry::truncate: calls.truncate = failing_truncate; break;
    case failing_entry::close: calls.close = failing_close; break;
    case failing_entry::open: calls.open = failing_open; break;
    case failing_entry::unlink: calls.unlink = failing_unlink; break;
  }
}

unsigned classify_path(const std::string& path, const std::string& store_directory) {
  // Tested before the suffixes, so a store file counts as one whatever its name. The added slash
  // keeps "/a/t2/x" out of the directory "/a/t", and an empty directory is skipped because the
  // bare slash would match every absolute path.
  if (!store_directory.empty() && path.compare(0, store_directory.size() + 1, store_directory + "/") == 0) {
    return store_file;
  }
  if (ends_with(path, ".c")) return source_file;
  if (ends_with(path, ".h")) return include_file;
  if (ends_with(path, ".p")) return output_file;
  return other_file;
}
