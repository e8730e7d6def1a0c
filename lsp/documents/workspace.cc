// The search for zpp_flags.txt walks up the document's directories and
// stops at the workspace folder, so a flags file above the project is never
// taken. A zpp_commands.json that lists the document comes before any
// zpp_flags.txt: it is the build's own run. Paths come in their normal
// spelling (platform/path_spelling.h), so the walk and its comparisons are
// lexical and a Windows drive compares without case; the flags file is read
// through the platform, as the run reads its files.
#include "lsp/documents/workspace.h"

#include "lsp/documents/build_commands.h"

#include <sstream>

#include "platform/host_path.h"
#include "platform/memory_files.h"
#include "platform/path_spelling.h"

namespace {

constexpr const char* flags_file_name = "zpp_flags.txt";

std::optional<std::string> read_flags_file(const std::string& directory) {
  std::string bytes;
  const std::string path = directory + (directory.back() == '/' ? "" : "/") + flags_file_name;
  if (!read_host_file(path.c_str(), bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::vector<std::string> include_dirs_from_flags(const std::string& flags_text) {
  std::vector<std::string> lines;
  std::istringstream in(flags_text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    lines.push_back(first == std::string::npos ? "" : line.substr(first));
  }
  std::vector<std::string> dirs;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at] == "-I" && at + 1 < lines.size()) {
      dirs.push_back(lines[++at]);
    } else if (lines[at].size() > 2 && lines[at].compare(0, 2, "-I") == 0) {
      dirs.push_back(lines[at].substr(2));
    }
  }
  return dirs;
}

run_setup find_run_setup(const std::string& document_path, const std::string& workspace_folder,
                         const client_run_settings& settings) {
  const std::string document_directory = parent_host_path(document_path);
  run_setup setup;
  if (settings.directory) {
    const std::string& directory = *settings.directory;
    const std::string base = workspace_folder.empty() ? document_directory : workspace_folder;
    setup.directory = is_absolute_path(directory.c_str()) ? normal_host_path(directory)
                                                       : normal_host_path(base + "/" + directory);
    setup.include_dirs = settings.include_dirs;
    setup.origin = "settings";
  } else if (auto build_run = find_build_run(document_path, workspace_folder)) {
    return *build_run;
  } else {
    setup.directory = workspace_folder.empty() ? document_directory : workspace_folder;
    setup.origin = workspace_folder.empty() ? "document directory" : "workspace folder";
    if (workspace_folder.empty() || host_path_is_within(document_path, workspace_folder)) {
      for (std::string at = document_directory;; at = parent_host_path(at)) {
        if (auto flags = read_flags_file(at)) {
          setup.directory = at;
          setup.include_dirs = include_dirs_from_flags(*flags);
          setup.origin = flags_file_name;
          setup.origin_file = normal_host_path(at + (at.back() == '/' ? "" : "/") + flags_file_name);
          break;
        }
        if (workspace_folder.empty() || at == workspace_folder || parent_host_path(at) == at) break;
      }
    }
  }
  setup.document_name = relative_host_path(document_path, setup.directory);
  return setup;
}

std::optional<std::string> disk_text(const std::string& path) {
  std::string bytes;
  if (!read_host_file(path.c_str(), bytes)) return std::nullopt;
  return bytes;
}
