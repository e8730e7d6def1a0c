// Where a document's run starts: the directory zpp would run in, its -I
// directories and the document's name on its command line, found from the
// build's zpp_commands.json, a zpp_flags.txt file, or given by the client.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The run settings the client gave in initializationOptions.
struct client_run_settings {
  std::optional<std::string> directory;  // absolute, or relative to the workspace folder (the document's directory without one)
  std::vector<std::string> include_dirs;
};

struct run_setup {
  std::string directory;                  // absolute, normal spelling: the run's "."
  std::vector<std::string> include_dirs;  // as written
  std::string document_name;              // relative to directory, as zpp's command line names it
  // Where the run came from: "settings" (the client's), "zpp_commands.json"
  // or "zpp_flags.txt" (origin_file names it, absolute), "workspace folder"
  // or "document directory".
  std::string origin;
  std::string origin_file;
};

// Returns the -I directories that the lines of a zpp_flags.txt give
// ("-Iinc", or "-I" and the directory on the next line); other lines are
// ignored.
std::vector<std::string> include_dirs_from_flags(const std::string& flags_text);

// Returns the run for the document at document_path (absolute, normal
// spelling) in workspace_folder (the same, or "" for none): the client's
// settings when it gave a directory, else the run of a zpp_commands.json that
// lists it (build_commands.h), else the nearest zpp_flags.txt from the
// document's directory up to workspace_folder, else workspace_folder (or the
// document's directory without one) with no -I.
run_setup find_run_setup(const std::string& document_path, const std::string& workspace_folder,
                         const client_run_settings& settings);

// Returns the disk's text of the regular file at path (absolute), nullopt
// when there is none: a device or a FIFO counts as none, as its read might
// wait for ever.
std::optional<std::string> disk_text(const std::string& path);
