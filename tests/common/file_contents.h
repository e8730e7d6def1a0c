// Whole test files, byte for byte, through the standard library and never
// through the layer under test, so that a test knows exactly what is on
// disk.
#pragma once

#include <filesystem>
#include <set>
#include <string>

// Writes bytes exactly, creating the parent directories; a file that cannot
// be written fails the test, naming the path.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a file. A file that cannot be read (above all a missing one)
// fails the test, naming the path, and gives "": reading a file says that it
// must be there. A test that means a file to be absent says so with
// exists_at.
std::string read_file(const std::filesystem::path& path);
// Whether anything is at path, a dangling link included.
bool exists_at(const std::filesystem::path& path);
// Every entry under directory, relative to it with '/' between names,
// directories ending in '/'; links are listed, not followed.
std::set<std::string> list_entries(const std::filesystem::path& directory);
