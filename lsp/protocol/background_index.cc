// The index is scanned by worker processes (index_workers.h) while no
// message waits: the loop starts them, then waits a few milliseconds at a
// time for their answers and merges them, so a message waits at most that
// long. Where no worker can be started, the loop scans a source at a time
// on the server's thread, so a request waits for at most one source's
// scan. The progress bar is created once the client
// says it shows such bars; its percentage moves in whole steps, so a large
// tree does not flood the client with reports.
//
// A client that watches no files for the server leaves the server to look
// at the disk itself: a round of stats over the index's files begins
// disk_round_interval after the last one ended, once nothing is left to
// scan, and runs stats_per_step files at a time between messages, so that
// a huge tree delays a message by one step only; the folders are listed
// again at its end. A round that took long (a listing of a huge tree) puts
// the next one off by cost_share times its cost, so that the looks take
// no more than about a twentieth of the time.
#include "lsp/protocol/background_index.h"

#include <algorithm>

#include "lsp/analysis/indexed_context.h"
#include "lsp/documents/document_sync.h"
#include "lsp/documents/file_changes.h"
#include "lsp/documents/file_uris.h"
#include "lsp/features/workspace_places.h"
#include "platform/path_spelling.h"

using nlohmann::json;

namespace {

constexpr const char* progress_token = "zpp-index";
// How long the loop waits for the workers' answers before it looks for
// messages again: the longest a message waits while they scan.
constexpr int worker_wait_ms = 2;

constexpr auto disk_round_interval = std::chrono::seconds(3);
constexpr std::size_t stats_per_step = 2000;
constexpr int cost_share = 20;

bool looks_at_disk(const server_state& state) {
  return state.initialized && !state.shutdown_requested && !state.watching_files;
}

std::string normal_path(const std::string& path) { return normal_host_path(path); }

void send_progress(server_state& state, json value) {
  state.send({{"jsonrpc", "2.0"}, {"method", "$/progress"}, {"params", {{"token", progress_token}, {"value", value}}}});
}

void begin_progress(server_state& state) {
  if (!state.progress_supported || state.index_progress_shown || progress_of(state.index).pending == 0) return;
  state.send({{"jsonrpc", "2.0"},
              {"id", std::string(progress_token) + "-create"},
              {"method", "window/workDoneProgress/create"},
              {"params", {{"token", progress_token}}}});
  state.index_progress_shown = true;
  state.progress_step = 0;
  send_progress(state, {{"kind", "begin"}, {"title", "Indexing"}, {"cancellable", false}, {"percentage", 0}});
}

std::optional<std::string> path_of_uri_param(const json& uri) {
  if (!uri.is_string()) return std::nullopt;
  uri_path named = path_from_uri(uri.get<std::string>());
  if (named.path.empty()) return std::nullopt;
  return named.path;
}

void note_document(server_state& state, const json& params) {
  if (auto path = path_of_uri_param(params.at("textDocument").at("uri")))
    note_file_changed(state.index, normal_path(*path));
}

}  // namespace

void read_index_settings(server_state& state, const json& params) {
  state.workspace_folders.clear();
  if (!state.workspace_folder.empty()) state.workspace_folders.push_back(state.workspace_folder);
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array())
    for (const json& folder : params["workspaceFolders"]) {
      if (!folder.is_object()) continue;
      auto path = path_of_uri_param(folder.value("uri", json()));
      if (!path) continue;
      std::string normal = normal_path(*path);
      if (std::find(state.workspace_folders.begin(), state.workspace_folders.end(), normal) ==
          state.workspace_folders.end())
        state.workspace_folders.push_back(normal);
    }
  const json* options = params.contains("initializationOptions") ? &params["initializationOptions"] : nullptr;
  if (options && options->is_object() && options->contains("sources") && (*options)["sources"].is_array()) {
    for (const json& pattern : (*options)["sources"])
      if (pattern.is_string()) state.index.source_patterns.push_back(pattern.get<std::string>());
  }
  const json* capabilities = params.contains("capabilities") ? &params["capabilities"] : nullptr;
  state.progress_supported = capabilities && capabilities->is_object() && capabilities->contains("window") &&
                             (*capabilities)["window"].is_object() &&
                             (*capabilities)["window"].value("workDoneProgress", false) == true;
}

void start_workspace_index(server_state& state, json&) {
  set_index_folders(state.index, state.workspace_folders);
  begin_progress(state);
}

