// The wildcard matcher. Its rules are recursive: one call looks at one
// pattern byte and goes on in a call for the rest; '*' tries the rest at
// every subject position but the end; '?' and a class take one subject
// byte; a run of literals is compared in a loop until it meets the next
// wildcard. Bytes compare as signed values, so bytes from 0x80 up sort below
// ASCII, except the first subject byte of each call: it keeps only its low
// seven bits (0x80 becomes 128). A pattern that ends while the subject
// still holds only blanks matches, so blank-padded text matches as if it
// were trimmed.
//
// Tried as written, those rules take time exponential in the number of
// stars. Every call is decided by where it starts in the subject (i) and in
// the pattern (j), so the matcher instead works out the answer of each kind
// of call for every (i, j), from the end of the subject back to its start:
//   whole(i, j)    a call of pattern_match: the subject byte is reduced;
//   star(i, j)     pattern_star with rest j;
//   literal(i, j)  the literal loop at j, comparing the subject byte whole.
// The answers at i need only those at i + 1 and those at i for a later j,
// so two rows of cells are kept and the time is proportional to the
// pattern's length times the subject's.
//
// A pattern of literal bytes and one final '*', such as "-I*", needs no
// table: its literal loop compares the bytes before the '*', which then
// matches anything.
//
// Example: "[a-zA-Z]:*" against "c:x" takes the class (c is in a-z), the
// literal ':', then '*' with nothing after it, which matches anything.
#include "support/wildcard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The answers of the three kinds of call at one (i, j), one bit each.
using cell = std::uint8_t;
constexpr cell whole_bit = 1;
constexpr cell star_bit = 2;
constexpr cell literal_bit = 4;

// Rows for patterns up to this length live on the stack; the program's own
// patterns are a few bytes long.
constexpr std::size_t local_columns = 64;

constexpr int no_continuation = -1;

int signed_byte(char byte) { return static_cast<signed char>(byte); }

// The first subject byte of a call, reduced to seven bits.
int reduced_byte(char byte) {
  const int value = static_cast<unsigned char>(byte);
  if (value == 0) return 0;
  const int low = value & 0x7f;
  return low == 0 ? 128 : low;
}

bool is_wildcard(int p) { return p == '*' || p == '?' || p == '['; }

// Reads the class whose members start at pattern[from] against the reduced
// byte s. Returns where the pattern goes on after its ']' when a member
// matched, else no_continuation. Where the class ends may depend on s: a
// '-' after a member below s takes the next byte, even a ']', as its upper
// bound.
int class_continuation(const char* pattern, int from, int s) {
  // The end of the subject is never a member.
  if (s == 0) return no_continuation;
  int matched = 0;
  int last_member = 32767;
  for (int at = from;;) {
    const int c = signed_byte(pattern[at]);
    if (c == 0) return no_continuation;
    ++at;
    if (c == ']') return matched == 0 ? no_continuation : at;
    if (c == '-') {
      // A '-' with no member below s before it is skipped; the next byte is
      // then read as an ordinary member.
      if (last_member > s) continue;
      const int upper = signed_byte(pattern[at]);
      if (upper == 0) return no_continuation;
      ++at;
      if (upper >= s) ++matched;
      continue;
    }
    last_member = c;
    if (c == s) ++matched;
  }
}

// Fills row (the cells of subject position i) from next (those of i + 1,
// unused at the end of the subject). blanks_here and blanks_after tell
// whether the subject from i, and from i + 1, holds only blanks.
void fill_row(const char* subject, std::size_t i, std::size_t subject_length, const char* pattern,
              std::size_t pattern_length, cell* row, const cell* next, bool blanks_here, bool blanks_after) {
  const bool at_end = i == subject_length;
  const int s = reduced_byte(subject[i]);
  const int whole_s = signed_byte(subject[i]);
  for (std::size_t j = pattern_length + 1; j-- > 0;) {
    const int p = signed_byte(pattern[j]);
    bool whole = false;
    if (p == 0) {
      whole = s == 0 || (s == ' ' && blanks_after);
    } else if (p == '*') {
      whole = (row[j + 1] & star_bit) != 0;
    } else if (p == '?') {
      whole = s != 0 && (next[j + 1] & whole_bit) != 0;
    } else if (p == '[') {
      const int continuation = class_continuation(pattern, static_cast<int>(j) + 1, s);
      whole = continuation != no_continuation && (next[continuation] & whole_bit) != 0;
    } else {
      whole = p == s && (next[j + 1] & literal_bit) != 0;
    }

    // pattern_star never tries the end of the subject with a rest left.
    const bool star = p == 0 || (!at_end && (whole || (next[j] & star_bit) != 0));

    bool literal = false;
    if (p == 0) {
      literal = blanks_here;
    } else if (is_wildcard(p)) {
      literal = whole;
    } else {
      literal = !at_end && p == whole_s && (next[j + 1] & literal_bit) != 0;
    }
    row[j] = static_cast<cell>((whole ? whole_bit : 0) | (star ? star_bit : 0) | (literal ? literal_bit : 0));
  }
}

// The cells of subject position 0 for subject and pattern, as bits of
// one cell for pattern position 0.
cell answer_at_start(const char* subject, const char* pattern) {
  const std::size_t subject_length = std::strlen(subject);
  const std::size_t pattern_length = std::strlen(pattern);
  const std::size_t columns = pattern_length + 1;
  std::array<cell, 2 * local_columns> local_rows{};
  std::vector<cell> large_rows;
  cell* rows = local_rows.data();
  if (columns > local_columns) {
    large_rows.resize(2 * columns);
    rows = large_rows.data();
  }
  cell* row = rows;
  cell* next = rows + columns;
  bool blanks_after = true;
  for (std::size_t i = subject_length + 1; i-- > 0;) {
    const bool blanks_here = i == subject_length || (subject[i] == ' ' && blanks_after);
    fill_row(subject, i, subject_length, pattern, pattern_length, row, next, blanks_here, blanks_after);
    blanks_after = blanks_here;
    std::swap(row, next);
  }
  return next[0];
}

// The length of the literal bytes before the '*' that ends pattern, as in
// "-I*"; 0 when the pattern is not one literal byte or more and that star.
std::size_t literal_prefix_length(const char* pattern) {
  std::size_t length = 0;
  while (pattern[length] != '\0' && !is_wildcard(signed_byte(pattern[length]))) ++length;
  return length > 0 && pattern[length] == '*' && pattern[length + 1] == '\0' ? length : 0;
}

}  // namespace

int pattern_match(const char* subject, const char* pattern) {
  // Literals and a final '*': the first byte matches reduced, the others
  // whole, and the '*' then matches whatever the subject holds after them.
  if (const std::size_t length = literal_prefix_length(pattern); length > 0) {
    if (reduced_byte(subject[0]) != signed_byte(pattern[0])) return 0;
    for (std::size_t i = 1; i < length; ++i) {
      if (subject[i] != pattern[i]) return 0;  // the subject's end differs from any literal
    }
    return 1;
  }
  return (answer_at_start(subject, pattern) & whole_bit) != 0 ? 1 : 0;
}

int pattern_star(const char* subject, const char* rest) {
  return (answer_at_start(subject, rest) & star_bit) != 0 ? 1 : 0;
}
