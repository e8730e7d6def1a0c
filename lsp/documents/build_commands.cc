// A command's arguments are read as zpp reads its command line: the first
// is the program, every later one that starts with "-I" is an include
// directory (the rest of the argument) and every other one a source name.
// Of several source names, the command's own is the one that names its
// file from the directory, else the one with the file's name, else the
// last. The list is parsed once and kept, keyed by its path, as long as its
// size and time of change stay as they were, so that a build of thousands of
// sources is not parsed again for each document. Paths are in their normal
// spelling (platform/path_spelling.h), the documents' own, and the list is
// looked at and read through the platform, so that it is found in a folder
// named past ASCII and under a Windows drive of either case.
#include "lsp/documents/build_commands.h"

#include <map>

#include <nlohmann/json.hpp>

#include "platform/host_files.h"
#include "platform/host_path.h"
#include "platform/memory_files.h"
#include "platform/path_spelling.h"

using nlohmann::json;

namespace {

constexpr const char* commands_file_name = "zpp_commands.json";
constexpr const char* build_folder_name = "build";

// The normal spelling of name taken from directory, as a run there opens it.
std::string path_from(const std::string& directory, const std::string& name) {
  return normal_host_path(is_absolute_path(name.c_str()) ? name : directory + "/" + name);
}

// The last component of a path ("a.c" of "x/a.c").
std::string file_name_of(const std::string& path) {
  const std::string normal = normal_host_path(path);
  return normal.substr(normal.rfind('/') + 1);
}

bool look_at(const std::string& path, host_path_status& status) { return host_look_at_path(path.c_str(), status); }

bool is_list_file(const std::string& path) {
  host_path_status status;
  return look_at(path, status) && status.regular;
}

// Returns the source name of arguments that the command runs for file.
std::string pick_document_name(const std::vector<std::string>& sources, const std::string& directory,
                               const std::string& file) {
  for (const std::string& source : sources)
    if (path_from(directory, source) == file) return source;
  for (const std::string& source : sources)
    if (file_name_of(source) == file_name_of(file)) return source;
  if (!sources.empty()) return sources.back();
  return relative_host_path(file, directory);
}

std::optional<build_command> read_entry(const json& entry, const std::string& base) {
  if (!entry.is_object()) return std::nullopt;
  auto directory = entry.find("directory");
  auto file = entry.find("file");
  auto arguments = entry.find("arguments");
  if (directory == entry.end() || !directory->is_string() || file == entry.end() || !file->is_string() ||
      arguments == entry.end() || !arguments->is_array())
    return std::nullopt;
  build_command command;
  command.run.directory = path_from(base, directory->get<std::string>());
  command.file = path_from(command.run.directory, file->get<std::string>());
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
  command.run.document_name = pick_document_name(sources, command.run.directory, command.file);
  return command;
}

// A parsed list and what its file was when it was read.
struct kept_commands {
  host_path_status status;
  std::map<std::string, run_setup> runs;  // by build_command::file
};

const std::map<std::string, run_setup>* runs_of(const std::string& commands_path) {
  static std::map<std::string, kept_commands> kept;
  host_path_status status;
  if (!look_at(commands_path, status) || !status.regular) return nullptr;
  auto found = kept.find(commands_path);
  if (found != kept.end() && found->second.status.size == status.size &&
      found->second.status.modified == status.modified)
    return &found->second.runs;
  std::string text;
  if (!read_host_file(commands_path.c_str(), text)) return nullptr;
  kept_commands fresh{status, {}};
  for (build_command& command : read_build_commands(text, parent_host_path(commands_path)))
    fresh.runs.emplace(command.file, std::move(command.run));
  return &(kept[commands_path] = std::move(fresh)).runs;
}

}  // namespace

std::vector<build_command> read_build_commands(const std::string& json_text, const std::string& json_directory) {
  std::vector<build_command> commands;
  json list = json::parse(json_text, nullptr, false);
  if (!list.is_array()) return commands;
  for (const json& entry : list)
    if (auto command = read_entry(entry, json_directory)) commands.push_back(std::move(*command));
  return commands;
}

std::optional<std::string> find_build_commands_file(const std::string& document_path,
                                                    const std::string& workspace_folder) {
  const std::string document = normal_host_path(document_path);
  const std::string workspace = normal_host_path(workspace_folder);
  if (workspace_folder.empty() || !host_path_is_within(document, workspace)) return std::nullopt;
  for (std::string at = parent_host_path(document);; at = parent_host_path(at)) {
    const std::string folder = at.back() == '/' ? at : at + "/";
    for (const std::string& candidate :
         {folder + commands_file_name, folder + build_folder_name + "/" + commands_file_name})
      if (is_list_file(candidate)) return candidate;
    if (at == workspace || parent_host_path(at) == at) return std::nullopt;
  }
}

std::optional<run_setup> find_build_run(const std::string& document_path, const std::string& workspace_folder) {
  auto commands_path = find_build_commands_file(document_path, workspace_folder);
  if (!commands_path) return std::nullopt;
  const std::map<std::string, run_setup>* runs = runs_of(*commands_path);
  if (!runs) return std::nullopt;
  auto found = runs->find(normal_host_path(document_path));
  if (found == runs->end()) return std::nullopt;
  run_setup run = found->second;
  run.origin = commands_file_name;
  run.origin_file = *commands_path;
  return run;
}
