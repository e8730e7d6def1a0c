// The POSIX part of the test helpers: scratch directories under /tmp, made
// with mkdtemp, and environment variables set with setenv.
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"

namespace fs = std::filesystem;

fs::path short_scratch_base() { return "/tmp"; }

fs::path make_fresh_directory(const fs::path& base) {
  std::string pattern = (base / "zsXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base.string());
  // The tests compare it with the current directory, which names no links.
  return fs::canonical(pattern);
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

long current_process_id() { return static_cast<long>(getpid()); }

std::string as_message(const std::string& text) { return text; }
