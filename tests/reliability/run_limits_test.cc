// Runs that meet the limits of their surroundings: a descriptor limit, set
// on the built binary as `ulimit -n` would set it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"

namespace fs = std::filesystem;

namespace {

// A source's result must not depend on the sources before it: the header
// kept open after a.c costs a descriptor that b.c's deepest include needs
// under the smallest limit at which b.c alone succeeds.
TEST(DescriptorLimit, TheKeptHeaderGivesWayToAnOpen) {
  scratch_directory area;
  write_file(area.work() / "a.c", "$include \"h.h\"\na\n");
  write_file(area.work() / "h.h", "$define A 1\n");
  write_file(area.work() / "b.c", "$include \"n1.h\"\nb\n");
  for (int level = 1; level < 4; ++level) {
    write_file(area.work() / ("n" + std::to_string(level) + ".h"),
               "$include \"n" + std::to_string(level + 1) + ".h\"\n");
  }
  write_file(area.work() / "n4.h", "deepest\n");
  const std::string expected_b = crlf("deepest\n\n\n\n\nb\n");

  rlim_t tightest = 0;
  for (rlim_t limit = 4; limit <= 32 && tightest == 0; ++limit) {
    binary_options options;
    options.descriptor_limit = limit;
    const int status = run_binary(area, {"b.c"}, options);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) tightest = limit;
  }
  ASSERT_NE(tightest, 0u) << "b.c never succeeded";
  ASSERT_EQ(read_file(area.work() / "b.p"), expected_b);
  fs::remove(area.work() / "b.p");

  binary_options options;
  options.descriptor_limit = tightest;
  const int status = run_binary(area, {"a.c", "b.c"}, options);
  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(area.out());
  EXPECT_EQ(read_file(area.out()), "a.c\nb.c\n");
  EXPECT_EQ(read_file(area.work() / "b.p"), expected_b);
}

}  // namespace
