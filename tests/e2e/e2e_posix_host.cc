// The POSIX part of the end-to-end runner: the binary started with fork and
// exec, so that the child knows its process identifier (which exec keeps)
// and can plant links at the run's store file names before the binary
// starts. ZPP_E2E_EMULATOR, when set, names an emulator to run it in.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_case.h"

namespace fs = std::filesystem;

namespace {

constexpr rlim_t run_file_size_limit = rlim_t{256} << 20;  // far beyond any output of a case

// The words of ZPP_E2E_EMULATOR ("/usr/bin/qemu-x86_64 -cpu Nehalem"),
// split at blanks; none when it is unset or empty.
std::vector<std::string> emulator_words() {
  const char* emulator = std::getenv("ZPP_E2E_EMULATOR");
  std::istringstream text(emulator != nullptr ? emulator : "");
  std::vector<std::string> words;
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string work_from_root(const fs::path& work) { return work.string().substr(1); }

const char* host_skip_reason(const std::string&) { return nullptr; }

run_end run_binary(const std::vector<std::string>& args, const fs::path& work, const fs::path& store_directory,
                   const fs::path& out, const fs::path& err, int planted_store_names,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> emulator = emulator_words();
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
    // An emulator named by ZPP_E2E_EMULATOR runs the binary (qemu-user
    // keeps the process identifier as exec does).
    std::vector<char*> argv;
    for (std::string& word : emulator) argv.push_back(word.data());
    static char program[] = ZPP_BINARY;
    argv.push_back(program);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run_end end;
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : 0;
  end.description = "wait status " + std::to_string(status);
  return end;
}
