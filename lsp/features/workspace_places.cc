// Locations are built a file at a time: each file's text and line index
// are made once for all its places.
#include "lsp/features/workspace_places.h"


#include "lsp/documents/file_uris.h"
#include "lsp/documents/workspace.h"
#include "platform/path_spelling.h"

using nlohmann::json;

namespace {

std::string normal_path(const std::string& path) { return normal_host_path(path); }

// The look at the disk before a query: at most once a second, and at most
// this many files (some 10 ms of stats).
constexpr auto query_look_age = std::chrono::seconds(1);
constexpr std::size_t query_look_budget = 4096;

}  // namespace

text_place place_of_span(const workspace_index& index, const index_span& span) {
  return {index.paths[span.file], span.begin, span.end};
}

bool place_of_analysis_span(const analysed_document& analysed, const std::string& document_path,
                            const file_span& span, text_place& place) {
  const auto& files = analysed.analysis.files;
  if (span.file < 0 || static_cast<std::size_t>(span.file) >= files.size()) return false;
  std::string path = span.file == 0 ? document_path : files[span.file].path;
  if (path.empty()) return false;
  place = {normal_path(path), span.begin, span.end};
  return true;
}

std::string current_text(server_state& state, const std::string& path) {
  std::string wanted = normal_path(path);
  for (const auto& [uri, document] : state.documents)
    if (normal_path(document.path) == wanted) return document.text;
  return disk_text(path).value_or(std::string());
}

std::string uri_of_path(const server_state& state, const std::string& path) {
  std::string wanted = normal_path(path);
  for (const auto& [uri, document] : state.documents)
    if (normal_path(document.path) == wanted) return uri;
  // Spelled as the client spells its own documents' URIs.
  uri_spelling spelling = state.documents.empty() ? uri_spelling{} : spelling_of(state.documents.begin()->first);
  return uri_from_path(wanted, spelling);
}

editor_texts open_texts(server_state& state) {
  return [&state](const std::string& path) -> std::optional<std::string> {
    std::string wanted = normal_path(path);
    for (const auto& [uri, open] : state.documents)
      if (normal_path(open.path) == wanted) return open.text;
    return std::nullopt;
  };
}

held_texts_source held_texts(server_state& state) {
  held_texts_source held;
  // Each open and change gives a document a new touched count (and most a
  // new version and length); a close drops one.
  auto mix = [&](std::uint64_t value) { held.stamp = (held.stamp ^ value) * 1099511628211ull; };
  held.stamp = 14695981039346656037ull;
  for (const auto& [uri, open] : state.documents) {
    mix(open.touched);
    mix(static_cast<std::uint64_t>(open.version));
    mix(open.text.size());
  }
  mix(state.documents.size());
  held.texts = [&state] {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [uri, open] : state.documents) texts.emplace_back(open.path, open.text);
    return texts;
  };
  return held;
}

void complete_index(server_state& state) {
  // Without watchers the disk is looked at first, unless a look just
  // ended; on a huge tree only a part of it, which keeps the answer quick,
  // and the loop looks at the rest between messages.
  if (!state.watching_files)
    check_disk_now(state.disk_check, state.index, query_look_age, query_look_budget);
  scan_all_with_workers(state.workers, state.index, state.settings, open_texts(state), held_texts(state));
  if (!state.watching_files) stamp_new_files(state.disk_check, state.index);
}

json range_in_text(const std::string& text, const line_index& lines, std::uint32_t begin, std::uint32_t end,
                   position_encoding encoding) {
  text_position start = position_of(text, lines, begin, encoding);
  text_position stop = position_of(text, lines, end, encoding);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", stop.line}, {"character", stop.character}}}};
}

json locations_of_places(server_state& state, const std::vector<text_place>& places) {
  struct file_view {
    std::string text;
    line_index lines;
    std::string uri;
  };
  std::map<std::string, file_view> views;
  json locations = json::array();
  for (const text_place& place : places) {
    auto found = views.find(place.path);
    if (found == views.end()) {
      file_view view;
      view.text = current_text(state, place.path);
      view.lines = index_lines(view.text);
      view.uri = uri_of_path(state, place.path);
      found = views.emplace(place.path, std::move(view)).first;
    }
    const file_view& view = found->second;
    locations.push_back(
        {{"uri", view.uri}, {"range", range_in_text(view.text, view.lines, place.begin, place.end, state.encoding)}});
  }
  return locations;
}
