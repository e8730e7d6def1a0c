// The directory that relative paths are taken from while a host sets one
// (set_relative_path_base), shared by both hosts' host_path. It is kept as
// given, with one separator put between it and the path; a base that ends
// in a separator gets none more.
#include <errno.h>

#include <array>
#include <cstring>

#include "platform/host_path.h"

namespace {

std::array<char, host_path_size> base{};
std::size_t base_length = 0;

#ifdef _WIN32
constexpr char host_separator = '\\';
#else
constexpr char host_separator = '/';
#endif

}  // namespace

bool set_relative_path_base(const char* directory) {
  const std::size_t length = directory == nullptr ? 0 : std::strlen(directory);
  if (length >= base.size()) return false;
  if (length > 0) std::memcpy(base.data(), directory, length);
  base_length = length;
  return true;
}

bool put_relative_path_base(char* out, std::size_t length, std::size_t out_size) {
  if (base_length == 0) return true;
  const std::size_t separator = is_path_separator(base[base_length - 1]) ? 0 : 1;
  if (base_length + separator + length >= out_size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memmove(out + base_length + separator, out, length + 1);
  std::memcpy(out, base.data(), base_length);
  if (separator != 0) out[base_length] = host_separator;
  return true;
}
