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

// The base directory for one test, none again at its end.
class scoped_path_base {
 public:
  scoped_path_base() = default;
  ~scoped_path_base() { set_relative_path_base(nullptr); }
  scoped_path_base(const scoped_path_base&) = delete;
  scoped_path_base& operator=(const scoped_path_base&) = delete;
};

// A relative path goes after the base directory and one separator, an
// absolute one stands as it is. The whole must fit host_path_size with its
// terminator, to the byte, or fail: one byte more would be cut off or
// written past the room.
TEST(HostPath, ABaseDirectoryGoesBeforeARelativePathWhenBothFit) {
  const scoped_path_base reset;
  const std::string base_for_one_byte = "/" + std::string(host_path_size - 4, 'b');  // base, '/', 1 byte, terminator
  struct base_case {
    std::string base;
    const char* path;
    std::string expected;  // "" when the path does not fit
  };
  const base_case cases[] = {
      {"/base", "x\\y", "/base/x/y"},
      {"/base/", "x", "/base/x"},
      {"/base", "/abs", "/abs"},
      {base_for_one_byte, "x", base_for_one_byte + "/x"},
      {base_for_one_byte, "xy", ""},
      {base_for_one_byte + "b", "x", ""},
      {base_for_one_byte + "b", "/abs", "/abs"},
  };
  for (const base_case& row : cases) {
    SCOPED_TRACE(std::to_string(row.base.size()) + "-byte base, path " + row.path);
    ASSERT_TRUE(set_relative_path_base(row.base.c_str()));
    char out[host_path_size];
    errno = 0;
    const bool translated = host_path(row.path, out, sizeof out);
    EXPECT_EQ(translated, !row.expected.empty());
    if (translated) {
      EXPECT_EQ(std::string(out), row.expected);
    } else {
      EXPECT_EQ(errno, ENAMETOOLONG);
    }
  }
}

// A base directory takes host_path_size bytes with its terminator: one of
// 4,095 bytes is set, one of 4,096 is refused and leaves the base before.
TEST(HostPath, ABaseDirectoryThatDoesNotFitIsRefused) {
  const scoped_path_base reset;
  ASSERT_TRUE(set_relative_path_base("/before"));
  EXPECT_FALSE(set_relative_path_base(("/" + std::string(host_path_size - 1, 'b')).c_str()));
  char out[host_path_size];
  ASSERT_TRUE(host_path("x", out, sizeof out));
  EXPECT_STREQ(out, "/before/x");
  EXPECT_TRUE(set_relative_path_base(("/" + std::string(host_path_size - 2, 'b')).c_str()));
}

}  // namespace
