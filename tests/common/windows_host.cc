// The Windows part of the test helpers: scratch directories at the root of
// the drive that holds the temporary directory (a short path, as a
// ZIRVOTMP needs, with a drive letter), named by random digits, and
// environment variables set through the C run-time, which passes them on to
// Windows and to the processes the tests start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"

namespace fs = std::filesystem;

fs::path short_scratch_base() {
  const std::string temporary = fs::temp_directory_path().string();
  return temporary.size() >= 2 && temporary[1] == ':' ? temporary.substr(0, 2) + "\\" : "C:\\";
}

fs::path make_fresh_directory(const fs::path& base) {
  std::random_device seed;
  std::mt19937 generator(seed() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "zs%06x", static_cast<unsigned>(generator() & 0xffffff));
    const fs::path directory = base / name;
    if (fs::create_directory(directory)) return directory;
  }
  throw std::runtime_error("no scratch directory could be made in " + base.string());
}

// "NAME=" removes the variable.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  const std::string assignment = name + "=" + value.value_or("");
  _putenv(assignment.c_str());
}

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

std::string as_message(const std::string& text) { return crlf(text); }
