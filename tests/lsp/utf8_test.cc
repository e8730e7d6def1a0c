// Bytes that are not UTF-8 on their way to the editor: each one not part of
// a well-formed sequence is written as \xHH, and well-formed text, however
// far past ASCII, is left as it is.
#include <gtest/gtest.h>

#include "lsp/documents/utf8.h"

TEST(EscapeNonUtf8, EscapesExactlyTheBytesOutsideWellFormedSequences) {
  struct row {
    const char* name;
    std::string text, shown;
  };
  const row rows[] = {
      // Well formed: kept.
      {"ASCII, backslash and NUL", std::string("a\\x\0b", 5), std::string("a\\x\0b", 5)},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      // Bytes of no sequence.
      {"a byte past ASCII alone", "a\xff" "b", "a\\xff" "b"},
      {"a continuation byte alone", "\x80", "\\x80"},
      {"a lead byte cut by the end", "a\xe2\x82", "a\\xe2\\x82"},
      {"a lead byte before ASCII", "\xc3(", "\\xc3("},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a bad byte between good ones", "\xc3\xa9\xfe\xc3\xa9", "\xc3\xa9\\xfe\xc3\xa9"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(escape_non_utf8(r.text), r.shown);
  }
}
