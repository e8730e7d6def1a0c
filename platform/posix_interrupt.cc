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
// A thread the platform starts for itself (the writer of write_behind.cc)
// has these signals blocked, so they always reach the program's thread.
#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/host_path.h"

namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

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

}  // namespace

void install_interrupt_cleanup() {
  for (int signal_number : handled_signals) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handle_interrupt;
    sigemptyset(&action.sa_mask);
    for (int blocked : handled_signals) sigaddset(&action.sa_mask, blocked);
    sigaction(signal_number, &action, nullptr);
  }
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
