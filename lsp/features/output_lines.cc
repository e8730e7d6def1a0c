// The lines are counted along the output walk (analysis/output_walk.h): a
// copied stretch gives each line that starts in it the place of its first
// byte as zpp writes it (a CR LF pair is one line end), and a replaced
// name's value gives the line it starts, if any, the name's place.
#include "lsp/features/output_lines.h"

#include <algorithm>
#include <string>

#include "lsp/analysis/output_walk.h"

std::vector<output_line_source> output_line_sources(const document_analysis& analysis) {
  if (analysis.ended_early || analysis.files.empty()) return {};
  std::vector<output_line_source> lines;
  bool at_line_start = true;
  auto note_line_start = [&](int file, std::uint32_t offset) {
    if (at_line_start) lines.push_back({file, offset});
    at_line_start = false;
  };
  walk_output(analysis, [&](const output_piece& piece) {
    if (piece.definition >= 0) {
      if (!analysis.definitions[static_cast<std::size_t>(piece.definition)].value.empty())
        note_line_start(piece.file, piece.begin);
      return;
    }
    const std::string& text = analysis.files[static_cast<std::size_t>(piece.file)].text;
    for (std::uint32_t at = piece.begin; at < piece.end; ++at) {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
      note_line_start(piece.file, at);
      if (text[at] == '\n') at_line_start = true;
    }
  });
  // The walk and the output agree on the number of lines whenever the
  // records fit; otherwise lines the walk did not reach stay unplaced.
  const auto line_count = static_cast<std::size_t>(std::count(analysis.output.begin(), analysis.output.end(), '\n')) +
                          (!analysis.output.empty() && analysis.output.back() != '\n' ? 1 : 0);
  lines.resize(line_count);
  return lines;
}
