// The LF to CR LF translator against its contract: the bytes it puts, and
// how far past its input and its room it may read and write. The input and
// the room each end where an unreadable page begins, so a step past either
// ends the test with a fault instead of passing unseen.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/line_ends.h"
#include "tests/common/scoped_path_choice.h"

namespace {

// A readable and writable stretch of memory that ends where an unreadable
// page begins.
class guarded_memory {
 public:
  guarded_memory() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) std::abort();
    start_ = static_cast<unsigned char*>(pages);
    if (mprotect(start_ + page_, page_, PROT_NONE) != 0) std::abort();
  }
  ~guarded_memory() { munmap(start_, 2 * page_); }
  guarded_memory(const guarded_memory&) = delete;
  guarded_memory& operator=(const guarded_memory&) = delete;

  // The last size bytes before the unreadable page.
  unsigned char* last(std::size_t size) { return start_ + page_ - size; }

 private:
  std::size_t page_;
  unsigned char* start_;
};

std::string with_cr_before_each_lf(const std::string& text) {
  std::string translated;
  for (char c : text) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  return translated;
}

// Texts of a length without LF, all LF, and with LFs some bytes apart, so
// that LFs fall at every place of a block and at its edges.
std::string text_of(std::size_t size, std::size_t line_feed_every) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    bool line_feed = line_feed_every != 0 && i % line_feed_every == line_feed_every - 1;
    text += line_feed ? '\n' : static_cast<char>('a' + i % 26);
  }
  return text;
}

// The translators there are on this machine: translate_line_ends itself,
// and translate_text_lines with each translator it may use.
struct translator_case {
  const char* name;
  bool wide;    // for translate_text_lines: the AVX2 translator
  bool direct;  // translate_line_ends itself
};
const translator_case translators[] = {
    {"translate_line_ends", false, true},
    {"translate_text_lines in blocks of sixteen", false, false},
    {"translate_text_lines with AVX2", true, false},
};

// Texts of every length up to ten blocks of sixteen, so that the wide
// translator takes several blocks of 32 before it hands the rest on.
TEST(LineEnds, EachLfGoesOutAsCrLfWithinTheStatedReach) {
  guarded_memory input;
  guarded_memory output;
  for (const translator_case& translator : translators) {
    const scoped_path_choice<choose_wide_line_ends> in_use(translator.wide);
    if (in_use.wide_in_use() != translator.wide) continue;  // no AVX2 here
    SCOPED_TRACE(translator.name);
    for (std::size_t size = 0; size <= 10 * line_end_block_size; ++size) {
      for (std::size_t line_feed_every : {0, 1, 2, 7, 16, 31, 32, 33}) {
        const std::string text = text_of(size, line_feed_every);
        SCOPED_TRACE("size " + std::to_string(size) + ", an LF every " + std::to_string(line_feed_every));
        // The translator may read this far past the text: LFs there must
        // not reach the output.
        unsigned char* in = input.last(size + line_end_block_size);
        std::memcpy(in, text.data(), size);
        std::memset(in + size, '\n', line_end_block_size);
        unsigned char* out = output.last(2 * size + line_end_block_size);

        unsigned char* end =
            translator.direct ? translate_line_ends(out, in, size) : translate_text_lines(out, in, size);

        const std::string expected = with_cr_before_each_lf(text);
        ASSERT_EQ(end - out, static_cast<std::ptrdiff_t>(expected.size()));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out), expected.size()), expected);
      }
    }
  }
}

}  // namespace
