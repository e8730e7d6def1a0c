// Positions count code units from the start of a line. Each step decodes
// one character of UTF-8: a well-formed sequence of 1 to 4 bytes is one
// character (two UTF-16 units when it lies beyond U+FFFF); any other byte is
// a character of its own, one unit long, so text that is not UTF-8 (zpp
// reads bytes) still maps both ways without loss.
#include "lsp/documents/positions.h"

#include <algorithm>

#include "lsp/documents/utf8.h"

namespace {

std::uint32_t units_of(std::uint32_t length, position_encoding encoding) {
  if (encoding == position_encoding::utf8) return length;
  return length == 4 ? 2 : 1;
}

// Whether a line starts at byte at of text (at > 0): after an LF, or after
// a CR that no LF follows.
bool starts_line(std::string_view text, std::size_t at) {
  const char before = text[at - 1];
  return before == '\n' || (before == '\r' && (at == text.size() || text[at] != '\n'));
}

}  // namespace

line_index index_lines(std::string_view text) {
  line_index lines;
  lines.starts.push_back(0);
  if (text.find('\r') == std::string_view::npos) {
    // Only LFs end lines: each is found with one search, as long texts need.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      lines.starts.push_back(static_cast<std::uint32_t>(at + 1));
    }
    return lines;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    if (text[at] == '\n' || text[at] == '\r') lines.starts.push_back(static_cast<std::uint32_t>(at + 1));
  }
  return lines;
}

void splice_lines(line_index& lines, std::string_view text, std::uint32_t begin, std::uint32_t removed,
                  std::uint32_t inserted) {
  // A start at a byte depends on it and on the byte before, so the starts
  // from begin through the first byte after the new ones are found again:
  // an inserted LF may complete a CR before it, an inserted CR may stand
  // before an LF that was a line end of its own.
  std::vector<std::uint32_t>& starts = lines.starts;
  const std::uint32_t old_end = begin + removed;
  const std::uint32_t new_end = begin + inserted;
  const auto first_changed = std::lower_bound(starts.begin() + 1, starts.end(), begin);
  const auto first_kept = std::upper_bound(first_changed, starts.end(), old_end);
  std::vector<std::uint32_t> found;
  for (std::size_t at = std::max<std::uint32_t>(begin, 1); at <= new_end && at <= text.size(); ++at)
    if (starts_line(text, at)) found.push_back(static_cast<std::uint32_t>(at));
  const std::int64_t shift = std::int64_t{inserted} - std::int64_t{removed};
  for (auto moved = first_kept; moved != starts.end(); ++moved) *moved = static_cast<std::uint32_t>(*moved + shift);
  const auto at = starts.erase(first_changed, first_kept);
  starts.insert(at, found.begin(), found.end());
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
  line_walk walk{lines.starts[line], 0};
  return {line, walk_to(text, walk, offset, encoding)};
}

std::uint32_t walk_to(std::string_view text, line_walk& walk, std::uint32_t offset, position_encoding encoding) {
  // A character that holds offset is counted whole, and the walk goes on
  // after it.
  while (walk.at < offset) {
    std::uint32_t length = utf8_sequence_length(text, walk.at);
    walk.character += units_of(length, encoding);
    walk.at += length;
  }
  return walk.character;
}

std::uint32_t offset_of(std::string_view text, const line_index& lines, text_position position,
                        position_encoding encoding) {
  if (position.line >= lines.starts.size()) return static_cast<std::uint32_t>(text.size());
  std::uint32_t end = line_content_end(text, lines, position.line);
  std::uint32_t at = lines.starts[position.line];
  for (std::uint32_t character = 0; at < end;) {
    std::uint32_t length = utf8_sequence_length(text, at);
    std::uint32_t units = units_of(length, encoding);
    if (character + units > position.character) break;
    character += units;
    at += length;
  }
  return at;
}
