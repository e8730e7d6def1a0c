// The source is run as the index runs it (its workspace folder's run:
// zpp_commands.json, zpp_flags.txt or the client's settings) and then
// turned so that the header is its document (header_context.h), as an
// open source's run is. Its own run is kept only inside the header's
// analysis (analysed_document::context), so a closed source costs nothing
// once no header needs it. The choice is made again at each use, which
// is a walk over the index's integers, so that a source the index finds
// later, or one the editor opens, takes over.
#include "lsp/analysis/indexed_context.h"

#include <chrono>

#include "lsp/analysis/header_context.h"
#include "lsp/analysis/queue_watch.h"
#include "lsp/documents/file_uris.h"
#include "lsp/documents/workspace.h"
#include "lsp/index/index_queries.h"
#include "platform/path_spelling.h"

namespace {

bool is_open(const server_state& state, const std::string& path) {
  for (const auto& [uri, document] : state.documents)
    if (!document.out_of_step && normal_host_path(document.path) == path) return true;
  return false;
}

// The run of the indexed source at path, as a run alone of it; null when
// it cannot be read.
std::shared_ptr<analysed_document> analyse_indexed_source(server_state& state, const open_document& header,
                                                          const std::string& path) {
  std::optional<std::string> text = disk_text(path);
  const std::string folder = folder_holding(state.index, path);
  if (!text || folder.empty()) return nullptr;
  const run_setup setup = find_run_setup(path, folder, state.settings);
  analysis_request request;
  request.directory = setup.directory;
  request.include_dirs = setup.include_dirs;
  request.document_name = setup.document_name;
  request.document_text = *text;
  request.editor_text = [&state](const std::string& read) -> std::optional<std::string> {
    for (const auto& [uri, open] : state.documents)
      if (!open.out_of_step && open.path == read) return open.text;
    return std::nullopt;
  };
  auto analysed = std::make_shared<analysed_document>();
  analysed->run = setup;
  const auto started = std::chrono::steady_clock::now();
  {
    queue_watch watch(state, header.uri);
    request.stop = watch.stop_flag();
    analysed->analysis = analyse_document(request);
    if (analysed->analysis.stopped) throw analysis_interrupted(watch.end() == stop_reason::cancelled);
  }
  log_line(state, "analysis of " + path + " as the context of " + header.uri + " " + milliseconds_since(started) + " ms");
  document_analysis& analysis = analysed->analysis;
  if (analysis.files.empty()) analysis.files.push_back({setup.document_name, path, *text});
  analysis.files[0].path = path;
  for (const scanned_file& scanned : analysis.files) {
    analysed->lines.push_back(index_lines(scanned.text));
    analysed->uris.push_back(uri_of_file(state, scanned.path, header));
  }
  if (!setup.origin_file.empty()) analysed->disk_files.push_back(stamp_of(setup.origin_file));
  for (const scanned_file& scanned : analysis.files)
    if (!scanned.path.empty() && !held_by_editor(state, scanned.path)) analysed->disk_files.push_back(stamp_of(scanned.path));
  analysed->serial = new_analysis_serial();
  return analysed;
}

std::shared_ptr<analysed_document> in_context_of(server_state& state, const open_document& header,
                                                 std::shared_ptr<analysed_document> context) {
  std::optional<document_analysis> in_context = analysis_in_context(context->analysis, header.path);
  if (!in_context) return nullptr;
  auto analysed = std::make_shared<analysed_document>();
  analysed->analysis = std::move(*in_context);
  const std::string& source_path = context->analysis.files[0].path;
  for (const scanned_file& scanned : analysed->analysis.files) {
    analysed->lines.push_back(lines_of_file(scanned, *context));
    analysed->uris.push_back(scanned.path == source_path ? context->uris[0] : uri_of_file(state, scanned.path, header));
  }
  analysed->uris[0] = header.uri;
  analysed->serial = new_analysis_serial();
  analysed->run = context->run;
  analysed->context_name = context->analysis.files[0].name;
  analysed->context_indexed = true;
  analysed->context = std::move(context);
  return analysed;
}

// The indexed source the document's analysis took its context from, "" for none.
std::string context_used(const open_document& document) {
  const auto& analysed = document.analysed;
  if (!analysed || !analysed->context_indexed || !analysed->context) return {};
  return analysed->context->analysis.files[0].path;
}

std::vector<std::string> includers_of(const server_state& state, const open_document& document) {
  const std::string path = normal_host_path(document.path);
  if (state.index.known_sources.count(path)) return {};
  std::vector<std::string> includers;
  for (std::string& source : find_includers(state.index, path, folder_holding(state.index, path)))
    if (!is_open(state, source)) includers.push_back(std::move(source));
  return includers;
}

}  // namespace

std::string indexed_context_source(const server_state& state, const open_document& document) {
  std::vector<std::string> includers = includers_of(state, document);
  return includers.empty() ? std::string() : includers.front();
}

std::shared_ptr<analysed_document> analyse_in_indexed_context(server_state& state, open_document& document) {
  for (const std::string& source : includers_of(state, document)) {
    if (context_used(document) == source && !disk_changed(*document.analysed->context)) return document.analysed;
    std::shared_ptr<analysed_document> context = analyse_indexed_source(state, document, source);
    if (!context) continue;
    if (auto analysed = in_context_of(state, document, std::move(context))) return analysed;
  }
  return nullptr;
}

void mark_moved_index_contexts_due(server_state& state) {
  for (auto& [uri, document] : state.documents) {
    if (document.out_of_step || !document.analysed || document.diagnostics_due) continue;
    // A context from an open source follows that source's own changes.
    if (document.analysed->context && !document.analysed->context_indexed) continue;
    const std::string used = context_used(document);
    if (indexed_context_source(state, document) != used ||
        (!used.empty() && disk_changed(*document.analysed->context)))
      document.diagnostics_due = true;
  }
}
