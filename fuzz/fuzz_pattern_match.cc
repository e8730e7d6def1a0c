// Fuzzes the wildcard matcher: the input is a pattern and a subject
// separated by the first NUL byte. Besides not crashing, a match must be
// decided the same way twice (the matcher keeps no state), and a pattern of a
// lone '*' matches every subject. The matcher backtracks at every '*', so its
// time grows exponentially with their number; the program itself only uses
// fixed patterns with one '*', and inputs with more than four are passed over
// to keep each run short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* separator = std::memchr(bytes, 0, size);
  std::size_t pattern_length = separator ? static_cast<const char*>(separator) - bytes : size;
  std::string pattern(bytes, pattern_length);
  if (std::count(pattern.begin(), pattern.end(), '*') > 4) return 0;
  std::string subject;
  if (separator) subject.assign(bytes + pattern_length + 1, size - pattern_length - 1);
  // Both are zero-terminated strings to the matcher; bytes after an inner NUL are not seen.
  int first = pattern_match(subject.c_str(), pattern.c_str());
  if (first != 0 && first != 1) std::abort();
  if (pattern_match(subject.c_str(), pattern.c_str()) != first) std::abort();
  if (pattern_match(subject.c_str(), "*") != 1) std::abort();
  return 0;
}
