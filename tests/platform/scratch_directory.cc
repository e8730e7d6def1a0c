// The scratch directory fixture and the byte-exact file helpers of the tests.
//
// The tests talk to the file system with plain POSIX and std::filesystem, so
// what they check does not depend on the layer under test.
#include "tests/platform/scratch_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

scratch_directory::scratch_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "platform_test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  previous_directory_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_directory_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int count_open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
