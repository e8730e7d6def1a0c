// Temporary file names: the directory from ZIRVOTMP when it is short enough
// and rooted (a leading separator, or a drive letter and colon before one),
// else "\tmp"; then a separator, "pl", the process identifier with at least
// five digits, a dot and a per-run counter. With the default directory,
// process 1234 and a first call the name is "\tmp\pl01234.0", which the
// platform reads as /tmp/pl01234.0.
#include "support/temp_name.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host_path.h"
#include "platform/system.h"

namespace {

constexpr std::size_t longest_directory = 17;
constexpr const char* default_directory = "\\tmp";

std::int16_t names_built = 0;  // wraps like the 16-bit counter it stands for

// The ZIRVOTMP value if it names a usable directory, else the default.
const char* choose_directory() {
  const char* value = dos_getenv("ZIRVOTMP");
  if (value == nullptr) return default_directory;
  const std::size_t length = std::strlen(value);
  if (length > longest_directory) return default_directory;
  if (is_path_separator(value[0]) || (length >= 3 && is_path_separator(value[2]))) return value;
  return default_directory;
}

}  // namespace

void make_temp_name(char* buffer, std::size_t size) {
  const int counter = names_built;
  names_built = static_cast<std::int16_t>(names_built + 1);
  std::snprintf(buffer, size, "%s%cpl%.5ld.%d", choose_directory(), '\\', dos_getpid(), counter);
}
