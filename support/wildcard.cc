// The wildcard matcher. pattern_match looks at one pattern byte per call and
// recurses for '*', '?' and classes; a run of literals is compared in a loop
// until it meets the next wildcard. Bytes compare as signed values, so bytes
// from 0x80 up sort below ASCII, except the first subject byte of each call:
// it keeps only its low seven bits (0x80 becomes 128), as the matcher always
// did. A pattern that ends while the subject still holds only blanks
// matches, so blank-padded text matches as if it were trimmed.
//
// Example: "[a-zA-Z]:*" against "c:x" takes the class (c is in a-z), the
// literal ':', then '*' with nothing after it, which matches anything.
#include "support/wildcard.h"

namespace {

int signed_byte(const char* at) { return static_cast<signed char>(*at); }

// The first subject byte of a call, reduced to seven bits.
int reduced_byte(const char* at) {
  const int byte = static_cast<unsigned char>(*at);
  if (byte == 0) return 0;
  const int low = byte & 0x7f;
  return low == 0 ? 128 : low;
}

// 1 when every byte from `at` to the end is a blank.
int only_blanks(const char* at) {
  for (; *at != '\0'; ++at)
    if (*at != ' ') return 0;
  return 1;
}

// Matches the class that starts after '[' against s, then the rest.
int match_class(const char* subject, int s, const char* pattern) {
  // The end of the subject is never a member: going on would read past it.
  if (s == 0) return 0;
  int matched = 0;
  int last_member = 32767;
  for (;;) {
    const int c = signed_byte(pattern);
    if (c == 0) return 0;
    ++pattern;
    if (c == ']') return matched == 0 ? 0 : pattern_match(subject + 1, pattern);
    if (c == '-') {
      // A '-' with no member below s before it is skipped; the next byte is
      // then read as an ordinary member.
      if (last_member > s) continue;
      const int upper = signed_byte(pattern);
      if (upper == 0) return 0;
      ++pattern;
      if (upper >= s) ++matched;
      continue;
    }
    last_member = c;
    if (c == s) ++matched;
  }
}

// Compares a run of literals; s (reduced) already equals the first one.
int match_literals(const char* subject, const char* pattern) {
  for (;;) {
    ++subject;
    const int p = signed_byte(pattern);
    if (p == 0) return only_blanks(subject);
    if (p == '*' || p == '?' || p == '[') return pattern_match(subject, pattern);
    if (p != signed_byte(subject)) return 0;
    ++pattern;
  }
}

}  // namespace

int pattern_match(const char* subject, const char* pattern) {
  const int s = reduced_byte(subject);
  const int p = signed_byte(pattern);
  if (p == 0) return s == 0 || (s == ' ' && only_blanks(subject + 1)) ? 1 : 0;
  if (p == '*') return pattern_star(subject, pattern + 1);
  if (p == '?') return s == 0 ? 0 : pattern_match(subject + 1, pattern + 1);
  if (p == '[') return match_class(subject, s, pattern + 1);
  if (p != s) return 0;
  return match_literals(subject, pattern + 1);
}

int pattern_star(const char* subject, const char* rest) {
  if (*rest == '\0') return 1;
  for (; *subject != '\0'; ++subject)
    if (pattern_match(subject, rest) == 1) return 1;
  return 0;
}
