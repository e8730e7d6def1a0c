// Fuzzes the wildcard matcher: the input is a pattern and a subject
// separated by the first NUL byte. Besides not crashing, a match must be
// decided the same way twice (the matcher keeps no state), a pattern of a
// lone '*' matches every subject, and where the inputs are small enough for
// the matching rules tried as written (their time is exponential in the
// number of stars), both must give the same answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/wildcard.h"
#include "tests/common/pattern_match_reference.h"

namespace {

constexpr std::ptrdiff_t reference_star_limit = 3;
constexpr std::size_t reference_subject_limit = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* separator = std::memchr(bytes, 0, size);
  std::size_t pattern_length = separator ? static_cast<const char*>(separator) - bytes : size;
  std::string pattern(bytes, pattern_length);
  std::string subject;
  if (separator) subject.assign(bytes + pattern_length + 1, size - pattern_length - 1);
  // Both are zero-terminated strings to the matcher; bytes after an inner NUL are not seen.
  subject.resize(std::strlen(subject.c_str()));
  int first = pattern_match(subject.c_str(), pattern.c_str());
  if (first != 0 && first != 1) std::abort();
  if (pattern_match(subject.c_str(), pattern.c_str()) != first) std::abort();
  if (pattern_match(subject.c_str(), "*") != 1) std::abort();
  if (std::count(pattern.begin(), pattern.end(), '*') <= reference_star_limit &&
      subject.size() <= reference_subject_limit) {
    if (reference::pattern_match(subject.c_str(), pattern.c_str()) != first) std::abort();
    if (reference::pattern_star(subject.c_str(), pattern.c_str()) != pattern_star(subject.c_str(), pattern.c_str())) {
      std::abort();
    }
  }
  return 0;
}
