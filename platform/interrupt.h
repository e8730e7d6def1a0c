// Removing a run's partial files when the run is interrupted.
//
// On POSIX, SIGINT, SIGTERM and SIGHUP (a user's Ctrl-C, a build tool giving
// up, a closed terminal); on Windows, Ctrl-C, Ctrl-Break and closing the
// console. Either deletes the files named in the cleanup slots and then ends
// the process as the interruption would have (the signal's usual status, or
// the exit code of a Ctrl-C'd Windows program), so no half-written output
// can pass for a finished one and no store file is left behind. The handler
// only deletes paths that were translated and copied when they were set.
#pragma once

inline constexpr int interrupt_cleanup_slots = 2;

// Installs the handler; on POSIX, signals that were ignored when the
// program started stay ignored.
void install_interrupt_cleanup();
// Names the file an interrupt must delete in slot 0 or 1; nullptr empties the
// slot. A path that cannot be translated empties the slot.
void set_interrupt_cleanup_path(int slot, const char* path);
// Hold interruptions back, and let them through again, so that creating a
// file and naming it in a cleanup slot are one step: an interruption that
// arrives in between ends the run on release, with the file named. On POSIX
// a blocking call that such a signal interrupts fails with EINTR.
void hold_interrupts();
void release_interrupts();
// Runs run on a thread of its own that the interrupt signals never reach
// (on POSIX they are blocked in it); false when no thread can start.
bool start_thread_without_interrupts(void (*run)());
