// The server keeps each open document's text as the editor holds it. A
// change with a range replaces the bytes between the range's two positions,
// read in the negotiated encoding against the text as it stands before that
// change; one without a range replaces the whole text. A change to any open
// document also makes stale every other document whose scan read it, since
// an included file that is open is read from the editor's text.
#include "lsp/documents/document_sync.h"

#include "lsp/analysis/analysed_document.h"

using nlohmann::json;

namespace {

text_position position_from(const json& position) {
  return {position.at("line").get<std::uint32_t>(), position.at("character").get<std::uint32_t>()};
}

void mark_changed(server_state& state, open_document& document) {
  document.analysed.reset();
  document.diagnostics_due = true;
  mark_readers_stale(state, document.path);
}

}  // namespace

open_document* find_document(server_state& state, const json& params) {
  auto found = state.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == state.documents.end() ? nullptr : &found->second;
}

void open_document_from(server_state& state, const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  auto path = path_from_uri(uri);
  if (!path) return;  // only files on disk are scanned
  open_document& document = state.documents[uri];
  document.uri = uri;
  document.path = *path;
  document.text = item.at("text").get<std::string>();
  document.version = item.value("version", std::int64_t{0});
  mark_changed(state, document);
}

void change_document(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document) return;
  for (const json& change : params.at("contentChanges")) {
    if (!change.contains("range")) {
      document->text = change.at("text").get<std::string>();
      continue;
    }
    line_index lines = index_lines(document->text);
    std::uint32_t begin = offset_of(document->text, lines, position_from(change["range"].at("start")), state.encoding);
    std::uint32_t end = offset_of(document->text, lines, position_from(change["range"].at("end")), state.encoding);
    if (end < begin) std::swap(begin, end);
    document->text.replace(begin, end - begin, change.at("text").get<std::string>());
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
  state.send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void mark_readers_stale(server_state& state, const std::string& path) {
  for (auto& [uri, document] : state.documents) {
    if (!document.analysed || document.path == path) continue;
    if (analysis_read(*document.analysed, path)) {
      document.analysed.reset();
      document.diagnostics_due = true;
    }
  }
}
