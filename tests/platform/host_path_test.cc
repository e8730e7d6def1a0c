// Program paths to host paths: separators, the one drive, other drives.
#include <errno.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/host_path.h"

namespace {

struct host_path_case {
  const char* path;
  const char* expected;  // nullptr: the translation fails
};

TEST(HostPath, TranslatesSeparatorsAndTheDrivePrefix) {
  const host_path_case cases[] = {
      // Separators
      {"a\\b\\c.h", "a/b/c.h"},
      {"a/b\\c", "a/b/c"},
      {"\\root", "/root"},
      // The drive c:, either case, rooted at '/'
      {"c:\\x", "/x"},
      {"C:/x/y", "/x/y"},
      {"c:x", "x"},
      {"c:", "."},
      // Other drive letters do not exist
      {"d:\\x", nullptr},
      {"Z:x", nullptr},
      // A colon that is not a drive prefix stays
      {"1:x", "1:x"},
      {"ab:c", "ab:c"},
      {"", ""},
  };
  for (const host_path_case& row : cases) {
    SCOPED_TRACE(row.path);
    char out[64] = "untouched";
    errno = 0;
    bool translated = host_path(row.path, out, sizeof out);
    if (row.expected == nullptr) {
      EXPECT_FALSE(translated);
      EXPECT_EQ(errno, ENOENT);
    } else {
      ASSERT_TRUE(translated);
      EXPECT_STREQ(out, row.expected);
    }
  }
}

// A path one byte too long for the buffer must fail, not be cut short.
TEST(HostPath, RefusesAResultThatDoesNotFit) {
  char out[4];
  EXPECT_TRUE(host_path("abc", out, sizeof out));
  EXPECT_STREQ(out, "abc");
  EXPECT_FALSE(host_path("abcd", out, sizeof out));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_FALSE(host_path("c:abcd", out, sizeof out));
}

// No path, or no room even for the terminator, is no file: the buffer must
// stay untouched and errno must say ENOENT, as for a path that names nothing.
TEST(HostPath, ANullPathOrABufferWithoutRoomNamesNoFile) {
  struct no_file_case {
    const char* name;
    const char* path;
    std::size_t out_size;
  };
  const no_file_case cases[] = {
      {"null path", nullptr, 8},
      {"zero-size buffer", "abc", 0},
      {"zero-size buffer, empty path", "", 0},
  };
  for (const no_file_case& row : cases) {
    SCOPED_TRACE(row.name);
    char out[8] = "untouch";
    errno = 0;
    EXPECT_FALSE(host_path(row.path, out, row.out_size));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_STREQ(out, "untouch");
  }
}

}  // namespace
