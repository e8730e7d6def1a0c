// The standard streams of a byte protocol on Windows: the C run-time opens
// them in text mode, so both are switched to binary before the first byte
// moves; a read of descriptor 0 returns what a pipe holds.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

void dos_use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::size_t dos_read_standard_input(char* buffer, std::size_t size) {
  const int count = _read(0, buffer, static_cast<unsigned>(size));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void dos_end_process_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}
