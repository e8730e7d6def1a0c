// The runs a build makes, read from a zpp_commands.json: a list of
// {"directory", "arguments", "file"}, one per source, as a build writes
// it. "file" is the user's own source; where the build runs zpp on a copy,
// "directory" and "arguments" are those of the copy's run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lsp/documents/workspace.h"

struct build_command {
  std::string file;  // the user's source: absolute, normal spelling (normal_host_path)
  run_setup run;     // the run the build makes for it
};

// Returns the commands a zpp_commands.json text lists; file and a relative
// directory are taken from json_directory (where the list lies). An entry
// without a string directory and file, or without a list of string
// arguments, is skipped; a text that is no JSON list gives none.
std::vector<build_command> read_build_commands(const std::string& json_text, const std::string& json_directory);

// Returns the path of the zpp_commands.json that serves a document at
// document_path (absolute): the nearest one from the document's directory
// up to workspace_folder, in each directory itself or in its build/
// folder; nullopt when there is none.
std::optional<std::string> find_build_commands_file(const std::string& document_path,
                                                    const std::string& workspace_folder);

// Returns the run the build makes for the document at document_path, from
// the zpp_commands.json that serves it; nullopt when none lists it.
std::optional<run_setup> find_build_run(const std::string& document_path, const std::string& workspace_folder);
