// Go to definition: it starts from the winner the cursor names: the
// definition in force where a name was replaced, or the one that won over
// the $define under the cursor (references.cc finds the name's places).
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
