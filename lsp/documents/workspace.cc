// URIs are decoded and encoded by hand, as only the file: scheme is read:
// percent escapes become bytes, and a Windows drive ("/C:/x") loses the
// slash in front of it. The search for zpp_flags.txt walks up the
// document's directories and stops at the workspace folder, so a flags
// file above the project is never taken. A zpp_commands.json that lists
// the document comes before any zpp_flags.txt: it is the build's own run.
#include "lsp/documents/workspace.h"

#include "lsp/documents/build_commands.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* flags_file_name = "zpp_flags.txt";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_drive_path(const std::string& text, std::size_t at) {
  return text.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(text[at])) && text[at + 1] == ':';
}

std::string generic(const fs::path& path) { return path.lexically_normal().generic_string(); }

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto relative = inner.lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> path_from_uri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string path;
  for (std::size_t at = scheme.size(); at < uri.size(); ++at) {
    if (uri[at] == '%' && at + 2 < uri.size() && hex_value(uri[at + 1]) >= 0 && hex_value(uri[at + 2]) >= 0) {
      path += static_cast<char>(hex_value(uri[at + 1]) * 16 + hex_value(uri[at + 2]));
      at += 2;
    } else {
      path += uri[at];
    }
  }
  if (path.size() >= 3 && path[0] == '/' && is_drive_path(path, 1)) path.erase(0, 1);
  return path;
}

std::string uri_from_path(const std::string& path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  if (is_drive_path(path, 0)) uri += '/';
  for (std::size_t at = 0; at < path.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(path[at]);
    bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' ||
                 (c == ':' && at == 1 && is_drive_path(path, 0));
    if (c == '\\') {
      uri += '/';
    } else if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  return uri;
}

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
  fs::path document = fs::path(document_path).lexically_normal();
  fs::path workspace = workspace_folder.empty() ? fs::path() : fs::path(workspace_folder).lexically_normal();
  run_setup setup;
  fs::path directory;
  if (settings.directory) {
    directory = fs::path(*settings.directory);
    if (directory.is_relative() && !workspace.empty()) directory = workspace / directory;
    setup.include_dirs = settings.include_dirs;
  } else if (auto build_run = find_build_run(document_path, workspace_folder)) {
    return *build_run;
  } else {
    bool found = false;
    if (workspace.empty() || is_within(document, workspace)) {
      for (fs::path at = document.parent_path();; at = at.parent_path()) {
        if (auto flags = read_whole_file(at / flags_file_name)) {
          directory = at;
          setup.include_dirs = include_dirs_from_flags(*flags);
          found = true;
          break;
        }
        if ((!workspace.empty() && generic(at) == generic(workspace)) || at == at.parent_path() || workspace.empty())
          break;
      }
    }
    if (!found) directory = workspace.empty() ? document.parent_path() : workspace;
  }
  setup.directory = generic(directory);
  if (setup.directory.size() > 1 && setup.directory.back() == '/') setup.directory.pop_back();
  fs::path relative = document.lexically_relative(directory);
  setup.document_name = relative.empty() ? generic(document) : relative.generic_string();
  return setup;
}
