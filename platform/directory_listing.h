// The entries of a directory, for tools that offer the names a run of zpp
// would find there (the language server completes an $include's name).
// platform/posix_directory_listing.cc on POSIX,
// platform/windows_directory_listing.cc on Windows.
#pragma once

#include <string>
#include <vector>

struct directory_entry {
  std::string name;        // as the host's file calls take it (on Windows in the active code page)
  bool directory = false;  // a directory, or a link that leads to one
};

// Lists the directory at a program path (path rules as for dos_open, so a
// relative one is taken from the relative path base while one is set):
// every entry but "." and "..", sorted by the bytes of their names, in
// place of what entries held. 0, or -1 with errno set (ENOENT when nothing
// is there or the path is empty, ENOTDIR for a file, EACCES, ...), entries
// empty then.
int dos_list_directory(const char* path, std::vector<directory_entry>& entries);
