// Protocol positions (line, character) over a file's bytes: lines end at
// LF, CR LF or a lone CR, as editors count them; characters are UTF-16 code
// units or UTF-8 bytes, and a byte that is not valid UTF-8 counts as one unit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class position_encoding { utf16, utf8 };

struct text_position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

// Where each line of a text starts; the text itself is not kept, so the
// index is valid only with the text it was built from.
struct line_index {
  std::vector<std::uint32_t> starts;  // byte offset of each line's first byte; starts[0] == 0
};

// Returns the index of text's lines.
line_index index_lines(std::string_view text);

// Brings lines, the index of a text, up to date after removed bytes at begin
// were replaced by inserted ones, which gave text: the starts before the
// change stay, those after it move by the difference in size, and only the
// line ends around the new bytes are looked at, so the result is
// index_lines(text) at a cost of the lines' count, not the text's size.
void splice_lines(line_index& lines, std::string_view text, std::uint32_t begin, std::uint32_t removed,
                  std::uint32_t inserted);

// Returns the position of byte offset (clamped to the text's size).
text_position position_of(std::string_view text, const line_index& lines, std::uint32_t offset,
                          position_encoding encoding);

// A count of characters along one line, for offsets taken in increasing
// order: each is counted on from the one before, not from the line's start.
struct line_walk {
  std::uint32_t at = 0;         // where the count stands: the line's start, or the character after the last offset
  std::uint32_t character = 0;  // the characters from the line's start to at
};

// Returns the character of offset (at or after the last one walked to, on
// the same line) as position_of counts it, and moves walk there.
std::uint32_t walk_to(std::string_view text, line_walk& walk, std::uint32_t offset, position_encoding encoding);

// Returns the byte offset of position: a line past the last gives the end of
// the text, a character past the line's end gives the end of its content, one
// inside a character gives that character's first byte.
std::uint32_t offset_of(std::string_view text, const line_index& lines, text_position position,
                        position_encoding encoding);

// Returns the byte offset where line's content ends (before its line end).
std::uint32_t line_content_end(std::string_view text, const line_index& lines, std::uint32_t line);
