// The one spelling of host paths and the file: URIs that name them, in
// tables run on both hosts: a row gives what POSIX and what Windows make of
// the same input, as their rules differ for drives, shares and '\'.
#include <gtest/gtest.h>

#include <optional>

#include "lsp/documents/file_uris.h"
#include "platform/path_spelling.h"

namespace {

const bool windows_host = host_has_drives_and_shares();

struct host_row {
  const char* input;
  const char* on_posix;    // nullptr: refused
  const char* on_windows;  // nullptr: refused
  const char* expected() const { return windows_host ? on_windows : on_posix; }
};

}  // namespace

TEST(PathSpelling, TwoNamesOfOneFileAreOneString) {
  const host_row rows[] = {
      // "." and empty components go, ".." takes the component before it
      {"/a/./b//c/", "/a/b/c", "/a/b/c"},
      {"/a/b/../../../c", "/c", "/c"},
      {"a/../..", "..", ".."},
      {"./", ".", "."},
      {"", ".", "."},
      // A component that merely holds a colon is no drive on POSIX
      {"/C:/x", "/C:/x", "/C:/x"},
      // Windows reads '\' as a separator and lifts the drive letter
      {"c:\\dir\\.\\a.h", "c:\\dir\\.\\a.h", "C:/dir/a.h"},
      {"z:/x/../y", "z:/y", "Z:/y"},
      {"c:x\\y", "c:x\\y", "C:x/y"},
      // A share's root stays whole: no ".." leaves it
      {"\\\\server\\share\\..\\x", "\\\\server\\share\\..\\x", "//server/share/x"},
      {"//server/share/", "/server/share", "//server/share"},
  };
  for (const host_row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(normal_host_path(row.input), row.expected());
  }
}

TEST(PathSpelling, ParentsRelativePathsAndContainment) {
  struct row {
    const char* path;
    const char* base;
    const char* relative;  // relative_host_path(path, base)
    bool within;
  };
  std::vector<row> rows = {
      {"/w/proj/src/a.c", "/w/proj", "src/a.c", true},
      {"/w/proj/src/a.c", "/w/other", "../proj/src/a.c", false},
      {"/w/proj", "/w/proj", ".", true},
      // A name that starts with the base's last name is not inside it
      {"/w/projx/a.c", "/w/proj", "../projx/a.c", false},
      {"/a.c", "/", "a.c", true},
  };
  if (windows_host) {
    rows.push_back({"C:/x/a.c", "D:/x", "C:/x/a.c", false});      // no relative path leads to another drive
    rows.push_back({"//s/share/a.c", "//s/other", "//s/share/a.c", false});  // nor to another share
    rows.push_back({"C:/w/src/a.c", "C:/w", "src/a.c", true});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " from " + r.base);
    EXPECT_EQ(relative_host_path(r.path, r.base), r.relative);
    EXPECT_EQ(host_path_is_within(r.path, r.base), r.within);
  }
  EXPECT_EQ(parent_host_path("/w/proj/a.c"), "/w/proj");
  EXPECT_EQ(parent_host_path("/w"), "/");
  EXPECT_EQ(parent_host_path("/"), "/") << "the walk up from a document must end at the root";
  if (windows_host) {
    EXPECT_EQ(parent_host_path("C:/"), "C:/");
    EXPECT_EQ(parent_host_path("//s/share"), "//s/share");
  }
}

