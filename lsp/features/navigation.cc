// Go to definition and references. Both start from the winner the cursor
// names: the definition in force where a name was replaced, or the one that
// won over the $define under the cursor. References are the replacements
// that this winner's value made, in every file the document's scan read,
// so a header included twice contributes the names of both scans.
#include <set>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"

using nlohmann::json;

json answer_definition(server_state& state, const analysed_document& analysed, const json& params) {
  const document_analysis& analysis = analysed.analysis;
  cursor_target target = find_cursor_target(analysed, params, state.encoding);
  if (target.include >= 0 && target.replacement < 0) {
    const include_record& include = analysis.includes[target.include];
    if (include.opened_file < 0 || static_cast<std::size_t>(include.opened_file) >= analysis.files.size())
      return nullptr;
    return location_of(analysed, {include.opened_file, 0, 0}, state.encoding);
  }
  int winner = named_winner(analysed, target);
  if (winner < 0) return nullptr;
  return location_of(analysed, analysis.definitions[winner].name_span, state.encoding);
}

json answer_references(server_state& state, const analysed_document& analysed, const json& params) {
  const document_analysis& analysis = analysed.analysis;
  int winner = named_winner(analysed, find_cursor_target(analysed, params, state.encoding));
  if (winner < 0) return json::array();
  json locations = json::array();
  bool with_declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
  if (with_declaration) locations.push_back(location_of(analysed, analysis.definitions[winner].name_span, state.encoding));
  // A file scanned twice would list the same place twice.
  std::set<std::tuple<int, std::uint32_t>> listed;
  for (const replacement_record& replacement : analysis.replacements) {
    if (replacement.definition < 0 || static_cast<std::size_t>(replacement.definition) >= analysis.definitions.size())
      continue;
    int won = analysis.definitions[replacement.definition].winner;
    if (won != winner && replacement.definition != winner) continue;
    if (!listed.insert({replacement.name_span.file, replacement.name_span.begin}).second) continue;
    locations.push_back(location_of(analysed, replacement.name_span, state.encoding));
  }
  return locations;
}
