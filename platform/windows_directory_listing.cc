// Directory listings on Windows: FindFirstFileExA and FindNextFileA over
// "path\*". The names come in the active code page, as every other file
// call of the platform takes them (UTF-8 for zpp-lsp.exe, whose manifest
// asks for it), so a name listed here opens as it reads. A directory is
// one whose attributes say so, a link to one included. The path is looked
// at first, so that a missing one (ENOENT) and a file (ENOTDIR) are told
// apart from a directory that is empty: "x:\*" of an empty drive's root
// finds nothing at all, not even "." and "..".
#include <errno.h>

#include <algorithm>

#include "platform/directory_listing.h"
#include "platform/host_path.h"
#include "platform/windows_calls.h"

int dos_list_directory(const char* path, std::vector<directory_entry>& entries) {
  entries.clear();
  if (path[0] == '\0') {
    errno = ENOENT;  // as an open of "" finds nothing
    return -1;
  }
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  const DWORD attributes = GetFileAttributesA(host);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    errno = ENOTDIR;
    return -1;
  }
  std::string pattern = host;
  if (!is_path_separator(pattern.back()) && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    set_errno_from_windows(error);
    return -1;
  }
  DWORD error = ERROR_SUCCESS;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    entries.clear();
    set_errno_from_windows(error);
    return -1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
  return 0;
}