TEST(FileUris, AUriNamesTheLocalPathOrIsRefused) {
  const host_row rows[] = {
      // An empty or localhost authority is this machine; so is none at all
      {"file:///home/a.c", "/home/a.c", "/home/a.c"},
      {"file://localhost/abs/src/main.c", "/abs/src/main.c", "/abs/src/main.c"},
      {"file://LocalHost/abs/x", "/abs/x", "/abs/x"},
      {"file:/abs/x", "/abs/x", "/abs/x"},
      {"FILE:///abs/x", "/abs/x", "/abs/x"},
      // Escapes, in either case of hex digit, become bytes
      {"file:///tmp/a%20b/c%25.c", "/tmp/a b/c%.c", "/tmp/a b/c%.c"},
      {"file:///tmp/my%5fdoc%5F2.c", "/tmp/my_doc_2.c", "/tmp/my_doc_2.c"},
      {"file:///t/%c3%9cn%C3%AF.c", "/t/\xc3\x9cn\xc3\xaf.c", "/t/\xc3\x9cn\xc3\xaf.c"},
      // The path comes in its normal spelling
      {"file:///a/./b/../c.c", "/a/c.c", "/a/c.c"},
      // A drive, its colon escaped or not, loses the slash before it on Windows only
      {"file:///C:/src/x.c", "/C:/src/x.c", "C:/src/x.c"},
      {"file:///c%3A/src/x.c", "/c:/src/x.c", "C:/src/x.c"},
      {"file://localhost/z%3a/x", "/z:/x", "Z:/x"},
      // Another machine is a share on Windows, and nothing on POSIX
      {"file://server/share/x", nullptr, "//server/share/x"},
      {"file://user@server/share/x", nullptr, nullptr},
      {"file://server:445/share/x", nullptr, nullptr},
      // Malformed escapes, an escaped NUL, a query, a fragment, no absolute path
      {"file:///a%zz.c", nullptr, nullptr},
      {"file:///a%2", nullptr, nullptr},
      {"file:///a%00b", nullptr, nullptr},
      {"file:///a.c?x=1", nullptr, nullptr},
      {"file:///a.c#1", nullptr, nullptr},
      {"file:a.c", nullptr, nullptr},
      {"file://localhost", nullptr, nullptr},
  };
  for (const host_row& row : rows) {
    SCOPED_TRACE(row.input);
    const uri_path named = path_from_uri(row.input);
    if (row.expected() == nullptr) {
      EXPECT_EQ(named.path, "");
      EXPECT_NE(named.refusal.find(row.input), std::string::npos) << "the refusal names the URI: " << named.refusal;
    } else {
      EXPECT_EQ(named.path, row.expected());
      EXPECT_EQ(named.refusal, "");
    }
  }
  // Another scheme names no file and is no fault
  EXPECT_EQ(path_from_uri("untitled:Untitled-1").path, "");
  EXPECT_EQ(path_from_uri("untitled:Untitled-1").refusal, "");
  if (!windows_host) {
    EXPECT_NE(path_from_uri("file://server/share/x").refusal.find("on the machine server"), std::string::npos);
  }
}

TEST(FileUris, APathBecomesAUriThatNamesItAgain) {
  struct row {
    const char* path;
    uri_spelling spelling;
    const char* uri;
  };
  std::vector<row> rows = {
      {"/tmp/a b/c%.c#1", {}, "file:///tmp/a%20b/c%25.c%231"},
      {"/t/\xc3\x9cn\xc3\xaf.c", {}, "file:///t/%C3%9Cn%C3%AF.c"},
      {"/t/[x]?:y;z", {}, "file:///t/%5Bx%5D%3F%3Ay%3Bz"},
      {"/a-b/c_d.e~f", {}, "file:///a-b/c_d.e~f"},
      {"/abs/x", {.localhost = true}, "file://localhost/abs/x"},
  };
  if (windows_host) {
    rows.push_back({"C:/src/x.c", {}, "file:///C:/src/x.c"});
    rows.push_back({"C:/src/x.c", {.lower_case_drive = true, .escaped_colon = true}, "file:///c%3A/src/x.c"});
    rows.push_back({"C:/src/x.c", {.lower_case_drive = false, .escaped_colon = true}, "file:///C%3A/src/x.c"});
    rows.push_back({"//server/share/a b", {.localhost = true}, "file://server/share/a%20b"});
  } else {
    rows.push_back({"/C:/src", {.lower_case_drive = true, .escaped_colon = true}, "file:///C%3A/src"});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(uri_from_path(r.path, r.spelling), r.uri);
    EXPECT_EQ(path_from_uri(r.uri).path, r.path);
  }
}

TEST(FileUris, TheSpellingOfTheClientsDriveIsRead) {
  struct row {
    const char* uri;
    bool lower_case_drive;
    bool escaped_colon;
    bool localhost;
  };
  const row rows[] = {
      {"file:///c%3A/x", true, true, false},
      {"file:///C%3a/x", false, true, false},
      {"file:///d:/x", true, false, false},
      {"file:///C:/x", false, false, false},
      {"file://LOCALHOST/c%3A/x", true, true, true},
      {"file://localhost/home/x", false, false, true},
      {"file:///home/x", false, false, false},
      {"file:///c/x", false, false, false},
      {"file://server/share/x", false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.uri);
    const uri_spelling spelling = spelling_of(r.uri);
    EXPECT_EQ(spelling.lower_case_drive, r.lower_case_drive);
    EXPECT_EQ(spelling.escaped_colon, r.escaped_colon);
    EXPECT_EQ(spelling.localhost, r.localhost);
  }
}
