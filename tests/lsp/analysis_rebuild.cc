// The output rebuilt from an analysis's records by the output walk: each
// copied stretch as zpp writes it (CR LF read as LF, each LF as CR LF) and
// each replaced name's value. The walk takes a record only where its
// output_at fits, so records that do not fit give an output that differs
// from the analysis's.
#include "tests/lsp/analysis_rebuild.h"

#include "lsp/analysis/output_walk.h"

std::string rebuilt_output(const document_analysis& analysis) {
  std::string output;
  walk_output(analysis, [&](const output_piece& piece) {
    if (piece.definition >= 0) {
      output += analysis.definitions[static_cast<std::size_t>(piece.definition)].value;
      return;
    }
    const std::string& text = analysis.files[static_cast<std::size_t>(piece.file)].text;
    for (std::uint32_t at = piece.begin; at < piece.end; ++at) {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
      if (text[at] == '\n') output += '\r';
      output += text[at];
    }
  });
  return output;
}
