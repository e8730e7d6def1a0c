// A define directive read where it lies in the stream's buffer. Most define
// lines are short, so the bytes from the keyword on are marked sixteen at a
// time, 32 of them and, when the line goes on, up to 64 (line_marks): one
// bit per byte for blanks and tabs, for LFs and for zero bytes. The ends of
// the name and the value are then found in those masks, with the byte
// rules' delimiters: the name runs from its first byte that is no blank or
// tab to the next blank or tab (an LF does not end it), the value from its
// first byte that is no blank, tab or LF to the next one of those.
//
// "$define ab 12\n" marked from its 'd' (bit i for byte i):
//
//   bytes   d e f i n e _ a b _ 1 2 \n
//   blanks  0 0 0 0 0 0 1 0 0 1 0 0 0
//   LFs     0 0 0 0 0 0 0 0 0 0 0 0 1
//
// The name starts at the first byte after the keyword's delimiter (byte 6)
// that is no blank, 7, and ends at the next blank, 9; the value starts at
// 10, the first byte after it that is neither blank nor LF, and ends at the
// LF at 12. Whatever the byte rules would decide in a way of their own,
// the line is left to them: a keyword longer than "define" or with a '$'
// after it, a zero byte anywhere up to the value's end, a line that the
// window or the buffer ends first.
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_block.h"
#include "preprocessor/byte_search.h"
#include "preprocessor/directives.h"
#include "preprocessor/run_state.h"

namespace {

constexpr int window_size = 64;  // bytes marked at most, from the keyword's first
// A name and a value within the window fit their fields.
static_assert(window_size < staging_size && window_size < value_size + 8);

// The bytes from the keyword on, as far as they are marked; bit i for
// byte i, and only bits of bytes within the buffer are set in known.
struct line_marks {
  std::uint64_t known = 0;       // bytes marked
  std::uint64_t blanks = 0;      // blanks and tabs
  std::uint64_t line_feeds = 0;  // LFs
  std::uint64_t zeros = 0;       // zero bytes
};

// Marks the bytes from start + from to start + to (to at most 64, from a
// multiple of sixteen), of which the first size may be known.
void mark(line_marks& marks, const unsigned char* start, int from, int to, std::ptrdiff_t size) {
  for (int at = from; at < to && at < size; at += 16) {
    const byte_block block = load_block(start + at);
    marks.blanks |= std::uint64_t{mask_of(static_cast<byte_block>((block == ' ') | (block == '\t')))} << at;
    marks.line_feeds |= std::uint64_t{mask_of(static_cast<byte_block>(block == '\n'))} << at;
    marks.zeros |= std::uint64_t{mask_of(static_cast<byte_block>(block == 0))} << at;
  }
  marks.known = size >= to ? (to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1)
                           : (std::uint64_t{1} << size) - 1;
}

// The first bit set in bits from bit `from` on, or -1.
inline int first_from(std::uint64_t bits, int from) {
  if (from <= 0 || from >= 64) return -1;  // 0: the search before found nothing
  bits &= ~std::uint64_t{0} << from;
  return bits != 0 ? std::countr_zero(bits) : -1;
}

// Where the words of a define line lie, as offsets from the keyword.
struct define_words {
  int name, name_end, value, value_end;
};

// Finds the words after the keyword of keyword_size bytes and its
// delimiter in the bytes marked; false when they do not all end there.
inline bool find_words(const line_marks& m, int keyword_size, define_words& words) {
  const std::uint64_t separators = m.blanks | m.line_feeds;
  words.name = first_from(~m.blanks & m.known, keyword_size + 1);
  words.name_end = first_from(m.blanks & m.known, words.name + 1);
  words.value = first_from(~separators & m.known, words.name_end + 1);
  words.value_end = first_from(separators & m.known, words.value + 1);
  return words.name >= 0 && words.name_end >= 0 && words.value >= 0 && words.value_end >= 0;
}

}  // namespace

bool define_in_buffer(source_place& place, int& previous) {
  dos_stream* const stream = place.stream;
  unsigned char* const keyword = stream->next;
  const std::ptrdiff_t available = stream->end - keyword;
  constexpr int keyword_size = 6;
  // Any longer keyword, or a '$' (which the byte rules drop) after it: theirs.
  if (available <= keyword_size || std::memcmp(keyword, "define", keyword_size) != 0 ||
      is_identifier_byte(keyword[keyword_size]) || keyword[keyword_size] == '$') {
    return false;
  }
  // Most lines end within 32 bytes; the rest of the window only when not.
  line_marks marks;
  define_words words;
  mark(marks, keyword, 0, 32, available);
  bool found = find_words(marks, keyword_size, words);
  if (!found && available > 32) {
    mark(marks, keyword, 32, window_size, available);
    found = find_words(marks, keyword_size, words);
  }
  // A zero byte up to the value's delimiter would end a word as stored.
  if (!found || (marks.zeros & ((std::uint64_t{2} << words.value_end) - 1)) != 0) return false;
  stream->next = keyword + words.value_end + 1;
  const std::uint64_t keyword_at = offset_at(place, keyword);
  store_definition(place,
                   {reinterpret_cast<const char*>(keyword + words.name), static_cast<std::size_t>(words.name_end - words.name)},
                   {reinterpret_cast<const char*>(keyword + words.value),
                    static_cast<std::size_t>(words.value_end - words.value)},
                   {keyword_at + words.name, keyword_at + words.name_end},
                   {keyword_at + words.value, keyword_at + words.value_end});
  previous = keyword[words.value_end];
  return true;
}
