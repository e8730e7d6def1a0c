// A file that changed on disk makes stale the runs alone that read it; the
// analyses in a source's context follow their source's run (see
// analysed_document.cc). Since a header's context may come through such a
// run, every document is then due for a look at its diagnostics, which are
// published again only where the analysis changed.
#include "lsp/documents/file_changes.h"

#include "lsp/analysis/analysed_document.h"
#include "lsp/documents/document_sync.h"
#include "lsp/documents/file_uris.h"

using nlohmann::json;

namespace {

constexpr int file_created = 1;

void mark_all_due(server_state& state) {
  for (auto& [uri, document] : state.documents) document.diagnostics_due = true;
}

void mark_all_stale(server_state& state) {
  for (auto& [uri, document] : state.documents) {
    document.alone.reset();
    document.analysed.reset();
    document.edited_from.reset();
  }
  mark_all_due(state);
}

}  // namespace

void document_saved(server_state& state, const json& params) {
  (void)params.at("textDocument").at("uri");
  mark_disk_changes_stale(state);
}

void watched_files_changed(server_state& state, const json& params) {
  bool any = false;
  for (const json& change : params.at("changes")) {
    if (change.value("type", 0) == file_created) {
      mark_all_stale(state);
      return;
    }
    const uri_path named = path_from_uri(change.at("uri").get<std::string>());
    if (!named.path.empty()) {
      mark_readers_stale(state, named.path);
      any = true;
    }
  }
  if (any) mark_all_due(state);
}

void mark_disk_changes_stale(server_state& state) {
  bool any = false;
  for (auto& [uri, document] : state.documents) {
    if (document.edited_from && disk_changed(*document.edited_from)) document.edited_from.reset();
    if (!document.alone || !disk_changed(*document.alone)) continue;
    document.alone.reset();
    document.analysed.reset();
    any = true;
  }
  if (any) mark_all_due(state);
}
