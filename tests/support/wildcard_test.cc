// The wildcard matcher over a table of {pattern, subject, expected}, and
// against the matching rules tried as written on many small inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/wildcard.h"
#include "tests/common/pattern_match_reference.h"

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
    {"-I*", "\xadI", 1},
    {"-I*", "-\xc9", 0},
    {"-I*", "", 0},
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
    // Many stars: a matcher that backtracks at every one of them never ends these.
    {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), 0},
    {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(60, 'a') + "b", 1},
    {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*x*", std::string(60, 'y'), 0},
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
    {"[b-d]", "d", 1},
    {"[a-z]", "z", 1},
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

// Bytes from which the random inputs are drawn: every byte with a role in a
// pattern, letters on either side of a range, a blank, and bytes from 0x80
// up (0xa0 reduces to a blank, 0x80 to 128, 0xe1 to 'a').
constexpr char alphabet[] = {'*', '?', '[', ']', '-', ' ', 'a', 'b', 'z', '\x80', '\xa0', '\xe1'};

// A small linear congruential generator, so every run draws the same inputs.
struct draw {
  std::uint32_t state;
  std::uint32_t below(std::uint32_t limit) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % limit;
  }
  std::string text(std::uint32_t longest) {
    std::string bytes(below(longest + 1), ' ');
    for (char& byte : bytes) byte = alphabet[below(sizeof alphabet)];
    return bytes;
  }
};

// The matcher must give the answer of the rules tried as written for every
// pattern and subject, trailing blanks, classes that end where the subject
// byte decides and reduced first bytes included.
TEST(PatternMatch, AgreesWithTheRulesAsWritten) {
  draw random{12345};
  for (int round = 0; round < 200000; ++round) {
    const std::string pattern = random.text(8);
    const std::string subject = random.text(8);
    const int expected = reference::pattern_match(subject.c_str(), pattern.c_str());
    ASSERT_EQ(pattern_match(subject.c_str(), pattern.c_str()), expected)
        << "pattern \"" << pattern << "\" subject \"" << subject << "\"";
    ASSERT_EQ(pattern_star(subject.c_str(), pattern.c_str()), reference::pattern_star(subject.c_str(), pattern.c_str()))
        << "rest \"" << pattern << "\" subject \"" << subject << "\"";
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
