// What a text-mode write of some text leaves on disk, for tests that compare
// output files byte for byte.
#pragma once

#include <string>
#include <string_view>

// The bytes an output file holds for text written with plain LF line ends:
// each LF goes out as CR LF.
inline std::string crlf(std::string_view text) {
  std::string disk;
  disk.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') disk += '\r';
    disk += c;
  }
  return disk;
}
