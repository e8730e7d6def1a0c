// The one table through which the platform layer calls POSIX.
//
// Every call that reads or changes a file, a descriptor, the directory or
// the process (open, read, read_at, write, seek, truncate, close, unlink,
// dup2, getcwd, chdir, the interpreter, exit) goes through
// active_posix_calls(), so a test can replace one entry (a write that fails
// its third call with ENOSPC, a close that reports EIO) and put everything
// back with restore_real_posix_calls(). A fake that reports a failed close
// must still close the real descriptor, so a long sweep never runs out of
// them. The calls that only ask (stat, fstat, fcntl on a descriptor's
// flags) and the signal and thread calls go to the system directly.
#pragma once

#include <cstddef>

struct posix_calls {
  int (*open)(const char* path, int flags, unsigned permission);
  long (*read)(int fd, void* buffer, std::size_t size);
  // Reads at offset, leaving the descriptor's position where it was.
  long (*read_at)(int fd, void* buffer, std::size_t size, long long offset);
  long (*write)(int fd, const void* buffer, std::size_t size);
  int (*close)(int fd);
  long (*seek)(int fd, long offset, int whence);
  int (*truncate)(int fd, long size);
  int (*unlink)(const char* path);
  int (*dup2)(int from, int to);
  char* (*getcwd)(char* buffer, std::size_t size);
  int (*chdir)(const char* path);
  // Starts interpreter with "-c" and line, waits, and returns its exit status or -1.
  int (*run_interpreter)(const char* interpreter, const char* line);
  // Ends the process; an in-process harness may replace it with one that
  // throws, so a fatal end of one run returns control to the harness.
  void (*exit)(int status);
};

// The calls in force; tests may assign single entries.
posix_calls& active_posix_calls();
// The real POSIX calls.
const posix_calls& real_posix_calls();
void restore_real_posix_calls();
