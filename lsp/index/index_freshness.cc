// A check reads no file: it stats the files the index read and lists the
// folders (git's list or a walk, as the index's first look does). A file
// is stamped when the index first reads it, so a change made after that
// scan is found by the next round; a file read again by a later scan keeps
// its stamp, and a change the scan already saw costs one scan more.
//
// The run files are those find_run_setup may take for a source: in each
// folder from the source's up to its workspace folder, zpp_flags.txt,
// zpp_commands.json and build/zpp_commands.json. Which of them serves a
// source is not kept, so a change of one queues every source below it.
#include "lsp/index/index_freshness.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "lsp/index/workspace_files.h"
#include "platform/host_files.h"
#include "platform/path_spelling.h"

namespace {

// The run files that may serve the sources of the index's folders.
std::set<std::string> run_file_candidates(const workspace_index& index) {
  std::set<std::string> directories;
  for (const std::string& source : index.known_sources) {
    const std::string folder = folder_holding(index, source);
    for (std::string at = parent_host_path(source); !folder.empty() && host_path_is_within(at, folder);
         at = parent_host_path(at)) {
      if (!directories.insert(at).second) break;  // its parents were added with it
      if (at == folder || parent_host_path(at) == at) break;
    }
  }
  std::set<std::string> files;
  for (const std::string& directory : directories) {
    const std::string base = directory.back() == '/' ? directory : directory + "/";
    files.insert(base + "zpp_flags.txt");
    files.insert(base + "zpp_commands.json");
    files.insert(base + "build/zpp_commands.json");
  }
  return files;
}

// Lists the folders again for sources created and looks at the run files.
bool look_at_folders(index_disk_check& check, workspace_index& index) {
  bool changed = false;
  for (const std::string& folder : index.folders)
    for (const std::string& path : list_workspace_files(folder))
      if (is_source_path(path, index.source_patterns) && !index.known_sources.count(path) &&
          folder_holding(index, path) == folder) {
        note_file_changed(index, path);
        changed = true;
      }
  std::map<std::string, file_stamp> run_files;
  for (const std::string& path : run_file_candidates(index)) run_files.emplace(path, stamp_file(path));
  for (const auto& [path, stamp] : run_files) {
    auto before = check.run_files.find(path);
    // A candidate new to the list (a source in a new directory) is the
    // baseline; its sources are queued already, as new ones.
    if (before == check.run_files.end() || before->second == stamp) continue;
    note_run_file_changed(index, path);
    changed = true;
  }
  check.run_files = std::move(run_files);
  return changed;
}

}  // namespace

bool is_run_file(const std::string& path) {
  for (std::string_view name : {"/zpp_flags.txt", "/zpp_commands.json"})
    if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) return true;
  return false;
}

void note_run_file_changed(workspace_index& index, const std::string& path) {
  std::string directory = parent_host_path(normal_host_path(path));
  if (directory.size() >= 6 && directory.compare(directory.size() - 6, 6, "/build") == 0)
    directory = parent_host_path(directory);
  for (const std::string& source : std::vector<std::string>(index.known_sources.begin(), index.known_sources.end()))
    if (host_path_is_within(source, directory)) note_file_changed(index, source);
}

file_stamp stamp_file(const std::string& path) {
  host_path_status status;
  if (!host_look_at_path(path.c_str(), status)) return {};
  return {true, status.size, status.modified};
}

void stamp_new_files(index_disk_check& check, const workspace_index& index) {
  while (check.stamps.size() < index.paths.size()) check.stamps.push_back(stamp_file(index.paths[check.stamps.size()]));
}

void begin_disk_round(index_disk_check& check, const workspace_index& index) {
  if (check.round_under_way) return;
  stamp_new_files(check, index);
  if (check.run_files.empty())
    for (const std::string& path : run_file_candidates(index)) check.run_files.emplace(path, stamp_file(path));
  check.next = 0;
  check.round_under_way = true;
}

bool step_disk_round(index_disk_check& check, workspace_index& index, std::size_t limit) {
  if (!check.round_under_way) return false;
  const auto started = std::chrono::steady_clock::now();
  bool changed = false;
  const std::size_t end = std::min(check.stamps.size(), check.next + limit);
  for (; check.next < end; ++check.next) {
    file_stamp now = stamp_file(index.paths[check.next]);
    if (now == check.stamps[check.next]) continue;
    check.stamps[check.next] = now;
    note_file_changed(index, index.paths[check.next]);
    changed = true;
  }
  if (check.next < check.stamps.size()) {
    check.cost_so_far += std::chrono::steady_clock::now() - started;
    return changed;
  }
  check.round_under_way = false;
  changed = look_at_folders(check, index) || changed;
  check.round_ended = std::chrono::steady_clock::now();
  check.round_cost = std::exchange(check.cost_so_far, {}) + (check.round_ended - started);
  return changed;
}

bool check_disk_now(index_disk_check& check, workspace_index& index, std::chrono::steady_clock::duration max_age,
                    std::size_t budget) {
  if (!check.round_under_way && std::chrono::steady_clock::now() - check.round_ended < max_age) return false;
  begin_disk_round(check, index);
  const std::size_t left = check.stamps.size() - check.next;
  return step_disk_round(check, index, left > budget ? budget : left);
}
