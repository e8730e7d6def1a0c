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

// Text as the program writes it to its standard output and error, and to
// an error log in their place: with plain LF line ends on POSIX, CR LF on
// Windows, where those streams are text (the host's part, posix_host.cc and
// windows_host.cc).
std::string as_message(const std::string& text);
