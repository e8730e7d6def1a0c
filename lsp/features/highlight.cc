// Document highlight: the places of this document where zpp replaces the
// name under the cursor by the winner it names, as reads, and the name in
// each $define of it in this document, as writes. Occurrences that zpp
// leaves alone (in a comment, a literal, above the first definition) are
// not highlighted: they are not that macro in zpp's eyes.
#include <algorithm>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

constexpr int highlight_read = 2;
constexpr int highlight_write = 3;

}  // namespace

json answer_document_highlight(server_state& state, const analysed_document& analysed, const json& params) {
  const document_analysis& analysis = analysed.analysis;
  const int winner = named_winner(analysed, find_cursor_target(analysed, params, state.encoding));
  json highlights = json::array();
  if (winner < 0) return highlights;
  const std::string& name = analysis.definitions[static_cast<std::size_t>(winner)].name;
  std::vector<std::pair<std::uint32_t, json>> found;
  for (const definition_record& definition : analysis.definitions)
    if (definition.name == name && definition.name_span.file == 0)
      found.push_back({definition.name_span.begin,
                       {{"range", range_of(analysed, definition.name_span, state.encoding)}, {"kind", highlight_write}}});
  for (const replacement_record& replacement : analysis.replacements) {
    if (replacement.name_span.file != 0 || replacement.definition < 0 ||
        static_cast<std::size_t>(replacement.definition) >= analysis.definitions.size())
      continue;
    if (analysis.definitions[static_cast<std::size_t>(replacement.definition)].winner != winner) continue;
    found.push_back({replacement.name_span.begin,
                     {{"range", range_of(analysed, replacement.name_span, state.encoding)}, {"kind", highlight_read}}});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [place, highlight] : found) highlights.push_back(std::move(highlight));
  return highlights;
}
