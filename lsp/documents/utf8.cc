// A sequence is well formed as Unicode defines it for UTF-8: a lead byte
// C2-F4 with the number of continuation bytes (80-BF) it announces, and
// none of the forms that the second byte rules out (E0 80-9F overlong, ED
// A0-BF surrogates, F0 80-8F overlong, F4 90-BF past U+10FFFF).
#include "lsp/documents/utf8.h"

std::uint32_t utf8_sequence_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::uint32_t length = lead < 0x80                  ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
  if (length <= 1 || at + length > text.size()) return 1;
  for (std::uint32_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
  const unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 1;
  if (lead == 0xED && second > 0x9F) return 1;
  if (lead == 0xF0 && second < 0x90) return 1;
  if (lead == 0xF4 && second > 0x8F) return 1;
  return length;
}

std::string escape_non_utf8(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::uint32_t length = utf8_sequence_length(text, at);
    if (length == 1 && c >= 0x80) {
      shown += "\\x";
      shown += digits[c >> 4];
      shown += digits[c & 15];
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}
