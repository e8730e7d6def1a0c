// The interrupt handler and its cleanup slots on POSIX.
//
// Each slot holds a host path copied when the slot is set and a flag that is
// raised only after the copy is complete; the handler reads the flag, unlinks
// the path (async-signal-safe), restores the default action and raises the
// signal again, so the parent sees the ordinary "killed by signal" status.
//
// While interrupts are held the handler only notes the signal and returns
// (a blocking open it cut short fails with EINTR, so a run waiting on a FIFO
// still stops); release_interrupts then ends the run as the handler would
// have, by which time the file just created is named in its slot.
//
// SIGXFSZ gets a handler that does nothing, so a write past the file size
// limit fails with EFBIG and the run ends by its usual report of a failed
// write; a handler, unlike an ignored signal, is not handed down to a
// command the run starts.
//
// A thread the platform starts for itself (the writer of write_behind.cc)
// has all these signals blocked, so they always reach the program's thread;
// SIGPIPE and SIGXFSZ, which a failed write raises in the thread that made
// it, stay pending there, and the write fails with EPIPE or EFBIG. When the
// program's thread learns of an EPIPE, it raises SIGPIPE itself
// (raise_signal_of_failed_write), so the run ends as it would have had it
// made the write.
#include "platform/interrupt.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/host_path.h"

namespace {

// The signals that end the run once its files are removed.
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2};

char cleanup_paths[interrupt_cleanup_slots][host_path_size];
volatile std::sig_atomic_t cleanup_path_set[interrupt_cleanup_slots];
volatile std::sig_atomic_t holding = 0;        // hold_interrupts is in force
volatile std::sig_atomic_t held_signal = 0;    // the signal that came while holding, 0 for none

void remove_files_and_end(int signal_number) {
  for (int slot = 0; slot < interrupt_cleanup_slots; ++slot) {
    if (cleanup_path_set[slot]) unlink(cleanup_paths[slot]);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void handle_interrupt(int signal_number) {
  if (holding) {
    held_signal = signal_number;
    return;
  }
  remove_files_and_end(signal_number);
}

// SIGXFSZ: the write that raised it fails with EFBIG once this returns.
void let_write_fail(int) {}

// Installs handler for signal_number unless the program started with it ignored.
void install_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int blocked : handled_signals) sigaddset(&action.sa_mask, blocked);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_interrupt_cleanup() {
  for (int signal_number : handled_signals) install_unless_ignored(signal_number, handle_interrupt);
  install_unless_ignored(SIGXFSZ, let_write_fail);
}

void set_interrupt_cleanup_path(int slot, const char* path) {
  if (slot < 0 || slot >= interrupt_cleanup_slots) return;
  cleanup_path_set[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr || !host_path(path, cleanup_paths[slot], host_path_size)) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_path_set[slot] = 1;
}

void hold_interrupts() {
  held_signal = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holding = 1;
}

void release_interrupts() {
  holding = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (held_signal != 0) remove_files_and_end(held_signal);
}

bool start_thread_without_interrupts(void (*run)()) {
  static void (*thread_body)() = nullptr;
  thread_body = run;
  sigset_t interrupts;
  sigset_t before;
  sigemptyset(&interrupts);
  for (int signal_number : handled_signals) sigaddset(&interrupts, signal_number);
  sigaddset(&interrupts, SIGXFSZ);
  // The new thread starts with the mask of this one.
  if (pthread_sigmask(SIG_BLOCK, &interrupts, &before) != 0) return false;
  pthread_t thread;
  const bool started = pthread_create(
                           &thread, nullptr,
                           [](void*) -> void* {
                             thread_body();
                             return nullptr;
                           },
                           nullptr) == 0;
  if (started) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void raise_signal_of_failed_write(int error_number) {
  if (error_number == EPIPE) raise(SIGPIPE);
}
