// Marks of code for the pass over names: which bytes are identifier bytes
// and which stop the pass, 64 bytes to a window, in one go of vector
// instructions (wider ones when the processor has them).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t code_window_size = 64;
// The most windows one call marks.
inline constexpr std::size_t code_windows_marked = 16;

// Bit i stands for byte i of the window.
struct code_marks {
  std::uint64_t names;  // letters, digits and '_'
  std::uint64_t stops;  // quotes, backslashes, a '$' after an LF, a '*' after a '/'
};

// Marks windows from bytes on into marks, at most count (1 to
// code_windows_marked) of them, and none after the first that holds a
// stop; returns how many it marked. All 64 bytes of each window are read,
// whatever they hold; previous is the byte before the first.
using code_marker = std::size_t (*)(const unsigned char* bytes, std::size_t count, int previous, code_marks* marks);

// The marker in use: with AVX2 when the processor has it, else with the
// sixteen-byte blocks that every machine the program is built for has.
code_marker chosen_code_marker();
// For tests: makes the sixteen-byte marker the one in use (wide false), or
// the AVX2 one if the processor has it; returns whether the marker in use
// is the AVX2 one.
bool choose_wide_code_marker(bool wide);
