// The ZPP_DIAGNOSTICS switch. The value is split at commas, each piece
// trimmed of blanks and tabs; "locations,lines" and " lines , locations "
// both switch on the same two words, and a piece that names no word is
// reported once, by name, without ending the run.
#include "preprocessor/diagnostics.h"

#include <string>
#include <string_view>

#include "platform/stream.h"
#include "platform/system.h"

diagnostics_words diagnostics;

namespace {

std::string_view trimmed(std::string_view word) {
  const auto first = word.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return word.substr(first, word.find_last_not_of(" \t") - first + 1);
}

void switch_on(std::string_view word) {
  if (word.empty()) return;
  if (word == "locations") {
    diagnostics.locations = true;
  } else if (word == "warnings") {
    diagnostics.warnings = true;
  } else if (word == "lines") {
    diagnostics.lines = true;
  } else {
    const std::string name(word);
    dos_printf(dos_standard_error(), "ZPP_DIAGNOSTICS: unknown word %s\n", name.c_str());
  }
}

}  // namespace

void read_diagnostics_words() {
  const char* value = dos_getenv("ZPP_DIAGNOSTICS");
  if (value == nullptr) return;
  std::string_view rest = value;
  for (;;) {
    const auto comma = rest.find(',');
    switch_on(trimmed(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}
