// A fresh scratch area for one run of zpp, with byte-exact file helpers.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "tests/common/text_mode.h"

// A directory /tmp/zrXXXXXX holding the work directory w (the run's current
// directory) and t (its ZIRVOTMP, short enough for the 17-character limit).
// The destructor makes every directory writable again and removes the whole
// area, also after a failed assertion.
struct scratch_area {
  std::filesystem::path root;
  std::filesystem::path work;
  std::filesystem::path store;
  scratch_area();
  ~scratch_area();
  scratch_area(const scratch_area&) = delete;
  scratch_area& operator=(const scratch_area&) = delete;

  std::filesystem::path out() const { return root / "stdout"; }
  std::filesystem::path err() const { return root / "stderr"; }
};

// Writes bytes exactly, creating parent directories.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Every entry under directory, relative to it, directories ending in '/'.
std::set<std::string> list_entries(const std::filesystem::path& directory);
