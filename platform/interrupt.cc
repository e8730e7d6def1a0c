// The interrupt handler and its cleanup slots.
//
// Each slot holds a host path copied when the slot is set and a flag that is
// raised only after the copy is complete; the handler reads the flag, unlinks
// the path (async-signal-safe), restores the default action and raises the
// signal again, so the parent sees the ordinary "killed by signal" status.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/handles.h"

namespace {

constexpr int path_room = 4096;
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

char cleanup_paths[interrupt_cleanup_slots][path_room];
volatile std::sig_atomic_t cleanup_path_set[interrupt_cleanup_slots];

void remove_files_and_end(int signal_number) {
  for (int slot = 0; slot < interrupt_cleanup_slots; ++slot) {
    if (cleanup_path_set[slot]) unlink(cleanup_paths[slot]);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  for (int signal_number : handled_signals) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_files_and_end;
    sigemptyset(&action.sa_mask);
    for (int blocked : handled_signals) sigaddset(&action.sa_mask, blocked);
    sigaction(signal_number, &action, nullptr);
  }
}

void set_interrupt_cleanup_path(int slot, const char* path) {
  if (slot < 0 || slot >= interrupt_cleanup_slots) return;
  cleanup_path_set[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr || !host_path(path, cleanup_paths[slot], path_room)) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_path_set[slot] = 1;
}
