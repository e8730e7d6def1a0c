// Protocol positions against bytes: the line ends editors count, UTF-16 and
// UTF-8 units, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "lsp/documents/positions.h"

// Each row maps one byte offset to its position in both encodings, and back.
TEST(Positions, OffsetsAndPositionsMapBothWays) {
  struct row {
    const char* name;
    std::string text;
    std::uint32_t offset;
    text_position utf16;
    text_position utf8;
  };
  const row rows[] = {
      {"start", "ab\ncd", 0, {0, 0}, {0, 0}},
      {"after LF", "ab\ncd", 4, {1, 1}, {1, 1}},
      {"after CR LF", "ab\r\ncd", 5, {1, 1}, {1, 1}},
      {"after a lone CR", "ab\rcd", 4, {1, 1}, {1, 1}},
      {"CR CR LF is two line ends", "a\r\r\nb", 4, {2, 0}, {2, 0}},
      {"two-byte character", "\xc3\xa9x", 2, {0, 1}, {0, 2}},
      {"three-byte character", "\xe2\x82\xac" "x", 3, {0, 1}, {0, 3}},
      {"four-byte character is a surrogate pair", "\xf0\x9f\x98\x80x", 4, {0, 2}, {0, 4}},
      {"a stray continuation byte is one unit", "\x80x", 1, {0, 1}, {0, 1}},
      {"a cut sequence is one unit per byte", "\xe2\x82x", 2, {0, 2}, {0, 2}},
      {"an overlong form is one unit per byte", "\xc0\xafx", 2, {0, 2}, {0, 2}},
      {"a Latin-1 byte is one unit", "caf\xe9 x", 5, {0, 5}, {0, 5}},
      {"NUL and Ctrl-Z are characters", std::string("a\0\x1a" "b", 4), 3, {0, 3}, {0, 3}},
      {"end of text", "ab\n", 3, {1, 0}, {1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    line_index lines = index_lines(r.text);
    for (auto [encoding, expected] : {std::pair{position_encoding::utf16, r.utf16}, std::pair{position_encoding::utf8, r.utf8}}) {
      text_position got = position_of(r.text, lines, r.offset, encoding);
      EXPECT_EQ(got.line, expected.line);
      EXPECT_EQ(got.character, expected.character);
      EXPECT_EQ(offset_of(r.text, lines, expected, encoding), r.offset);
    }
  }
}

// Positions a client may send that name no byte are brought to the nearest one.
TEST(Positions, PositionsOutsideTheTextAreClamped) {
  const std::string text = "ab\r\n\xf0\x9f\x98\x80z\n";
  line_index lines = index_lines(text);
  EXPECT_EQ(offset_of(text, lines, {0, 10}, position_encoding::utf16), 2u) << "past the line's end, before its CR LF";
  EXPECT_EQ(offset_of(text, lines, {1, 1}, position_encoding::utf16), 4u) << "inside a surrogate pair";
  EXPECT_EQ(offset_of(text, lines, {9, 0}, position_encoding::utf16), text.size()) << "past the last line";
  EXPECT_EQ(position_of(text, lines, 1000, position_encoding::utf8).line, 2u);
}
