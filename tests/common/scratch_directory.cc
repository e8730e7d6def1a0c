// The scratch directory: the host's part makes a fresh directory at a short
// path; this part adds w and t, makes it current and on destruction goes
// back and removes it. Removal first gives write permission back to every
// directory inside, since a test may have taken it away, and ignores what
// still cannot be removed: a leftover in /tmp must not fail a test that
// passed.
#include "tests/common/scratch_directory.h"

#include <system_error>

namespace fs = std::filesystem;

scratch_directory::scratch_directory() : scratch_directory(short_scratch_base()) {}

scratch_directory::scratch_directory(const fs::path& base)
    : previous_(fs::current_path()), path_(make_fresh_directory(base)) {
  fs::create_directory(work());
  fs::create_directory(store());
  fs::current_path(path_);
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}
