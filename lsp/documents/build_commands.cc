// A command's arguments are read as zpp reads its command line: the first
// is the program, every later one that starts with "-I" is an include
// directory (the rest of the argument) and every other one a source name.
// Of several source names, the command's own is the one that names its
// file from the directory, else the one with the file's name, else the
// last. The list is parsed once and kept, keyed by its path, as long as its
// size and time of change stay as they were, so that a build of thousands of
// sources is not parsed again for each document.
#include "lsp/documents/build_commands.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/path_spelling.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* commands_file_name = "zpp_commands.json";
constexpr const char* build_folder_name = "build";

// The normal spelling of path, in which the documents' paths come.
std::string generic(const fs::path& path) { return normal_host_path(path.string()); }

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto relative = inner.lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

bool is_list_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Returns the source name of arguments that the command runs for file.
std::string pick_document_name(const std::vector<std::string>& sources, const fs::path& directory,
                               const fs::path& file) {
  for (const std::string& source : sources)
    if (generic(directory / source) == generic(file)) return source;
  for (const std::string& source : sources)
    if (fs::path(source).filename() == file.filename()) return source;
  if (!sources.empty()) return sources.back();
  return file.lexically_relative(directory).generic_string();
}

std::optional<build_command> read_entry(const json& entry, const fs::path& base) {
  if (!entry.is_object()) return std::nullopt;
  auto directory = entry.find("directory");
  auto file = entry.find("file");
  auto arguments = entry.find("arguments");
  if (directory == entry.end() || !directory->is_string() || file == entry.end() || !file->is_string() ||
      arguments == entry.end() || !arguments->is_array())
    return std::nullopt;
  build_command command;
  fs::path run_directory = base / fs::path(directory->get<std::string>());
  fs::path file_path = run_directory / fs::path(file->get<std::string>());
  command.file = generic(file_path);
  command.run.directory = generic(run_directory);
  std::vector<std::string> sources;
  bool program = true;
  for (const json& argument : *arguments) {
    if (!argument.is_string()) return std::nullopt;
    std::string text = argument.get<std::string>();
    if (program) {
      program = false;
    } else if (text.compare(0, 2, "-I") == 0) {
      command.run.include_dirs.push_back(text.substr(2));
    } else {
      sources.push_back(text);
    }
  }
  command.run.document_name = pick_document_name(sources, run_directory, file_path);
  return command;
}

// A parsed list and what its file was when it was read.
struct kept_commands {
  std::uintmax_t size = 0;
  fs::file_time_type changed{};
  std::map<std::string, run_setup> runs;  // by build_command::file
};

const std::map<std::string, run_setup>* runs_of(const fs::path& commands_path) {
  static std::map<std::string, kept_commands> kept;
  std::error_code error;
  std::uintmax_t size = fs::file_size(commands_path, error);
  if (error) return nullptr;
  fs::file_time_type changed = fs::last_write_time(commands_path, error);
  if (error) return nullptr;
  std::string key = generic(commands_path);
  auto found = kept.find(key);
  if (found != kept.end() && found->second.size == size && found->second.changed == changed)
    return &found->second.runs;
  std::ifstream in(commands_path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  kept_commands fresh{size, changed, {}};
  for (build_command& command : read_build_commands(text.str(), generic(commands_path.parent_path())))
    fresh.runs.emplace(command.file, std::move(command.run));
  return &(kept[key] = std::move(fresh)).runs;
}

}  // namespace

std::vector<build_command> read_build_commands(const std::string& json_text, const std::string& json_directory) {
  std::vector<build_command> commands;
  json list = json::parse(json_text, nullptr, false);
  if (!list.is_array()) return commands;
  for (const json& entry : list)
    if (auto command = read_entry(entry, fs::path(json_directory))) commands.push_back(std::move(*command));
  return commands;
}

std::optional<std::string> find_build_commands_file(const std::string& document_path,
                                                    const std::string& workspace_folder) {
  fs::path document = fs::path(document_path).lexically_normal();
  fs::path workspace = workspace_folder.empty() ? fs::path() : fs::path(workspace_folder).lexically_normal();
  if (workspace.empty() || !is_within(document, workspace)) return std::nullopt;
  for (fs::path at = document.parent_path();; at = at.parent_path()) {
    for (const fs::path& candidate : {at / commands_file_name, at / build_folder_name / commands_file_name})
      if (is_list_file(candidate)) return generic(candidate);
    if (generic(at) == generic(workspace) || at == at.parent_path()) return std::nullopt;
  }
}

std::optional<run_setup> find_build_run(const std::string& document_path, const std::string& workspace_folder) {
  auto commands_path = find_build_commands_file(document_path, workspace_folder);
  if (!commands_path) return std::nullopt;
  const std::map<std::string, run_setup>* runs = runs_of(fs::path(*commands_path));
  if (!runs) return std::nullopt;
  auto found = runs->find(generic(fs::path(document_path)));
  if (found == runs->end()) return std::nullopt;
  return found->second;
}
