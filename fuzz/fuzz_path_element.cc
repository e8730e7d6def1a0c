// Fuzzes the walk along a path list: the input is a list and a file name
// separated by the first NUL byte, with DBPATH set to a value that holds a
// colon and a backslash. Every walk must end (none) within one element per
// separator plus one, and every path built must stay within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/path_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool environment_ready = [] {
    setenv("DBPATH", "c:\\data:x", 1);
    unsetenv("ZPP_FUZZ_UNSET");
    return true;
  }();
  (void)environment_ready;

  const char* bytes = reinterpret_cast<const char*>(data);
  const void* separator = std::memchr(bytes, 0, size);
  std::size_t list_length = separator ? static_cast<const char*>(separator) - bytes : size;
  std::string list(bytes, list_length);
  std::string name = separator ? std::string(bytes + list_length + 1, size - list_length - 1) : "errlog";
  name = name.c_str();  // up to an inner NUL, as the routine sees it

  std::size_t elements_allowed = 1;
  for (char c : list) elements_allowed += c == path_list_separator;
  const char* path = next_path_element(list.c_str(), name.c_str());
  std::size_t elements = 0;
  while (path != nullptr) {
    if (std::strlen(path) >= path_result_size) std::abort();
    if (++elements > elements_allowed) std::abort();
    path = next_path_element(nullptr, name.c_str());
  }
  if (elements != elements_allowed) std::abort();
  return 0;
}
