// Rename of a macro across the workspace. The edit renames every $define of
// the name and every place zpp replaced it, in every source of the index
// and the headers as they read them; its other occurrences (in comments
// and literals, above its $define) stay, as zpp leaves them alone.
//
// A rename is accepted only when zpp's output of every source stays byte
// for byte what it was. The new name must not be defined anywhere already,
// and no $define or replaced place may lie outside the workspace folders
// (a header found through an -I folder outside them cannot be edited).
// Then each source that reads an edited file is scanned with the texts as
// the edit leaves them, and its output compared with the one of the index's
// scan (by a 64-bit hash; the index was brought up to date just before):
// this also refuses a new name that stands somewhere as a word zpp would
// replace once it is defined.
#include <algorithm>
#include <map>
#include <set>

#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"
#include "lsp/features/workspace_places.h"
#include "lsp/index/index_queries.h"
#include "platform/path_spelling.h"

using nlohmann::json;

namespace {

// Returns the macro a rename at the cursor renames: the replaced name under
// it, or the name of the $define under it; "" for none.
std::string renamed_name_at(const analysed_document& analysed, const cursor_target& target) {
  const document_analysis& analysis = analysed.analysis;
  if (target.word.empty()) return {};
  if (target.replacement >= 0) {
    int definition = analysis.replacements[target.replacement].definition;
    if (definition >= 0 && static_cast<std::size_t>(definition) < analysis.definitions.size())
      return analysis.definitions[definition].name;
  }
  if (target.definition >= 0) {
    const file_span& name = analysis.definitions[target.definition].name_span;
    if (name.file == 0 && name.begin == target.word_span.begin && name.end == target.word_span.end)
      return analysis.definitions[target.definition].name;
  }
  return {};
}

std::string refusal_at(const cursor_target& target) {
  if (target.word.empty()) return "there is no macro name here";
  return target.word + " is not a macro that zpp defines or replaces here";
}

bool is_plain_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_identifier_byte);
}

std::string line_place(server_state& state, const text_place& place) {
  std::string text = current_text(state, place.path);
  std::uint32_t end = std::min<std::uint32_t>(place.begin, static_cast<std::uint32_t>(text.size()));
  return place.path + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + end, '\n'));
}

// Returns each edited file's text after the edit.
std::map<std::string, std::string> renamed_texts(server_state& state, const std::vector<text_place>& places,
                                                 const std::string& new_name) {
  std::map<std::string, std::vector<text_place>> by_file;
  for (const text_place& place : places) by_file[place.path].push_back(place);
  std::map<std::string, std::string> texts;
  for (auto& [path, file_places] : by_file) {
    std::string text = current_text(state, path);
    std::sort(file_places.begin(), file_places.end());
    // From the end, so the offsets before each place stay valid.
    for (auto place = file_places.rbegin(); place != file_places.rend(); ++place)
      if (place->end <= text.size()) text.replace(place->begin, place->end - place->begin, new_name);
    texts[path] = std::move(text);
  }
  return texts;
}

// Returns the first source whose output the edit would change, "" for none.
std::string source_changed_by(server_state& state, const std::map<std::string, std::string>& edited) {
  std::set<std::uint32_t> edited_files;
  for (const auto& [path, text] : edited)
    if (auto number = find_path_number(state.index, path)) edited_files.insert(*number);
  editor_texts before = open_texts(state);
  editor_texts after = [&](const std::string& path) -> std::optional<std::string> {
    auto found = edited.find(normal_host_path(path));
    if (found != edited.end()) return found->second;
    return before(path);
  };
  for (const auto& [path, source] : state.index.sources) {
    bool reads_edited = std::any_of(source.files_read.begin(), source.files_read.end(),
                                    [&](std::uint32_t file) { return edited_files.count(file) > 0; });
    if (!reads_edited) continue;
    auto new_scan = analyse_source(state.index, path, state.settings, after);
    if (!new_scan || output_hash_of(new_scan->output) != source.output_hash) return path;
  }
  return {};
}

}  // namespace

json answer_prepare_rename(server_state& state, const analysed_document& analysed, const json& params) {
  cursor_target target = find_cursor_target(analysed, params, state.encoding);
  if (renamed_name_at(analysed, target).empty()) throw request_failed(refusal_at(target));
  return {{"range", range_of(analysed, target.word_span, state.encoding)}, {"placeholder", target.word}};
}

json answer_rename(server_state& state, const analysed_document& analysed, const json& params) {
  cursor_target target = find_cursor_target(analysed, params, state.encoding);
  std::string name = renamed_name_at(analysed, target);
  if (name.empty()) throw request_failed(refusal_at(target));
  std::string new_name = params.at("newName").get<std::string>();
  if (!is_plain_name(new_name))
    throw request_failed("\"" + new_name + "\" is not a name zpp reads: use letters, digits and '_'");
  if (new_name == name) return {{"changes", json::object()}};
  complete_index(state);
  std::vector<text_place> defined_at = definition_places_of(state, analysed, new_name);
  if (!defined_at.empty())
    throw request_failed(new_name + " is already defined, at " + line_place(state, defined_at.front()));
  std::vector<text_place> places = definition_places_of(state, analysed, name);
  for (const text_place& place : places)
    if (folder_holding(state.index, place.path).empty())
      throw request_failed(name + " has a $define outside the workspace, at " + line_place(state, place));
  for (text_place& place : replaced_places_of(state, analysed, name)) {
    if (folder_holding(state.index, place.path).empty())
      throw request_failed(name + " is replaced in a file outside the workspace, at " + line_place(state, place));
    places.push_back(std::move(place));
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::string changed = source_changed_by(state, renamed_texts(state, places, new_name));
  if (!changed.empty())
    throw request_failed("renaming " + name + " to " + new_name + " would change zpp's output of " + changed);
  json locations = locations_of_places(state, places);
  json changes = json::object();
  for (const json& location : locations)
    changes[location["uri"].get<std::string>()].push_back({{"range", location["range"]}, {"newText", new_name}});
  return {{"changes", changes}};
}
