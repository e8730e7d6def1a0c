// Feeding a run its input through a FIFO that the test writes, so the run
// can be caught in the middle of its scan or made to read its input in
// pieces of the test's choosing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// Ignores SIGPIPE in the test while it writes into the FIFO, so a run that
// died early makes a write fail instead of killing the test.
struct ignored_sigpipe {
  void (*previous)(int);
  ignored_sigpipe();
  ~ignored_sigpipe();
  ignored_sigpipe(const ignored_sigpipe&) = delete;
  ignored_sigpipe& operator=(const ignored_sigpipe&) = delete;
};

// Opens the FIFO's writing end once the run (the process child) has opened
// it for reading; -1 when the run ended or never got there.
int open_fifo_for_writing(const std::filesystem::path& fifo, pid_t child);
// Writes all of bytes; false when a write fails.
bool write_all(int fd, const std::string& bytes);
// Waits until the reader has taken every byte written to the FIFO fd, so
// that the next write reaches it as a read of its own; false when the run
// (child) ended first or a generous limit passed.
bool wait_until_read(int fd, pid_t child);
