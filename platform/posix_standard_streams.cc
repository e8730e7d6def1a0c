// The standard streams of a byte protocol on POSIX: every stream is binary
// already, a read of descriptor 0 returns as soon as bytes are there, and
// _Exit ends the process without running what exit would.
#include "platform/standard_streams.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void dos_use_binary_standard_streams() {}

std::size_t dos_read_standard_input(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(0, buffer, size);
    if (count < 0 && errno == EINTR) continue;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }
}

void dos_end_process_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}
