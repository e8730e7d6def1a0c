// The output of an analysis as the stretches the scan wrote it from: the
// walk that leads from a byte of the output to the source byte it stands
// for (the output preview's map of lines) and rebuilds the output from the
// records (the analysis tests).
#pragma once

#include <cstdint>
#include <functional>

#include "lsp/analysis/analysis.h"

// One stretch of the output.
struct output_piece {
  int file = -1;            // index into files of the file the stretch comes from
  std::uint32_t begin = 0;  // a copy: the file's bytes [begin, end); a value: the replaced name's bytes
  std::uint32_t end = 0;
  int definition = -1;      // a value: index into definitions of the one whose value stands for the name; -1 for a copy
};

// Calls take with each stretch of the output in order, from the records
// alone: the files' text copied (CR LF read as LF and written as CR LF, a
// Ctrl-Z ends a file) but for directives, which leave nothing, and replaced
// names, whose values stand in their place; an include's file comes after
// its directive. Nothing is walked for an analysis without files.
void walk_output(const document_analysis& analysis, const std::function<void(const output_piece&)>& take);

// Returns the number of output bytes that copying the file's bytes [from, to)
// writes, with end the file's end (a CR LF pair cut by it is two bytes).
std::uint32_t copied_size(const std::string& text, std::uint32_t from, std::uint32_t to, std::uint32_t end);
