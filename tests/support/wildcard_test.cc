// The wildcard matcher over a table of {pattern, subject, expected}.
#include <gtest/gtest.h>

#include <string>

#include "support/wildcard.h"

namespace {

struct match_case {
  std::string pattern;
  std::string subject;
  int expected;
};

const match_case match_cases[] = {
    // Include options.
    {"-I*", "-Ifoo", 1},
    {"-I*", "-I", 1},
    {"-I*", "-I ", 1},
    {"-I*", "-i", 0},
    {"-I*", "-", 0},
    {"-I*", "x-I", 0},
    // Drive prefixes.
    {"[a-zA-Z]:*", "c:x", 1},
    {"[a-zA-Z]:*", "Q:", 1},
    {"[a-zA-Z]:*", "1:", 0},
    {"[a-zA-Z]:*", ":", 0},
    {"[a-zA-Z]:*", "cc:", 0},
    {"[a-zA-Z]:*", "", 0},
    // Literals, with trailing blanks in the subject allowed.
    {"abc", "abc", 1},
    {"abc", "abc   ", 1},
    {"abc", "abcd", 0},
    {"abc", "ab", 0},
    {"abc", "abc x", 0},
    {"abc", " abc", 0},
    // '*' in the middle, at the end and alone.
    {"a*c", "abc", 1},
    {"a*c", "ac", 1},
    {"a*c", "abbbc", 1},
    {"a*c", "abd", 0},
    {"*x", "", 0},
    {"*x", "x", 1},
    {"*x", "yyx", 1},
    {"*", "", 1},
    {"*", "anything", 1},
    // '?'.
    {"?", "", 0},
    {"?", "a", 1},
    {"?", "ab", 0},
    {"a?c", "abc", 1},
    // Classes: an unclosed one never matches, an empty match fails even when
    // the rest would match, and the end of the subject is never a member.
    {"[abc", "a", 0},
    {"[xyz]bc", "abc", 0},
    {"[b-d]", "c", 1},
    {"[b-d]", "e", 0},
    {"[b-d]", "a", 0},
    {"[\x80-z]", "", 0},
    {"x[a-", "xb", 0},
    // The empty pattern matches only blanks.
    {"", "", 1},
    {"", "   ", 1},
    {"", "a", 0},
    // The first subject byte of a call keeps only its low seven bits, later
    // ones compare whole.
    {"a", "\xe1", 1},
    {"aa", "a\xe1", 0},
};

// A fault in any branch of the matcher shows as the row that names it.
TEST(PatternMatch, FollowsTheTable) {
  for (const match_case& row : match_cases) {
    SCOPED_TRACE("pattern \"" + row.pattern + "\" subject \"" + row.subject + "\"");
    EXPECT_EQ(pattern_match(row.subject.c_str(), row.pattern.c_str()), row.expected);
  }
}

// A '*' followed by more pattern does not try the end of the subject, so a
// rest that matches only the empty subject fails.
TEST(PatternStar, SkipsTheEndOfTheSubject) {
  EXPECT_EQ(pattern_star("", ""), 1);
  EXPECT_EQ(pattern_star("ab", "b"), 1);
  EXPECT_EQ(pattern_star("ab", ""), 1);
  EXPECT_EQ(pattern_star("ab", " "), 0);
}

}  // namespace
