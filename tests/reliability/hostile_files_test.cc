// Files that turn against the run: an output that is a link to a full
// device or that may not be written, a ZIRVOTMP that is missing or may not
// be written, something planted at the store file's name, inputs that
// vanish just before they are opened, a kept header whose path has become
// a directory, and a run started with no standard streams.
//
// Permission bits do not stop root, so where they matter a run started as
// root drops to the unprivileged user nobody first (the scratch directory is
// handed to that user), and the test is skipped only where that cannot be done.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "platform/posix_calls.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/text_mode.h"
#include "tests/reliability/child_run.h"

namespace fs = std::filesystem;

namespace {

// A write that fails must not pass for success, and removing the failed
// output must remove the link, never the device it points to.
TEST(HostileOutput, ALinkToAFullDeviceIsReportedAndOnlyTheLinkRemoved) {
  struct stat device_before {};
  ASSERT_EQ(stat("/dev/full", &device_before), 0);
  scratch_directory area;
  write_file(area.work() / "a.c", "first\n");
  write_file(area.work() / "s.c", "$define A 1\nA\n");
  fs::create_symlink("/dev/full", area.work() / "s.p");

  const int status = run_binary(area, {"a.c", "s.c"});

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(read_file(area.out()), "a.c\ns.c\ncannot write s.p\n");
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("first\n")) << "the finished output must stay";
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "the link named like the output stays";
  struct stat device_after {};
  ASSERT_EQ(stat("/dev/full", &device_after), 0) << "/dev/full is gone";
  EXPECT_TRUE(S_ISCHR(device_after.st_mode));
  EXPECT_EQ(device_after.st_rdev, device_before.st_rdev);
  EXPECT_EQ(device_after.st_mode, device_before.st_mode);
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// An output that cannot be opened for writing must be left exactly as it
// was: fatal_exit may remove only what the run itself created.
TEST(HostileOutput, AReadOnlyOutputIsLeftIntact) {
  scratch_directory area;
  write_file(area.work() / "s.c", "new\n");
  write_file(area.work() / "s.p", "old contents\n");
  fs::permissions(area.work() / "s.p", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const std::optional<int> status = run_binary_unprivileged(area, {"s.c"});

  if (!status) GTEST_SKIP() << "cannot run zpp as an unprivileged user here";
  ASSERT_TRUE(WIFEXITED(*status)) << describe_wait_status(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 10);
  EXPECT_EQ(read_file(area.out()), "cannot creat s.p\n");
  EXPECT_EQ(read_file(area.work() / "s.p"), "old contents\n");
  EXPECT_EQ(fs::status(area.work() / "s.p").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// A source that its output name links to is refused as the source, also
// when it may not be written and so the output cannot even be opened; the
// next source is still run.
TEST(HostileOutput, AReadOnlySourceLinkedAsItsOutputIsRefused) {
  scratch_directory area;
  write_file(area.work() / "s.c", "keep me\n");
  write_file(area.work() / "b.c", "b\n");
  fs::permissions(area.work() / "s.c", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("s.c", area.work() / "s.p");

  const std::optional<int> status = run_binary_unprivileged(area, {"s.c", "b.c"});

  if (!status) GTEST_SKIP() << "cannot run zpp as an unprivileged user here";
  ASSERT_TRUE(WIFEXITED(*status)) << describe_wait_status(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(read_file(area.out()), "s.c\nwill not overwrite s.c\nb.c\n");
  EXPECT_EQ(read_file(area.work() / "s.c"), "keep me\n");
  EXPECT_EQ(read_file(area.work() / "b.p"), crlf("b\n"));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// A store directory that may not be written ends the run before any
// scanning, and the output it had opened goes again.
TEST(HostileStore, AReadOnlyStoreDirectoryEndsTheRunAndRemovesTheOutput) {
  scratch_directory area;
  write_file(area.work() / "s.c", "$define A 1\nA\n");
  fs::permissions(area.store(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const std::optional<int> status = run_binary_unprivileged(area, {"s.c"});

  if (!status) GTEST_SKIP() << "cannot run zpp as an unprivileged user here";
  ASSERT_TRUE(WIFEXITED(*status)) << describe_wait_status(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 10);
  EXPECT_EQ(read_file(area.out()), "cannot creat temp file\n");
  EXPECT_EQ(list_entries(area.work()), (std::set<std::string>{"s.c"}));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// Store names tried in the child, counted in memory shared with the parent.
struct store_create_count {
  int* attempts = static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  store_create_count() { *attempts = 0; }
  ~store_create_count() { munmap(attempts, sizeof(int)); }
};

int* counted_attempts = nullptr;
std::string counted_directory;
bool refuse_store_creates = false;  // as a directory the user may not write does

int counting_store_create(const char* path, int flags, unsigned permission) {
  if ((flags & O_EXCL) != 0 && std::string(path).starts_with(counted_directory + "/")) {
    ++*counted_attempts;
    if (refuse_store_creates) {
      errno = EACCES;
      return -1;
    }
  }
  return real_posix_calls().open(path, flags, permission);
}

struct unusable_store_row {
  std::string name;
  bool directory_exists;
  bool refuses;
};

void PrintTo(const unusable_store_row& row, std::ostream* os) { *os << row.name; }

class UnusableStoreDirectory : public testing::TestWithParam<unusable_store_row> {};

// Only a store name that is taken sends the create on to the next name; a
// directory that is missing or may not be written fails alike for every
// name, so the run must end after one try.
TEST_P(UnusableStoreDirectory, EndsTheRunAfterOneCreate) {
  const unusable_store_row& row = GetParam();
  scratch_directory area;
  write_file(area.work() / "s.c", "$define A 1\nA\n");
  const fs::path directory = row.directory_exists ? area.store() : area.path() / "tx";  // short enough for ZIRVOTMP
  store_create_count count;

  const int status = run_in_process(area, {"s.c"}, [&] {
    setenv("ZIRVOTMP", directory.c_str(), 1);
    counted_attempts = count.attempts;
    counted_directory = directory.string();
    refuse_store_creates = row.refuses;
    active_posix_calls().open = counting_store_create;
  });

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(read_file(area.out()), "cannot creat temp file\n");
  EXPECT_EQ(*count.attempts, 1);
  EXPECT_EQ(list_entries(area.work()), (std::set<std::string>{"s.c"}));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

INSTANTIATE_TEST_SUITE_P(Directories, UnusableStoreDirectory,
                         testing::Values(unusable_store_row{"Missing", false, false},
                                         unusable_store_row{"NotWritable", true, true}),
                         [](const testing::TestParamInfo<unusable_store_row>& info) { return info.param.name; });

// A batch procedure may start the run with standard input, output and
// error closed, so the first opens get handles 0-2. Nothing meant for the
// standard streams (an echoed name, a message) may then land in an output,
// and the status must still tell success from failure.
TEST(ClosedStandardStreams, OutputsStayExactAndTheStatusStillTells) {
  scratch_directory area;
  write_file(area.work() / "a.c", "$define A 1\nA\n");
  write_file(area.work() / "b.c", "b\n");
  write_file(area.work() / "f.c", "f\n$include \"none.h\"\n");

  const int good = run_binary(area, {"a.c", "b.c"}, {.closed_standard_streams = true});
  ASSERT_TRUE(WIFEXITED(good)) << describe_wait_status(good);
  EXPECT_EQ(WEXITSTATUS(good), 0);
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("1\n"));
  EXPECT_EQ(read_file(area.work() / "b.p"), crlf("b\n"));

  const int failed = run_binary(area, {"a.c", "f.c"}, {.closed_standard_streams = true});
  ASSERT_TRUE(WIFEXITED(failed)) << describe_wait_status(failed);
  EXPECT_EQ(WEXITSTATUS(failed), 10);
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("1\n"));
  EXPECT_EQ(list_entries(area.work()), (std::set<std::string>{"a.c", "a.p", "b.c", "b.p", "f.c"}));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// Something is planted at the run's first store name before zpp_main
// starts (the child knows its own pid). The store is created exclusively,
// so the run takes the next name and the planted entry stays as it was.
enum class planted_kind { dangling_link, fifo, regular_file };

struct planted_row {
  std::string name;
  planted_kind kind;
};

void PrintTo(const planted_row& row, std::ostream* os) { *os << row.name; }

class PlantedAtTheStoreName : public testing::TestWithParam<planted_row> {};

TEST_P(PlantedAtTheStoreName, IsNeitherFollowedNorTouched) {
  const planted_kind kind = GetParam().kind;
  scratch_directory area;
  write_file(area.work() / "s.c", "$define A 1\nA\n");
  const fs::path link_target = area.path() / "created_through_link";

  const int status = run_in_process(area, {"s.c"}, [&] {
    char name[32];
    std::snprintf(name, sizeof name, "pl%.5d.0", static_cast<int>(getpid()));
    const fs::path planted = area.store() / name;
    switch (kind) {
      case planted_kind::dangling_link: symlink(link_target.c_str(), planted.c_str()); break;
      case planted_kind::fifo: mkfifo(planted.c_str(), 0600); break;
      case planted_kind::regular_file: write_file(planted, "someone else's\n"); break;
    }
  });

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(area.work() / "s.p"), crlf("1\n"));
  const std::set<std::string> left = list_entries(area.store());
  ASSERT_EQ(left.size(), 1u) << "the planted entry is gone or a store file stayed";
  const fs::path planted = area.store() / *left.begin();
  EXPECT_EQ(planted.extension(), ".0");
  switch (kind) {
    case planted_kind::dangling_link:
      EXPECT_TRUE(fs::is_symlink(planted));
      EXPECT_FALSE(fs::exists(link_target)) << "the link was followed";
      break;
    case planted_kind::fifo:
      EXPECT_TRUE(fs::is_fifo(planted));
      break;
    case planted_kind::regular_file:
      EXPECT_EQ(read_file(planted), "someone else's\n");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedAtTheStoreName,
                         testing::Values(planted_row{"ADanglingLink", planted_kind::dangling_link},
                                         planted_row{"AFifo", planted_kind::fifo},
                                         planted_row{"ARegularFile", planted_kind::regular_file}),
                         [](const testing::TestParamInfo<planted_row>& info) { return info.param.name; });

// The path that the open entry removes just before it opens it, as another
// process could between the echo of a name and its open.
std::string vanishing_path;

int open_after_removing(const char* path, int flags, unsigned permission) {
  if (vanishing_path == path) real_posix_calls().unlink(path);
  return real_posix_calls().open(path, flags, permission);
}

struct vanishing_row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  std::string vanishing;  // the path as zpp opens it
  std::vector<std::pair<std::string, std::string>> outputs;  // what must be in the work directory besides inputs
  std::string out;
  int status;
};

void PrintTo(const vanishing_row& row, std::ostream* os) { *os << row.name; }

class VanishingInput : public testing::TestWithParam<vanishing_row> {};

TEST_P(VanishingInput, IsReportedAndNothingIsLeft) {
  const vanishing_row& row = GetParam();
  scratch_directory area;
  std::set<std::string> expected_entries;
  for (const auto& [path, bytes] : row.files) {
    write_file(area.work() / path, bytes);
    if (fs::path(path).lexically_normal() != fs::path(row.vanishing).lexically_normal()) expected_entries.insert(path);
  }
  for (const auto& output : row.outputs) expected_entries.insert(output.first);

  const int status = run_in_process(area, row.args, [&] {
    vanishing_path = row.vanishing;
    active_posix_calls().open = open_after_removing;
  });

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), row.status);
  EXPECT_EQ(read_file(area.out()), row.out);
  EXPECT_EQ(list_entries(area.work()), expected_entries);
  for (const auto& [path, bytes] : row.outputs) EXPECT_EQ(read_file(area.work() / path), bytes) << path;
  EXPECT_TRUE(list_entries(area.store()).empty());
}

const vanishing_row vanishing_rows[] = {
    // The source is skipped like a missing one and the next file still runs.
    {"ASourceAfterItsEcho",
     {{"a.c", "$define A 1\nA\n"}, {"b.c", "b\n"}},
     {"a.c", "b.c"},
     "a.c",
     {{"b.p", crlf("b\n")}},
     "a.c\ncannot open a.c\nb.c\n",
     1},
    // An include that is gone ends the run, and the partial output goes.
    {"AnIncludeBeforeItsOpen",
     {{"s.c", "$define A 1\nA\n$include \"i.h\"\nA\n"}, {"i.h", "included\n"}},
     {"s.c"},
     "./i.h",
     {},
     "cannot open i.h\n",
     10},
};

INSTANTIATE_TEST_SUITE_P(Opens, VanishingInput, testing::ValuesIn(vanishing_rows),
                         [](const testing::TestParamInfo<vanishing_row>& info) { return info.param.name; });

// An include that exists but fails to open (EIO) must end the run, not be
// passed by like a missing one: a file of the same name further along the
// -I list would be scanned instead and the run would succeed with other
// bytes. Only a candidate that is not there (ENOENT, ENOTDIR, EISDIR)
// sends the search on.
int open_failing_for_dot_include(const char* path, int flags, unsigned permission) {
  if (std::string(path) == "./i.h") {
    errno = EIO;
    return -1;
  }
  return real_posix_calls().open(path, flags, permission);
}

TEST(FailedIncludeOpen, IsNotTakenForAMissingFile) {
  scratch_directory area;
  write_file(area.work() / "s.c", "$include \"i.h\"\n");
  write_file(area.work() / "i.h", "here\n");
  write_file(area.work() / "inc/i.h", "elsewhere\n");

  const int status =
      run_in_process(area, {"-Iinc", "s.c"}, [] { active_posix_calls().open = open_failing_for_dot_include; });

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(read_file(area.out()), "cannot open i.h\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(area.work() / "s.p"))) << "s.p holds " << read_file(area.work() / "s.p");
  EXPECT_TRUE(list_entries(area.store()).empty());
}

// The header of definitions that a.c included stays open for the next
// source; when its path has become a directory before b.c includes it, that
// candidate names no file, as the open it stands for would find, and the
// search goes on to the next -I directory instead of ending the run.
int open_after_turning_header_into_directory(const char* path, int flags, unsigned permission) {
  if (std::string(path) == "b.c") {
    real_posix_calls().unlink("i.h");
    mkdir("i.h", 0700);
  }
  return real_posix_calls().open(path, flags, permission);
}

TEST(KeptHeader, ThatBecameADirectorySendsTheSearchOn) {
  scratch_directory area;
  write_file(area.work() / "a.c", "$include \"i.h\"\n");
  write_file(area.work() / "b.c", "$include \"i.h\"\n");
  write_file(area.work() / "i.h", "dot\n");
  write_file(area.work() / "inc/i.h", "inc\n");

  const int status = run_in_process(area, {"-Iinc", "a.c", "b.c"},
                                    [] { active_posix_calls().open = open_after_turning_header_into_directory; });

  ASSERT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(area.out()), "a.c\nb.c\n");
  EXPECT_TRUE(fs::is_directory(area.work() / "i.h"));
  EXPECT_EQ(read_file(area.work() / "a.p"), crlf("dot\n\n"));
  EXPECT_EQ(read_file(area.work() / "b.p"), crlf("inc\n\n"));
  EXPECT_TRUE(list_entries(area.store()).empty());
}

}  // namespace
