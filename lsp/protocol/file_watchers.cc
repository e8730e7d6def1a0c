// Each registration adds the new patterns under an id of its own, so those
// registered before stay. The client's answer is not waited for: the server
// ignores answers, and a client that refuses only leaves the server to
// learn of changes from saves.
#include "lsp/protocol/file_watchers.h"

#include <filesystem>
#include <vector>

#include "lsp/analysis/analysed_document.h"

using nlohmann::json;

void register_watchers(server_state& state) {
  if (!state.watching_files || state.documents.empty()) return;
  std::vector<std::string> patterns;
  auto add = [&](const std::string& pattern) {
    if (state.watched.insert(pattern).second) patterns.push_back(pattern);
  };
  add("**/zpp_flags.txt");
  add("**/zpp_commands.json");
  for (const auto& [uri, document] : state.documents)
    if (document.alone)
      for (const disk_stamp& file : document.alone->disk_files)
        add(std::filesystem::path(file.path).lexically_normal().generic_string());
  if (patterns.empty()) return;
  json watchers = json::array();
  for (const std::string& pattern : patterns) watchers.push_back({{"globPattern", pattern}});
  const std::string id = "zpp-watch-" + std::to_string(++state.watch_registrations);
  state.send({{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "client/registerCapability"},
              {"params",
               {{"registrations",
                 {{{"id", id},
                   {"method", "workspace/didChangeWatchedFiles"},
                   {"registerOptions", {{"watchers", watchers}}}}}}}}});
}