void change_workspace_folders(server_state& state, json& params) {
  const json& event = params.at("event");
  auto folders = state.workspace_folders;
  for (const json& removed : event.value("removed", json::array()))
    if (auto path = path_of_uri_param(removed.value("uri", json())))
      folders.erase(std::remove(folders.begin(), folders.end(), normal_path(*path)), folders.end());
  for (const json& added : event.value("added", json::array()))
    if (auto path = path_of_uri_param(added.value("uri", json())))
      if (std::find(folders.begin(), folders.end(), normal_path(*path)) == folders.end())
        folders.push_back(normal_path(*path));
  state.workspace_folders = folders;
  set_index_folders(state.index, folders);
  begin_progress(state);
}

void note_watched_files(server_state& state, json& params) {
  watched_files_changed(state, params);
  for (const json& change : params.at("changes"))
    if (auto path = path_of_uri_param(change.value("uri", json()))) {
      note_file_changed(state.index, normal_path(*path));
      if (is_run_file(normal_path(*path))) note_run_file_changed(state.index, *path);
    }
  begin_progress(state);
}

void open_and_index(server_state& state, json& params) {
  open_document_from(state, params);
  note_document(state, params);
}

void change_and_index(server_state& state, json& params) {
  change_document(state, params);
  if (auto path = path_of_uri_param(params.at("textDocument").at("uri")))
    note_file_edited(state.index, normal_path(*path));
}

void close_and_index(server_state& state, json& params) {
  close_document(state, params);
  note_document(state, params);
}

void save_and_index(server_state& state, json& params) {
  document_saved(state, params);
  note_document(state, params);
  // A run file is read from disk, so its save may change the runs below it.
  if (auto path = path_of_uri_param(params.at("textDocument").at("uri")))
    if (is_run_file(normal_path(*path))) note_run_file_changed(state.index, *path);
}

namespace {

// Starts workers on what is queued and merges what they answered, waiting
// a moment for them; false when none runs (none could be started).
bool run_index_workers(server_state& state) {
  if (state.workers.program.empty()) return false;
  start_index_workers(state.workers, state.index, state.settings, held_texts(state));
  if (state.workers.running.empty()) return false;
  merge_index_workers(state.workers, state.index, worker_wait_ms);
  return true;
}

}  // namespace

bool run_background_work(server_state& state) {
  take_edits(state.index, edit_pause);
  if (!run_index_workers(state) && !scan_next_source(state.index, state.settings, open_texts(state))) {
    if (state.index_progress_shown) {
      send_progress(state, {{"kind", "end"}, {"message", std::to_string(state.index.sources.size()) + " sources"}});
      state.index_progress_shown = false;
    }
    return false;
  }
  if (!state.watching_files) stamp_new_files(state.disk_check, state.index);
  // The source scanned may now be the one that gives an open header its context.
  mark_moved_index_contexts_due(state);
  if (state.index_progress_shown) {
    index_progress progress = progress_of(state.index);
    int percentage = progress.sources == 0
                         ? 100
                         : static_cast<int>(100 * (progress.sources - progress.pending) / progress.sources);
    if (percentage > state.progress_step) {
      state.progress_step = percentage;
      send_progress(state, {{"kind", "report"},
                            {"percentage", percentage},
                            {"message", std::to_string(progress.sources - progress.pending) + "/" +
                                            std::to_string(progress.sources)}});
    }
  }
  return true;
}

bool run_disk_check(server_state& state) {
  if (!looks_at_disk(state) || std::chrono::steady_clock::now() < next_disk_check(state)) return false;
  begin_disk_round(state.disk_check, state.index);
  if (step_disk_round(state.disk_check, state.index, stats_per_step)) begin_progress(state);
  if (!state.disk_check.round_under_way) {
    mark_disk_changes_stale(state);
    mark_moved_index_contexts_due(state);
    publish_due_diagnostics(state);
  }
  return true;
}

std::chrono::steady_clock::time_point next_disk_check(const server_state& state) {
  if (!looks_at_disk(state)) return std::chrono::steady_clock::time_point::max();
  if (state.disk_check.round_under_way) return std::chrono::steady_clock::time_point::min();
  const auto wait = std::max<std::chrono::steady_clock::duration>(disk_round_interval,
                                                                   cost_share * state.disk_check.round_cost);
  return state.disk_check.round_ended + wait;
}
