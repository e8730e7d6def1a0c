// Reading and writing whole files with std::ifstream and std::ofstream in
// binary mode. A failure is a test failure (ADD_FAILURE, so the test goes on
// and shows what else is wrong), never a thrown exception: these helpers
// also run in forked children, where a throw would end the child instead.
#include "tests/common/file_contents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) ADD_FAILURE() << "cannot write " << path.string();
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path.string();
    return {};
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool exists_at(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

std::set<std::string> list_entries(const fs::path& directory) {
  std::set<std::string> entries;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(directory, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    std::string name = it->path().lexically_relative(directory).generic_string();
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) name += '/';
    entries.insert(name);
  }
  return entries;
}
