// Workspace symbols: every $define in the workspace folders that the index
// found, its value as the container name (what an editor shows beside the
// name), matched fuzzily against the query and best first.
#include "lsp/features/features.h"
#include "lsp/features/workspace_places.h"
#include "lsp/index/index_queries.h"

using nlohmann::json;

namespace {

constexpr int symbol_kind_constant = 14;
constexpr std::size_t symbols_limit = 1000;

}  // namespace

json answer_workspace_symbols(server_state& state, const json& params) {
  complete_index(state);
  std::string query = params.value("query", std::string());
  std::vector<matched_definition> matches = match_definitions(state.index, query, symbols_limit);
  std::vector<text_place> places;
  std::vector<const matched_definition*> kept;
  for (const matched_definition& match : matches) {
    text_place place = place_of_span(state.index, match.place.name_span);
    if (folder_holding(state.index, place.path).empty()) continue;
    places.push_back(place);
    kept.push_back(&match);
  }
  json locations = locations_of_places(state, places);
  json symbols = json::array();
  for (std::size_t at = 0; at < kept.size(); ++at)
    symbols.push_back({{"name", state.index.names[kept[at]->name]},
                       {"kind", symbol_kind_constant},
                       {"containerName", state.index.names[kept[at]->place.value]},
                       {"location", locations[at]}});
  return symbols;
}
