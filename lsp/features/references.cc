// References of a macro across the workspace: every place zpp replaced the
// name in any source of the workspace index, in the headers as each source
// read them, and in the document's own scan (which may be no source: a
// header opened alone, a document not yet saved); with the declaration,
// every $define of the name. The name is the one the cursor names in the
// document's scan, or a word that the index knows as defined (a header
// that uses a name its includer defines).
#include <set>

#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"
#include "lsp/features/workspace_places.h"
#include "lsp/index/index_queries.h"

using nlohmann::json;

std::string macro_name_at(server_state& state, const analysed_document& analysed, const cursor_target& target) {
  int winner = named_winner(analysed, target);
  if (winner >= 0) return analysed.analysis.definitions[winner].name;
  if (!target.word.empty() && is_defined_in_index(state.index, target.word)) return target.word;
  return {};
}

std::vector<text_place> replaced_places_of(server_state& state, const analysed_document& analysed,
                                           const std::string& name) {
  std::set<text_place> places;
  for (const index_span& span : find_replaced_places(state.index, name))
    places.insert(place_of_span(state.index, span));
  const document_analysis& analysis = analysed.analysis;
  std::string document_path = analysis.files.empty() ? std::string() : analysis.files[0].path;
  for (const replacement_record& replacement : analysis.replacements) {
    if (replacement.definition < 0 || static_cast<std::size_t>(replacement.definition) >= analysis.definitions.size())
      continue;
    text_place place;
    if (analysis.definitions[replacement.definition].name == name &&
        place_of_analysis_span(analysed, document_path, replacement.name_span, place))
      places.insert(place);
  }
  return {places.begin(), places.end()};
}

std::vector<text_place> definition_places_of(server_state& state, const analysed_document& analysed,
                                             const std::string& name) {
  std::set<text_place> places;
  for (const defined_place& definition : find_definitions(state.index, name))
    places.insert(place_of_span(state.index, definition.name_span));
  const document_analysis& analysis = analysed.analysis;
  std::string document_path = analysis.files.empty() ? std::string() : analysis.files[0].path;
  for (const definition_record& definition : analysis.definitions) {
    text_place place;
    if (definition.name == name && place_of_analysis_span(analysed, document_path, definition.name_span, place))
      places.insert(place);
  }
  return {places.begin(), places.end()};
}

json answer_references(server_state& state, const analysed_document& analysed, const json& params) {
  std::string name = macro_name_at(state, analysed, find_cursor_target(analysed, params, state.encoding));
  if (name.empty()) return json::array();
  complete_index(state);
  std::vector<text_place> places;
  bool with_declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
  if (with_declaration) places = definition_places_of(state, analysed, name);
  for (text_place& place : replaced_places_of(state, analysed, name)) places.push_back(std::move(place));
  return locations_of_places(state, places);
}
