// The include search's room for a candidate path: an absolute name is taken
// as it stands into the caller's path buffer of path_size bytes, so the
// longest name the system accepts opens, and one byte more is refused
// before anything is written past the buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "preprocessor/directives.h"
#include "preprocessor/run_state.h"
#include "support/tracked_files.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr char guard = 'G';  // the byte just past the path buffer

TEST(IncludeSearch, AnAbsoluteNameFillsThePathBufferAndNoMore) {
  scratch_directory scratch;
  output_stream = nullptr;
  // Directories under the scratch directory, so that "directory/f" has the
  // path_size - 1 bytes of the longest path the system accepts.
  const std::size_t longest = path_size - 1;
  std::string directory = scratch.work().string();
  while (longest - directory.size() > 250) directory += "/" + std::string(200, 'd');
  directory += "/" + std::string(longest - directory.size() - 3, 'e');
  fs::create_directories(directory);
  const std::string longest_name = directory + "/f";
  ASSERT_EQ(longest_name.size(), longest);
  write_file(longest_name, "x\n");

  std::vector<char> path(path_size + 1, guard);
  dos_stream* included = open_include(longest_name.c_str(), path.data());
  ASSERT_NE(included, nullptr) << "the longest absolute name did not open";
  EXPECT_EQ(std::string(path.data()), longest_name);
  tracked_fclose(included);

  path.assign(path_size + 1, guard);
  const std::string one_byte_more = longest_name + "g";
  EXPECT_EQ(open_include(one_byte_more.c_str(), path.data()), nullptr);
  EXPECT_EQ(path[path_size], guard) << "the name was copied past the path buffer";
  close_all_tracked();
}

}  // namespace
