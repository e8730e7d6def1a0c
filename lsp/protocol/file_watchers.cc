// Each registration adds the new patterns under an id of its own, so those
// registered before stay. The client's answer is not waited for; a client
// that refuses leaves the server to look at the disk itself from then on.
#include "lsp/protocol/file_watchers.h"

#include <filesystem>
#include <vector>

#include "lsp/analysis/analysed_document.h"
#include "lsp/index/workspace_files.h"

using nlohmann::json;

namespace {

constexpr const char* registration_prefix = "zpp-watch-";

}  // namespace

void register_watchers(server_state& state) {
  if (!state.watching_files || (state.documents.empty() && state.index.paths.empty())) return;
  std::vector<std::string> patterns;
  auto add = [&](const std::string& pattern) {
    if (state.watched.insert(pattern).second) patterns.push_back(pattern);
  };
  add("**/zpp_flags.txt");
  add("**/zpp_commands.json");
  // The index's sources by their patterns, which also finds those created;
  // the other files its scans read (headers) one by one.
  for (const std::string& source_pattern : state.index.source_patterns) add("**/" + source_pattern);
  for (std::size_t at = state.index_paths_watched; at < state.index.paths.size(); ++at)
    if (!is_source_path(state.index.paths[at], state.index.source_patterns)) add(state.index.paths[at]);
  state.index_paths_watched = state.index.paths.size();
  for (const auto& [uri, document] : state.documents)
    if (document.alone)
      for (const disk_stamp& file : document.alone->disk_files)
        add(std::filesystem::path(file.path).lexically_normal().generic_string());
  if (patterns.empty()) return;
  json watchers = json::array();
  for (const std::string& pattern : patterns) watchers.push_back({{"globPattern", pattern}});
  const std::string id = registration_prefix + std::to_string(++state.watch_registrations);
  state.send({{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "client/registerCapability"},
              {"params",
               {{"registrations",
                 {{{"id", id},
                   {"method", "workspace/didChangeWatchedFiles"},
                   {"registerOptions", {{"watchers", watchers}}}}}}}}});
}

void note_client_answer(server_state& state, const json& answer) {
  const json& id = answer["id"];
  if (!state.watching_files || !answer.contains("error") || !id.is_string() ||
      id.get<std::string>().rfind(registration_prefix, 0) != 0)
    return;
  state.watching_files = false;
  log_line(state, "the client refused the watchers (" + id.get<std::string>() + "): the server looks at the disk itself");
}
