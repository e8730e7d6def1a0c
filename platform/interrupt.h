// Removing a run's partial files when the run is interrupted.
//
// On POSIX, every signal that would end the run from outside: SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (a user's Ctrl-C or Ctrl-\, a build tool giving
// up, a closed terminal), SIGPIPE (standard output, or an output that is a
// pipe, lost its reader: the run ends as the rest of a pipeline does),
// SIGALRM, SIGXCPU, SIGUSR1 and SIGUSR2; on Windows, Ctrl-C, Ctrl-Break and
// closing the console. Either deletes the files named in the cleanup slots
// and then ends the process as the interruption would have (the signal's
// usual status, or the exit code of a Ctrl-C'd Windows program), so no
// half-written output can pass for a finished one and no store file is left
// behind. The handler only deletes paths that were translated and copied
// when they were set. SIGXFSZ (a file past the size limit) ends nothing:
// the write fails with EFBIG, and the run reports it as the failed write
// it is.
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
// (on POSIX they are blocked in it, SIGPIPE and SIGXFSZ as well, so its
// failed writes come back as errors); false when no thread can start.
bool start_thread_without_interrupts(void (*run)());
// For a write that such a thread made and that failed with error_number:
// gives the program's thread the signal the write would have raised there
// (on POSIX SIGPIPE for EPIPE, which ends the run as above); returns when
// there is none, or when it is ignored or held.
void raise_signal_of_failed_write(int error_number);
