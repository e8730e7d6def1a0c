// The end-to-end runner. Each case gets a scratch directory holding the work
// directory w (the run's current directory), t (its ZIRVOTMP, short enough
// for the 17-character limit) and the captured standard output and error.
// The host's part (e2e_posix_host.cc, e2e_windows_host.cc) starts the
// binary; everything checked afterwards is the same on both hosts, except
// that messages end in CR LF on Windows. The directory is removed by an RAII
// guard, also after a failed assertion.
#include "e2e_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "tests/common/file_contents.h"

namespace fs = std::filesystem;

namespace {

std::string expand(const std::string& text, const std::string& work) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "@W@") == 0) {
      result += work;
      i += 3;
    } else {
      result += text[i++];
    }
  }
  return result;
}

// Gives the files of a case their write permission back at the end of the
// scope, before the scratch directory is removed (Windows deletes no
// read-only file).
class writable_again {
 public:
  explicit writable_again(std::vector<fs::path> files) : files_(std::move(files)) {}
  ~writable_again() {
    std::error_code ignored;
    for (const fs::path& file : files_) fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  writable_again(const writable_again&) = delete;
  writable_again& operator=(const writable_again&) = delete;

 private:
  std::vector<fs::path> files_;
};

}  // namespace

void run_case(const e2e_case& c) {
  if (const char* reason = host_skip_reason(c.name)) GTEST_SKIP() << reason;
  scratch_directory scratch;
  const fs::path work = scratch.work();
  const fs::path store_directory = scratch.store();
  const std::string w = work_from_root(work);

  for (const auto& [path, bytes] : c.files) write_file(work / path, expand(bytes, w));
  for (const auto& [path, target] : c.links) {
    fs::create_directories((work / path).parent_path());
    fs::create_symlink(expand(target, w), work / path);
  }
  for (const auto& [path, target] : c.hard_links) fs::create_hard_link(work / target, work / path);
  std::vector<fs::path> read_only;
  for (const std::string& path : c.read_only) read_only.push_back(work / path);
  const writable_again restored(read_only);
  for (const fs::path& file : read_only) {
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  const std::set<std::string> before = list_entries(work);

  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(expand(arg, w));
  const run_end end = run_binary(args, work, scratch.path() / c.store_directory, scratch.out(), scratch.err(),
                                 c.planted_store_names, c.environment);

  ASSERT_TRUE(end.exited) << "the run did not end by exit: " << end.description;
  EXPECT_EQ(end.status, c.status);
  EXPECT_EQ(read_file(scratch.out()), as_message(expand(c.out, w)));
  EXPECT_EQ(read_file(scratch.err()), as_message(expand(c.err, w)));

  // Inputs stay as written unless a case names them as outputs.
  std::set<std::string> expected_entries = before;
  for (const auto& [path, bytes] : c.files) {
    bool is_output = false;
    for (const auto& output : c.outputs) is_output = is_output || output.first == path;
    if (!is_output) {
      EXPECT_EQ(read_file(work / path), expand(bytes, w)) << "input " << path << " changed";
    }
  }
  for (const auto& [path, bytes] : c.outputs) {
    if (bytes) {
      expected_entries.insert(path);
      ASSERT_TRUE(fs::exists(fs::symlink_status(work / path))) << "output " << path << " is missing";
      EXPECT_EQ(read_file(work / path), expand(*bytes, w)) << "output " << path;
    } else {
      expected_entries.erase(path);
      EXPECT_FALSE(fs::exists(fs::symlink_status(work / path))) << path << " should not exist";
    }
  }
  EXPECT_EQ(list_entries(work), expected_entries) << "files left in the work directory";

  // Nothing but the planted names may stay in the store directory.
  std::set<std::string> store_entries = list_entries(store_directory);
  EXPECT_EQ(store_entries.size(), static_cast<std::size_t>(c.planted_store_names)) << "store file left behind";
}
