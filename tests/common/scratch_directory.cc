// The scratch directory: the host's part makes a fresh directory at a short
// path; this part adds w and t, makes it current and on destruction goes
// back and removes it. Removal first gives write permission back to every
// directory inside, since a test may have taken it away, and ignores what
// still cannot be removed: a leftover in /tmp must not fail a test that
// passed.
//
// The directories a process has alive are named in one environment
// variable: the process identifier, then each path after a '|' (a byte no
// Windows name holds, and none of the paths made here), in the order they
// were made. A process that finds the variable set by
// another process is a death test's child and takes those paths in turn.
#include "tests/common/scratch_directory.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/common/scoped_environment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* live_directories_variable = "ZPP_TEST_SCRATCH_DIRECTORIES";

struct live_directories {
  long process = 0;
  std::vector<std::string> paths;
};

live_directories read_live_directories() {
  live_directories live;
  const char* value = std::getenv(live_directories_variable);
  if (value == nullptr) return live;
  std::istringstream fields(value);
  std::string field;
  if (std::getline(fields, field, '|')) live.process = std::atol(field.c_str());
  while (std::getline(fields, field, '|')) live.paths.push_back(field);
  return live;
}

void write_live_directories(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    set_environment_variable(live_directories_variable, std::nullopt);
    return;
  }
  std::string value = std::to_string(current_process_id());
  for (const std::string& path : paths) value += "|" + path;
  set_environment_variable(live_directories_variable, value);
}

// The next of the parent's directories for a death test's child, or an
// empty path in the process that made them.
fs::path handed_down_directory() {
  static std::size_t taken = 0;
  const live_directories live = read_live_directories();
  if (live.process == 0 || live.process == current_process_id() || taken >= live.paths.size()) return {};
  return live.paths[taken++];
}

}  // namespace

scratch_directory::scratch_directory() : scratch_directory(short_scratch_base()) {}

scratch_directory::scratch_directory(const fs::path& base) : previous_(fs::current_path()) {
  path_ = handed_down_directory();
  if (!path_.empty()) {
    owned_ = false;
    fs::current_path(path_);
    return;
  }
  path_ = make_fresh_directory(base);
  fs::create_directory(work());
  fs::create_directory(store());
  fs::current_path(path_);
  std::vector<std::string> paths = read_live_directories().paths;
  paths.push_back(path_.string());
  write_live_directories(paths);
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  if (!owned_) return;
  std::vector<std::string> paths = read_live_directories().paths;
  std::erase(paths, path_.string());
  write_live_directories(paths);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}
