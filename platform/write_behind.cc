// Writes that go on behind the program. dos_write_behind copies the bytes
// into the writer's room and hands them to a second thread, which writes
// them while the program goes on scanning; the next write behind, every
// other call on a handle but a read, and every message first wait for the
// one under way. So a write overlaps only work that changes nothing outside
// the program (the scan and the reads of its input), and a failed one is
// found before anything else can happen: at the handle's next write or close
// (which fail with its errno, as the write itself would have) or, at any
// other call on a handle or message, by the handler the program set, which
// ends the run as the failed write would have.
//
// One write at a time: the room holds one stream buffer, and the writer
// takes its handle's host file from the caller, so it touches no table of
// the program. The thread starts at the first write behind, with the
// interrupt signals blocked in it (they go to the program's own thread),
// and lives until the process ends; when it cannot start, writes go out at
// once.
#include <errno.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/handle_writes.h"
#include "platform/handles.h"
#include "platform/interrupt.h"
#include "platform/stream.h"

namespace {

// The lock and the signal between the program's thread and the writer, made
// once in storage of their own and never destroyed: the writer still waits
// on them when the process ends.
template <typename T>
T& lasting() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const object = new (storage) T();
  return *object;
}
std::mutex& writer_lock() { return lasting<std::mutex>(); }
std::condition_variable& writer_signal() { return lasting<std::condition_variable>(); }

bool writer_running = false;
bool writer_unavailable = false;  // it could not start: writes go out at once

// The write handed over, for the writer: its bytes in the room and its host
// file; write_pending is true from the hand-over until the outcome is set, and
// is read and changed under the lock alone. The room is on a page boundary:
// a stream buffer starts half a page from one, so the copy into the room
// does not load and store at the same place within a page (see stream.h).
alignas(stream_page_size) unsigned char room[stream_buffer_size];
host_file write_file = no_host_file;
std::size_t write_size = 0;
bool write_pending = false;
int write_error = 0;  // the outcome: 0, or errno of the failed write

// The handle of the write handed over and not yet waited for, or -1; and a
// failed write found by a call on another handle, which the handle's next
// write or close reports.
int handle_under_way = -1;
int failed_handle = -1;
int failed_error = 0;
void (*failure_handler)() = nullptr;

void run_writer() {
  std::unique_lock<std::mutex> lock(writer_lock());
  for (;;) {
    writer_signal().wait(lock, [] { return write_pending; });
    lock.unlock();
    const int error = write_to_host(write_file, room, write_size) < 0 ? errno : 0;
    lock.lock();
    write_error = error;
    write_pending = false;
    writer_signal().notify_all();
  }
}

bool writer_started() {
  if (!writer_running && !writer_unavailable) {
    writer_lock();  // made before the writer can reach them
    writer_signal();
    writer_running = start_thread_without_interrupts(run_writer);
    writer_unavailable = !writer_running;
  }
  return writer_running;
}

// Waits for the write under way; true when it failed, which is then noted
// for its handle.
bool failed_write_found() {
  if (handle_under_way < 0) return false;
  int error = 0;
  {
    std::unique_lock<std::mutex> lock(writer_lock());
    writer_signal().wait(lock, [] { return !write_pending; });
    error = write_error;
  }
  const int handle = handle_under_way;
  handle_under_way = -1;
  if (error == 0) return false;
  failed_handle = handle;
  failed_error = error;
  // A pipe without reader ends the run here as it would have in this thread.
  raise_signal_of_failed_write(error);
  return true;
}

}  // namespace

void settle_write_behind(int handle) {
  if (failed_write_found() && failed_handle != handle && failure_handler != nullptr) failure_handler();
}

bool take_failed_write(int handle) {
  if (failed_handle < 0 || handle != failed_handle) return false;
  failed_handle = -1;
  errno = failed_error;
  return true;
}

long dos_write_behind(int handle, const void* buffer, std::size_t size) {
  host_file file = no_host_file;
  if (!host_file_for_write(handle, file)) return -1;
  if (size > stream_buffer_size || !writer_started()) return write_to_host(file, buffer, size);
  std::memcpy(room, buffer, size);
  handle_under_way = handle;
  {
    std::lock_guard<std::mutex> lock(writer_lock());
    write_file = file;
    write_size = size;
    write_pending = true;
  }
  writer_signal().notify_all();
  return static_cast<long>(size);
}

void dos_on_failed_write_behind(void (*handler)()) { failure_handler = handler; }

void dos_settle_write_behind() { settle_write_behind(); }
