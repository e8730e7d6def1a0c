// Tests of the markers of code against the byte rule written out here one
// byte at a time: every byte value, each byte that may open a comment or a
// directive after every byte before it, and random windows of the bytes
// that matter, for the sixteen-byte marker and (where the processor has it)
// the AVX2 one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "preprocessor/code_marks.h"
#include "tests/common/scoped_path_choice.h"

namespace {

using scoped_code_marker = scoped_path_choice<choose_wide_code_marker>;

bool is_identifier_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool stops_the_pass(unsigned char c, unsigned char before) {
  return c == '"' || c == '\'' || c == '\\' || (c == '$' && before == '\n') || (c == '*' && before == '/');
}

// Windows of bytes with room after the last for the markers' reads.
struct windows {
  std::vector<unsigned char> bytes;
  explicit windows(std::size_t count) : bytes(count * code_window_size + code_window_size, 0) {}
};

// The marks of the byte rule for the window at bytes.
code_marks reference_marks(const unsigned char* bytes, unsigned char previous) {
  code_marks marks{0, 0};
  for (std::size_t i = 0; i < code_window_size; ++i) {
    const unsigned char before = i == 0 ? previous : bytes[i - 1];
    if (is_identifier_byte(bytes[i])) marks.names |= std::uint64_t{1} << i;
    if (stops_the_pass(bytes[i], before)) marks.stops |= std::uint64_t{1} << i;
  }
  return marks;
}

// The markers there are on this machine, each made the one in use in turn.
std::vector<bool> markers_here() {
  std::vector<bool> wide = {false};
  if (scoped_code_marker(true).wide_in_use()) wide.push_back(true);
  return wide;
}

// Marks count windows with the marker in use and checks each against the
// reference, and that marking stops after the first window with a stop.
void expect_reference_marks(const windows& input, std::size_t count, unsigned char previous) {
  std::array<code_marks, code_windows_marked> marks{};
  const std::size_t marked = chosen_code_marker()(input.bytes.data(), count, previous, marks.data());
  std::size_t expected_count = count;
  for (std::size_t w = 0; w < count; ++w) {
    const unsigned char before = w == 0 ? previous : input.bytes[w * code_window_size - 1];
    const code_marks expected = reference_marks(input.bytes.data() + w * code_window_size, before);
    if (w < marked) {
      SCOPED_TRACE("window " + std::to_string(w));
      EXPECT_EQ(marks[w].names, expected.names);
      EXPECT_EQ(marks[w].stops, expected.stops);
    }
    if (expected.stops != 0) {
      expected_count = w + 1;
      break;
    }
  }
  EXPECT_EQ(marked, expected_count);
}

// Every byte value at every place of a window, after every byte: a wrong
// range edge ('/' ':' '@' '[' '`' '{') or a byte taken as signed shows.
TEST(CodeMarks, EveryByteAfterEveryByteIsMarkedByTheRule) {
  for (const bool wide : markers_here()) {
    const scoped_code_marker in_use(wide);
    SCOPED_TRACE(wide ? "AVX2" : "sixteen-byte blocks");
    for (int before = 0; before < 256; ++before) {
      windows input(1);
      for (std::size_t i = 0; i < code_window_size; ++i) {
        input.bytes[i] = static_cast<unsigned char>((before * 7 + i * 13) % 256);
      }
      // The byte before the window is the one that matters at byte 0.
      input.bytes[0] = static_cast<unsigned char>(before % 2 == 0 ? '*' : '$');
      SCOPED_TRACE("before " + std::to_string(before));
      expect_reference_marks(input, 1, static_cast<unsigned char>(before));
      for (int c = 0; c < 256; ++c) {
        windows pair(1);
        for (std::size_t at = 1; at < code_window_size; at += 2) {
          pair.bytes[at - 1] = static_cast<unsigned char>(before);
          pair.bytes[at] = static_cast<unsigned char>(c);
        }
        expect_reference_marks(pair, 1, static_cast<unsigned char>(c));
      }
    }
  }
}

// Random runs of several windows from the bytes that matter: the byte
// before a block comes from the block before it, or from the window before.
TEST(CodeMarks, RandomWindowsAreMarkedByTheRule) {
  const std::string alphabet = "aZz_09/*$\n\"'\\ .:@[`{\x80\xff";
  for (const bool wide : markers_here()) {
    const scoped_code_marker in_use(wide);
    SCOPED_TRACE(wide ? "AVX2" : "sixteen-byte blocks");
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
      const std::size_t count = 1 + random() % code_windows_marked;
      windows input(count);
      // Stops are made rarer in some rounds, so that runs of windows
      // without one are marked whole.
      const bool sparse = round % 2 == 0;
      for (std::size_t i = 0; i < count * code_window_size; ++i) {
        const unsigned char c = static_cast<unsigned char>(alphabet[random() % alphabet.size()]);
        input.bytes[i] = sparse && stops_the_pass(c, '/') && random() % 64 != 0 ? 'x' : c;
      }
      const unsigned char previous = static_cast<unsigned char>(alphabet[random() % alphabet.size()]);
      SCOPED_TRACE("round " + std::to_string(round));
      expect_reference_marks(input, count, previous);
    }
  }
}

}  // namespace
