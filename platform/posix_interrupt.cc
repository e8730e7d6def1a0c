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
#include "platform/interrupt.h"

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
