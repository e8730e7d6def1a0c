// Positions count code units from the start of a line. Each step decodes
// one character of UTF-8: a well-formed sequence of 1 to 4 bytes is one
// character (two UTF-16 units when it lies beyond U+FFFF); any other byte is
// a character of its own, one unit long, so text that is not UTF-8 (zpp
// reads bytes) still maps both ways without loss.
#include "lsp/documents/positions.h"

#include <algorithm>

namespace {

// Returns the length of the well-formed UTF-8 sequence at text[at], or 1.
std::uint32_t sequence_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::uint32_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                         : 0;
  if (length <= 1 || at + length > text.size()) return 1;
  for (std::uint32_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
  // Overlong forms, surrogates and values past U+10FFFF are not well formed.
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 1;
  if (lead == 0xED && second > 0x9F) return 1;
  if (lead == 0xF0 && second < 0x90) return 1;
  if (lead == 0xF4 && second > 0x8F) return 1;
  return length;
}

std::uint32_t units_of(std::uint32_t length, position_encoding encoding) {
  if (encoding == position_encoding::utf8) return length;
  return length == 4 ? 2 : 1;
}

}  // namespace

line_index index_lines(std::string_view text) {
  line_index lines;
  lines.starts.push_back(0);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    if (text[at] == '\n' || text[at] == '\r') lines.starts.push_back(static_cast<std::uint32_t>(at + 1));
  }
  return lines;
}

std::uint32_t line_content_end(std::string_view text, const line_index& lines, std::uint32_t line) {
  if (line + 1 >= lines.starts.size()) return static_cast<std::uint32_t>(text.size());
  std::uint32_t end = lines.starts[line + 1] - 1;
  if (end > lines.starts[line] && text[end] == '\n' && text[end - 1] == '\r') --end;
  return end;
}

text_position position_of(std::string_view text, const line_index& lines, std::uint32_t offset,
                          position_encoding encoding) {
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text.size()));
  auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  std::uint32_t line = static_cast<std::uint32_t>(after - lines.starts.begin()) - 1;
  std::uint32_t character = 0;
  for (std::size_t at = lines.starts[line]; at < offset;) {
    std::uint32_t length = sequence_length(text, at);
    character += units_of(length, encoding);
    at += length;
  }
  return {line, character};
}

std::uint32_t offset_of(std::string_view text, const line_index& lines, text_position position,
                        position_encoding encoding) {
  if (position.line >= lines.starts.size()) return static_cast<std::uint32_t>(text.size());
  std::uint32_t end = line_content_end(text, lines, position.line);
  std::uint32_t at = lines.starts[position.line];
  for (std::uint32_t character = 0; at < end;) {
    std::uint32_t length = sequence_length(text, at);
    std::uint32_t units = units_of(length, encoding);
    if (character + units > position.character) break;
    character += units;
    at += length;
  }
  return at;
}
