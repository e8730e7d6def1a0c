// The wildcard matching rules tried as written, one recursive call per
// pattern byte, as a reference for the matcher: the same answers, in time
// exponential in the number of stars, so only for short inputs.
#pragma once

namespace reference {

inline int signed_byte(const char* at) { return static_cast<signed char>(*at); }

// The first subject byte of a call keeps its low seven bits; 0x80 becomes 128.
inline int reduced_byte(const char* at) {
  const int byte = static_cast<unsigned char>(*at);
  if (byte == 0) return 0;
  return (byte & 0x7f) == 0 ? 128 : byte & 0x7f;
}

inline int only_blanks(const char* at) {
  for (; *at != '\0'; ++at)
    if (*at != ' ') return 0;
  return 1;
}

inline int pattern_match(const char* subject, const char* pattern);

inline int pattern_star(const char* subject, const char* rest) {
  if (*rest == '\0') return 1;
  for (; *subject != '\0'; ++subject)
    if (pattern_match(subject, rest) == 1) return 1;
  return 0;
}

// A class never matches the end of the subject, and a range without an
// upper bound fails.
inline int match_class(const char* subject, int s, const char* pattern) {
  if (s == 0) return 0;
  int matched = 0;
  int last_member = 32767;
  for (;;) {
    const int c = signed_byte(pattern++);
    if (c == 0) return 0;
    if (c == ']') return matched == 0 ? 0 : pattern_match(subject + 1, pattern);
    if (c == '-') {
      if (last_member > s) continue;
      const int upper = signed_byte(pattern++);
      if (upper == 0) return 0;
      if (upper >= s) ++matched;
      continue;
    }
    last_member = c;
    if (c == s) ++matched;
  }
}

inline int pattern_match(const char* subject, const char* pattern) {
  const int s = reduced_byte(subject);
  const int p = signed_byte(pattern);
  if (p == 0) return s == 0 || (s == ' ' && only_blanks(subject + 1)) ? 1 : 0;
  if (p == '*') return pattern_star(subject, pattern + 1);
  if (p == '?') return s == 0 ? 0 : pattern_match(subject + 1, pattern + 1);
  if (p == '[') return match_class(subject, s, pattern + 1);
  if (p != s) return 0;
  // The literals that follow compare whole subject bytes.
  for (;;) {
    ++subject;
    ++pattern;
    const int next = signed_byte(pattern);
    if (next == 0) return only_blanks(subject);
    if (next == '*' || next == '?' || next == '[') return pattern_match(subject, pattern);
    if (next != signed_byte(subject)) return 0;
  }
}

}  // namespace reference
