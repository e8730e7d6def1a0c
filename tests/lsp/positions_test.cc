// Protocol positions against bytes: the line ends editors count, UTF-16 and
// UTF-8 units, and bytes that are not UTF-8; an index brought up to date by
// edits.
#include <random>
#include <string>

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

// A walk along a line counts each offset on from the last one; it must
// give what position_of counts from the line's start, also for offsets
// inside a character and for bytes that are not UTF-8.
TEST(Positions, AWalkAlongALineCountsAsPositionOfDoes) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\x80\xe2\x82x\xc0\xafy\r\nb\xf0\x9f\x98\x80";
  const line_index lines = index_lines(text);
  for (auto encoding : {position_encoding::utf16, position_encoding::utf8}) {
    for (std::uint32_t step = 1; step <= 3; ++step) {
      for (std::uint32_t line = 0; line < lines.starts.size(); ++line) {
        line_walk walk{lines.starts[line], 0};
        for (std::uint32_t at = lines.starts[line]; at <= line_content_end(text, lines, line); at += step) {
          SCOPED_TRACE("offset " + std::to_string(at) + ", step " + std::to_string(step));
          EXPECT_EQ(walk_to(text, walk, at, encoding), position_of(text, lines, at, encoding).character);
        }
      }
    }
  }
}

namespace {

// Replaces removed bytes at begin of text by inserted and brings lines up
// to date as the server does after a change.
void apply_change(std::string& text, line_index& lines, std::uint32_t begin, std::uint32_t removed,
                  const std::string& inserted) {
  text.replace(begin, removed, inserted);
  splice_lines(lines, text, begin, removed, static_cast<std::uint32_t>(inserted.size()));
}

}  // namespace

// A start depends on the byte before it and the one at it, so an edit next
// to a CR or an LF can make or undo a line end outside the bytes it replaces.
TEST(Positions, ASplicedIndexIsTheIndexOfTheNewText) {
  struct row {
    const char* name;
    std::string text;
    std::uint32_t begin, removed;
    std::string inserted;
  };
  const row rows[] = {
      {"an LF after a CR joins them", "a\rb", 2, 0, "\n"},
      {"a CR before an LF joins them", "a\nb", 1, 0, "\r"},
      {"a byte between CR and LF splits them", "a\r\nb", 2, 0, "x"},
      {"a cut between CR and LF joins them", "a\rx\nb", 2, 1, ""},
      {"the LF of a CR LF removed leaves a lone CR", "a\r\nb", 2, 1, ""},
      {"the CR of a CR LF removed leaves an LF", "a\r\nb", 1, 1, ""},
      {"an LF after a CR that ends the text", "a\r", 2, 0, "\n"},
      {"a byte after a CR that ends the text", "a\r", 2, 0, "b"},
      {"a CR at the start before an LF", "\nb", 0, 0, "\r"},
      {"CR LF pairs made and undone at both ends", "x\r\ry\n\n", 2, 2, "\n\r"},
      {"several lines replaced by several", "a\nb\r\nc\rd\ne", 2, 7, "1\r2\n3\r\n"},
      {"the whole text removed", "a\r\nb\n", 0, 5, ""},
      {"lines inserted into an empty text", "", 0, 0, "\r\n\r\r\n"},
      {"the last line end removed", "a\nb\n", 3, 1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text = r.text;
    line_index lines = index_lines(text);
    apply_change(text, lines, r.begin, r.removed, r.inserted);
    EXPECT_EQ(lines.starts, index_lines(text).starts);
  }
}

// Random edits of a text made mostly of line ends, each checked against the
// index of the whole new text: any start the splice misses or keeps too
// long shows within a few edits.
TEST(Positions, RandomEditsKeepTheIndexOfTheWholeText) {
  std::mt19937 random(26);
  const std::string alphabet = "\r\n\r\nab";
  auto some_bytes = [&](std::size_t most) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : bytes) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return bytes;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text = some_bytes(40);
    line_index lines = index_lines(text);
    for (int edit = 0; edit < 50; ++edit) {
      const auto begin = std::uniform_int_distribution<std::uint32_t>(0, static_cast<std::uint32_t>(text.size()))(random);
      const auto removed = std::uniform_int_distribution<std::uint32_t>(0, static_cast<std::uint32_t>(text.size()) - begin)(random) % 5;
      apply_change(text, lines, begin, removed, some_bytes(4));
      ASSERT_EQ(lines.starts, index_lines(text).starts) << "round " << round << ", edit " << edit << " at " << begin;
    }
  }
}
