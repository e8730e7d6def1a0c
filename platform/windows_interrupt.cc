// The interrupt handler and its cleanup slots on Windows.
//
// Windows delivers Ctrl-C, Ctrl-Break and the closing of the console to a
// handler on a thread of its own. The handler takes the cleanup lock, which
// the main thread holds while it creates a file and names it in a slot
// (hold_interrupts) and while it sets a slot, so it sees every slot either
// before or after a change; it then deletes the files named and ends the
// process with STATUS_CONTROL_C_EXIT, the exit code Windows gives a program
// that Ctrl-C ended. The files are open in the main thread, but every file
// is opened sharing deletion: deleted, it goes when the process ends and
// its handles close. Other console events are left to Windows. A thread
// the platform starts for itself (the writer of write_behind.cc) needs
// nothing of that: no console event comes on it.
#include "platform/windows_interrupt.h"

#include <cstring>

#include "platform/host_path.h"
#include "platform/interrupt.h"
#include "platform/windows_calls.h"

namespace {

char cleanup_paths[interrupt_cleanup_slots][host_path_size];
bool cleanup_path_set[interrupt_cleanup_slots];

// The lock between the main thread and the handler's thread; re-entrant,
// so a slot can be set while interrupts are held.
struct cleanup_lock {
  CRITICAL_SECTION section;
  cleanup_lock() { InitializeCriticalSection(&section); }
  void take() { EnterCriticalSection(&section); }
  void give() { LeaveCriticalSection(&section); }
};

cleanup_lock lock;

}  // namespace

BOOL WINAPI handle_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  lock.take();  // never given back: the process ends here
  for (int slot = 0; slot < interrupt_cleanup_slots; ++slot) {
    if (cleanup_path_set[slot]) DeleteFileA(cleanup_paths[slot]);
  }
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void install_interrupt_cleanup() { SetConsoleCtrlHandler(handle_console_event, TRUE); }

void set_interrupt_cleanup_path(int slot, const char* path) {
  if (slot < 0 || slot >= interrupt_cleanup_slots) return;
  lock.take();
  cleanup_path_set[slot] = path != nullptr && host_path(path, cleanup_paths[slot], host_path_size);
  lock.give();
}

void hold_interrupts() { lock.take(); }

void release_interrupts() { lock.give(); }

namespace {

void (*thread_body)() = nullptr;

DWORD WINAPI run_thread_body(LPVOID) {
  thread_body();
  return 0;
}

}  // namespace

bool start_thread_without_interrupts(void (*run)()) {
  thread_body = run;
  // Console events come on a thread of Windows' own, never on this one.
  HANDLE thread = CreateThread(nullptr, 0, run_thread_body, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// A broken pipe on Windows is a write error alone, with no signal to give.
void raise_signal_of_failed_write(int) {}
