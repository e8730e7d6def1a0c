// Which files of a workspace folder the index looks at, and which of them
// are sources.
#pragma once

#include <string>
#include <vector>

// Returns the files of folder (absolute, lexically normal, '/' separated):
// in a git work tree those git lists (tracked, and untracked that
// .gitignore does not exclude); elsewhere, or when git cannot be run, every
// regular file below folder but those in dot folders and build*/ folders.
std::vector<std::string> list_workspace_files(const std::string& folder);

// Returns whether the file at path is a source: its name matches one of
// patterns (wildcards as zpp's -I options take them) and does not end in
// 'p', as zpp would write the output of such a source over it.
bool is_source_path(const std::string& path, const std::vector<std::string>& patterns);

// The source patterns without a setting.
std::vector<std::string> default_source_patterns();
