// The end-to-end runner. Each case gets a scratch directory holding the work
// directory w (the run's current directory), t (its ZIRVOTMP, short enough
// for the 17-character limit) and the captured standard output and error. The binary is started with fork and exec, with DBPATH unset so no
// error log is picked up. The directory is removed by an RAII guard, also
// after a failed assertion.
#include "e2e_case.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr rlim_t run_file_size_limit = rlim_t{256} << 20;  // far beyond any output of a case

std::string expand(const std::string& text, const std::string& work) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "@W@") == 0) {
      result += work.substr(1);
      i += 3;
    } else {
      result += text[i++];
    }
  }
  return result;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Paths of every file and link under root, relative to it.
std::set<std::string> list_entries(const fs::path& root) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory() || it->is_symlink()) entries.insert(it->path().lexically_relative(root).string());
  }
  return entries;
}

// Runs the binary in work with the given ZIRVOTMP; returns the wait status.
int run_binary(const std::vector<std::string>& args, const fs::path& work, const fs::path& store_directory,
               const fs::path& out, const fs::path& err, int planted_store_names,
               const std::vector<std::pair<std::string, std::string>>& environment) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Only the standard streams pass to the run, as from a shell.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // A run that writes without end is stopped (SIGXFSZ) long before the disk is full.
    const rlimit file_size{run_file_size_limit, run_file_size_limit};
    setrlimit(RLIMIT_FSIZE, &file_size);
    setenv("ZIRVOTMP", store_directory.c_str(), 1);
    unsetenv("DBPATH");
    unsetenv("ZPP_DEPFILE");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // exec keeps the process identifier, so the store names are known here.
    for (int n = 0; n < planted_store_names; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "/pl%.5d.%d", static_cast<int>(getpid()), n);
      const std::string link = store_directory.string() + name;
      if (symlink("../w/victim", link.c_str()) != 0) _exit(127);
    }
    std::vector<char*> argv;
    static char program[] = ZPP_BINARY;
    argv.push_back(program);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ZPP_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

}  // namespace

scratch_directory::scratch_directory() {
  char pattern[] = "/tmp/zeXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  fs::create_directory(root / "w");
  fs::create_directory(root / "t");
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void run_case(const e2e_case& c) {
  scratch_directory scratch;
  const fs::path work = scratch.root / "w";
  const fs::path store_directory = scratch.root / "t";
  const std::string w = work.string();

  for (const auto& [path, bytes] : c.files) write_file(work / path, expand(bytes, w));
  for (const auto& [path, target] : c.links) {
    fs::create_directories((work / path).parent_path());
    fs::create_symlink(expand(target, w), work / path);
  }
  const std::set<std::string> before = list_entries(work);

  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(expand(arg, w));
  const int status = run_binary(args, work, scratch.root / c.store_directory, scratch.root / "stdout", scratch.root / "stderr",
                                c.planted_store_names, c.environment);

  ASSERT_TRUE(WIFEXITED(status)) << "the run did not end by exit; wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  EXPECT_EQ(read_file(scratch.root / "stdout"), expand(c.out, w));
  EXPECT_EQ(read_file(scratch.root / "stderr"), expand(c.err, w));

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

  // Nothing but the planted links may stay in the store directory.
  std::set<std::string> store_entries = list_entries(store_directory);
  EXPECT_EQ(store_entries.size(), static_cast<std::size_t>(c.planted_store_names)) << "store file left behind";
}
