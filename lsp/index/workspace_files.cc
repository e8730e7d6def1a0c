// git is asked with -z, so a name with a blank, a quote or a newline comes
// back as it is; its names are relative to the folder it ran in and lie
// below it. A folder outside any work tree makes git fail, and the folder
// is walked instead: a dot folder (.git, .cache) or a build*/ folder holds
// no sources of the user's, only copies and tools' files.
#include "lsp/index/workspace_files.h"

#include <filesystem>
#include <system_error>

#include "platform/path_spelling.h"
#include "platform/program_output.h"
#include "support/wildcard.h"

namespace fs = std::filesystem;

namespace {

std::string generic(const fs::path& path) { return normal_host_path(path.generic_string()); }

bool is_skipped_folder(const fs::path& folder) {
  std::string name = folder.filename().string();
  return (!name.empty() && name[0] == '.') || name.compare(0, 5, "build") == 0;
}

bool list_git_files(const std::string& folder, std::vector<std::string>& files) {
  std::string output;
  int status = dos_run_for_output(
      {"git", "-C", folder, "ls-files", "-z", "--cached", "--others", "--exclude-standard"}, output);
  if (status != 0) return false;
  std::error_code error;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\0', at);
    if (end == std::string::npos) end = output.size();
    fs::path path = fs::path(folder) / output.substr(at, end - at);
    // A file deleted from the tree but still in git's index is not there.
    if (fs::is_regular_file(path, error)) files.push_back(generic(path));
    at = end + 1;
  }
  return true;
}

void walk_folder(const std::string& folder, std::vector<std::string>& files) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    if (entry.is_directory(error)) {
      if (is_skipped_folder(entry.path())) walk.disable_recursion_pending();
    } else if (entry.is_regular_file(error)) {
      files.push_back(generic(entry.path()));
    }
  }
}

}  // namespace

std::vector<std::string> list_workspace_files(const std::string& folder) {
  std::vector<std::string> files;
  if (!list_git_files(folder, files)) {
    files.clear();
    walk_folder(folder, files);
  }
  return files;
}

bool is_source_path(const std::string& path, const std::vector<std::string>& patterns) {
  std::string name = fs::path(path).filename().string();
  if (name.empty() || name.back() == 'p') return false;
  for (const std::string& pattern : patterns)
    if (pattern_match(name.c_str(), pattern.c_str()) == 1) return true;
  return false;
}

std::vector<std::string> default_source_patterns() { return {"*.c"}; }
