// Every lookup walks the records of all sources, each source's own and
// each header's records once however many sources share them: the records
// are numbers, so the walk compares integers, and a name's places are
// gathered in a set keyed by file and offset, which also drops a place that
// two different reads of a header found. For a tree of ten thousand sources
// this is a few million comparisons, well within what a request may take.
#include "lsp/index/index_queries.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

namespace {

using place_key = std::tuple<std::uint32_t, std::uint32_t>;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<index_span> find_replaced_places(const workspace_index& index, const std::string& name) {
  std::vector<index_span> places;
  auto number = find_name_number(index, name);
  if (!number) return places;
  std::map<place_key, index_span> found;
  for_each_record_list(index, [&](const auto&, const std::vector<indexed_replacement>& replacements) {
    for (const indexed_replacement& replacement : replacements)
      if (replacement.name == *number) found.emplace(place_key{replacement.span.file, replacement.span.begin}, replacement.span);
  });
  for (const auto& [key, span] : found) places.push_back(span);
  std::sort(places.begin(), places.end(), [&](const index_span& a, const index_span& b) {
    return std::tie(index.paths[a.file], a.begin) < std::tie(index.paths[b.file], b.begin);
  });
  return places;
}

std::vector<defined_place> find_definitions(const workspace_index& index, const std::string& name) {
  std::vector<defined_place> places;
  auto number = find_name_number(index, name);
  if (!number) return places;
  std::map<place_key, defined_place> found;
  for_each_record_list(index, [&](const std::vector<indexed_definition>& definitions, const auto&) {
    for (const indexed_definition& definition : definitions) {
      if (definition.name != *number) continue;
      auto [at, added] = found.emplace(place_key{definition.name_span.file, definition.name_span.begin},
                                       defined_place{definition.name_span, definition.value, definition.wins});
      if (!added && definition.wins) at->second.wins = true;
    }
  });
  for (const auto& [key, place] : found) places.push_back(place);
  std::sort(places.begin(), places.end(), [&](const defined_place& a, const defined_place& b) {
    return std::tie(index.paths[a.name_span.file], a.name_span.begin) <
           std::tie(index.paths[b.name_span.file], b.name_span.begin);
  });
  return places;
}

bool is_defined_in_index(const workspace_index& index, const std::string& name) {
  auto number = find_name_number(index, name);
  if (!number) return false;
  bool defined = false;
  for_each_record_list(index, [&](const std::vector<indexed_definition>& definitions, const auto&) {
    for (const indexed_definition& definition : definitions)
      if (definition.name == *number) defined = true;
  });
  return defined;
}

std::vector<std::string> find_includers(const workspace_index& index, const std::string& path,
                                        const std::string& folder) {
  std::vector<std::string> near, far;
  auto number = find_path_number(index, path);
  if (!number) return near;
  // files_read holds the source itself first; a source read by another
  // source through an $include appears later in that one's list.
  for (const auto& [source_path, source] : index.sources)
    if (std::find(source.files_read.begin() + (source.files_read.empty() ? 0 : 1), source.files_read.end(), *number) !=
        source.files_read.end())
      (source.folder == folder ? near : far).push_back(source_path);
  near.insert(near.end(), far.begin(), far.end());
  return near;
}

int fuzzy_score(const std::string& name, const std::string& query) {
  if (query.empty()) return 0;
  int score = 0;
  std::size_t at = 0;
  std::size_t previous = std::string::npos;
  for (char wanted : query) {
    while (at < name.size() && lower(name[at]) != lower(wanted)) ++at;
    if (at == name.size()) return -1;
    score += 1;
    if (name[at] == wanted) score += 1;                                  // the same case
    if (at == 0) score += 8;                                             // it starts the name
    if (previous != std::string::npos && at == previous + 1) score += 4;  // in one piece
    if (at > 0 && name[at - 1] == '_') score += 2;                      // it starts a word of the name
    previous = at++;
  }
  return score * 64 - static_cast<int>(std::min<std::size_t>(name.size(), 63));
}

std::vector<matched_definition> match_definitions(const workspace_index& index, const std::string& query,
                                                  std::size_t limit) {
  std::vector<int> scores(index.names.size(), -2);  // -2: not yet scored
  std::map<place_key, matched_definition> found;
  for_each_record_list(index, [&](const std::vector<indexed_definition>& definitions, const auto&) {
    for (const indexed_definition& definition : definitions) {
      int& score = scores[definition.name];
      if (score == -2) score = fuzzy_score(index.names[definition.name], query);
      if (score < 0) continue;
      auto [at, added] = found.emplace(place_key{definition.name_span.file, definition.name_span.begin},
                                       matched_definition{definition.name,
                                                          {definition.name_span, definition.value, definition.wins},
                                                          score});
      if (!added && definition.wins) at->second.place.wins = true;
    }
  });
  std::vector<matched_definition> matches;
  for (auto& [key, match] : found) matches.push_back(match);
  std::stable_sort(matches.begin(), matches.end(), [&](const matched_definition& a, const matched_definition& b) {
    if (a.score != b.score) return a.score > b.score;
    return std::tie(index.names[a.name], index.paths[a.place.name_span.file], a.place.name_span.begin) <
           std::tie(index.names[b.name], index.paths[b.place.name_span.file], b.place.name_span.begin);
  });
  if (matches.size() > limit) matches.resize(limit);
  return matches;
}
