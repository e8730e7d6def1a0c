// The server keeps each open document's text as the editor holds it. A
// change with a range replaces the bytes between the range's two positions,
// read in the negotiated encoding against the text as it stands before that
// change; one without a range replaces the whole text. A change to any open
// document also makes stale every other document whose scan read it, since
// an included file that is open is read from the editor's text.
#include "lsp/documents/document_sync.h"

#include "lsp/analysis/analysed_document.h"
#include "lsp/documents/file_uris.h"

using nlohmann::json;

namespace {

constexpr int message_type_error = 1;
constexpr int message_type_warning = 2;
constexpr std::size_t growth_room = 64 * 1024;  // bytes of room a text gets when it grows past its own

std::uint32_t coordinate_from(const json& position, const char* name) {
  const json& value = position.at(name);
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
      value.get<std::int64_t>() > std::int64_t{position_coordinate_limit})
    throw invalid_params(std::string("position ") + name + " " + value.dump() + " is not an integer from 0 to 2^31 - 1");
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

void publish_no_diagnostics(server_state& state, const std::string& uri) {
  state.send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

// Every other document's context may change with this one (it may now
// include them, or no longer), so each is looked at again when diagnostics
// are next due; those whose analysis stays the same are not published again.
void mark_others_due(server_state& state, const open_document& document) {
  for (auto& [uri, other] : state.documents)
    if (&other != &document) other.diagnostics_due = true;
}

void mark_changed(server_state& state, open_document& document) {
  document.analysed.reset();
  if (document.alone) document.edited_from = std::move(document.alone);
  document.alone.reset();
  document.diagnostics_due = true;
  document.touched = ++state.touches;
  mark_readers_stale(state, document.path);
  mark_others_due(state, document);
}

}  // namespace

text_position position_from(const json& position) {
  if (!position.is_object()) throw invalid_params("a position is not an object");
  return {coordinate_from(position, "line"), coordinate_from(position, "character")};
}

void drop_document(server_state& state, open_document& document, const std::string& reason) {
  document.out_of_step = true;
  document.text.clear();
  document.lines = index_lines(document.text);
  document.analysed.reset();
  document.alone.reset();
  document.edited_from.reset();
  document.diagnostics_due = false;
  mark_readers_stale(state, document.path);
  report_error(state, "a change of " + document.uri + " could not be applied (" + reason +
                          "); the document is dropped until it is opened again");
  state.send({{"jsonrpc", "2.0"},
              {"method", "window/showMessage"},
              {"params", {{"type", message_type_warning},
                          {"message", "zpp-lsp: the text of " + document.uri +
                                          " is out of step with the editor; close and reopen it to use zpp-lsp there"}}}});
  publish_no_diagnostics(state, document.uri);
}

open_document* find_document(server_state& state, const json& params) {
  auto found = state.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == state.documents.end() ? nullptr : &found->second;
}

void open_document_from(server_state& state, json& params) {
  json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  uri_path named = path_from_uri(uri);
  if (!named.refusal.empty()) {
    log_line(state, named.refusal);
    state.send({{"jsonrpc", "2.0"},
                {"method", "window/showMessage"},
                {"params", {{"type", message_type_error}, {"message", "zpp-lsp: " + named.refusal}}}});
    return;
  }
  if (named.path.empty()) return;  // only files on disk are scanned
  open_document& document = state.documents[uri];
  document.uri = uri;
  document.path = named.path;
  // Moved, not copied: the text may be megabytes, and the message is done with.
  document.text = std::move(item.at("text").get_ref<std::string&>());
  document.same_as_base.reset();
  document.lines = index_lines(document.text);
  document.version = item.value("version", std::int64_t{0});
  document.out_of_step = false;
  mark_changed(state, document);
}

void change_document(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document || document->out_of_step) return;
  // The changes apply to the text in place, and to its line index, which
  // each change's positions are read against: one that cannot be applied
  // drops the document, text and all.
  std::string& text = document->text;
  line_index& lines = document->lines;
  // The analysis of the text as it stands becomes the one the next goes
  // on from (mark_changed), and the changes tell how much of its text stays.
  if (document->alone) document->same_as_base = text_ends{text.size(), text.size()};
  std::optional<text_ends>& same = document->same_as_base;
  try {
    for (const json& change : params.at("contentChanges")) {
      if (!change.contains("range")) {
        text = change.at("text").get<std::string>();
        lines = index_lines(text);
        same.reset();
        continue;
      }
      std::uint32_t begin = offset_of(text, lines, position_from(change["range"].at("start")), state.encoding);
      std::uint32_t end = offset_of(text, lines, position_from(change["range"].at("end")), state.encoding);
      if (end < begin) std::swap(begin, end);
      if (same) same = text_ends{std::min<std::size_t>(same->before, begin), std::min<std::size_t>(same->after, text.size() - end)};
      const std::string& inserted = change.at("text").get_ref<const std::string&>();
      // A text that grows past its room is made again with a little more
      // room, not twice its size (10 MB held for a document of 5 MB after
      // its first typed character), which the string's own growth, and its
      // reserve, would give.
      const std::size_t size = text.size() - (end - begin) + inserted.size();
      if (size > text.capacity()) {
        std::string grown;
        grown.reserve(size + growth_room);
        grown.append(text, 0, begin).append(inserted).append(text, end, std::string::npos);
        text = std::move(grown);
      } else {
        text.replace(begin, end - begin, inserted);
      }
      splice_lines(lines, text, begin, end - begin, static_cast<std::uint32_t>(inserted.size()));
    }
  } catch (const std::exception& fault) {
    drop_document(state, *document, fault.what());
    return;
  }
  document->version = params.at("textDocument").value("version", document->version);
  mark_changed(state, *document);
}

void close_document(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document) return;
  std::string uri = document->uri;
  std::string path = document->path;
  state.documents.erase(uri);
  mark_readers_stale(state, path);
  for (auto& [other_uri, other] : state.documents) other.diagnostics_due = true;
  publish_no_diagnostics(state, uri);
}

void mark_readers_stale(server_state& state, const std::string& path) {
  for (auto& [uri, document] : state.documents) {
    if (document.path == path) continue;
    if (document.edited_from && analysis_read(*document.edited_from, path)) document.edited_from.reset();
    if (document.alone && analysis_read(*document.alone, path)) {
      document.alone.reset();
      document.diagnostics_due = true;
    }
    if (document.analysed && analysis_read(*document.analysed, path)) {
      document.analysed.reset();
      document.diagnostics_due = true;
    }
  }
}
