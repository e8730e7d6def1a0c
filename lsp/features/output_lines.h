// Where each line of a document's output came from: the map a preview of
// the output uses to lead from one of its lines back to the source.
#pragma once

#include <cstdint>
#include <vector>

#include "lsp/analysis/analysis.h"

// The source byte an output line starts with.
struct output_line_source {
  int file = -1;             // index into document_analysis::files; -1 when the records place no byte there
  std::uint32_t offset = 0;  // the byte in that file's text
};

// Returns one entry per line of analysis.output (each LF ends a line; a
// last line without one counts too): the place of the byte the line starts
// with, a copied byte's own, or for a replaced name's value the name's.
// Empty when the analysis ended early, as there is no output then.
std::vector<output_line_source> output_line_sources(const document_analysis& analysis);
