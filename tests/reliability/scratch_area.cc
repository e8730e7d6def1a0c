// The scratch area and the file helpers. The tests look at files with the
// standard library and plain POSIX, never through the layer under test.
#include "tests/reliability/scratch_area.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// Builds and removes a temporary directory tree, and writes, reads and lists files. Setup and
// writing throw on failure, while removal, reading and listing ignore errors, so a missing file or
// directory comes back empty.
scratch_area::scratch_area() {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/zrXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  work = root / "w";
  // 13 characters of root plus "/t" make 15, within the limit of 17.
  store = root / "t";
  fs::create_directory(work);
  fs::create_directory(store);
}

scratch_area::~scratch_area() {
  std::error_code ignored;
  // A test may have taken write permission away from a directory.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // is_directory follows links; without the symlink test, a link's target outside the area would
    // have its permissions changed. Access is granted before increment tries to descend.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root, ignored);
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.good()) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A stream that failed to open yields an end iterator at once, hence "".
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<std::string> list_entries(const fs::path& directory) {
  std::set<std::string> entries;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(directory, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    std::string name = it->path().lexically_relative(directory).string();
    // A file b in directory a gives "a/" and "a/b"; a link to a directory gets no slash and is not
    // entered.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) name += '/';
    entries.insert(name);
  }
  return entries;
}

