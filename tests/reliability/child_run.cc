// The child processes. Both kinds set up the same surroundings: the work
// directory as current directory, /dev/null as standard input, the capture
// files as standard output and error, no descriptor above 2, ZIRVOTMP set
// and DBPATH unset (so no error log is picked up). The binary's child also
// puts every signal back to its default action and unblocks all of them: a
// test runner started from a non-interactive shell may hand down SIGINT
// ignored, and the run must see what a user's shell would give it.
#include "tests/reliability/child_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/system.h"
#include "preprocessor/driver.h"

namespace {

constexpr int unprivileged_id = 65534;  // nobody
constexpr auto hung_run_limit = std::chrono::seconds(30);

// In the child: the surroundings every run gets, with standard output on
// output_fd when it is not -1; false when they cannot be made.
bool enter_run_surroundings(const scratch_directory& area, const std::string& store_directory, int output_fd = -1) {
  if (chdir(area.work().c_str()) != 0) return false;
  const int in_fd = open("/dev/null", O_RDONLY);
  const int out_fd = output_fd >= 0 ? output_fd : open(area.out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err_fd = open(area.err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) return false;
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) return false;
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  setenv("ZIRVOTMP", store_directory.empty() ? area.store().c_str() : store_directory.c_str(), 1);
  unsetenv("DBPATH");
  return true;
}

std::vector<char*> make_argv(const char* program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

void reset_signals(const std::vector<int>& ignored_signals) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  for (int signal_number : ignored_signals) signal(signal_number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

using resource_kind = decltype(RLIMIT_NOFILE);

// Lowers the soft limit of resource to limit (0 leaves it); false when that fails.
bool set_limit(resource_kind resource, rlim_t limit) {
  if (limit == 0) return true;
  struct rlimit value {};
  if (getrlimit(resource, &value) != 0) return false;
  value.rlim_cur = limit;
  return setrlimit(resource, &value) == 0;
}

// Exit status of a child that could not drop root rights or exec as nobody.
constexpr int unprivileged_start_failed = 125;

// As root: gives everything in the scratch directory to nobody, so that a
// run as nobody meets only the permission bits the test set, and becomes
// nobody; false when that fails.
bool drop_root_rights(const scratch_directory& area) {
  if (geteuid() != 0) return true;
  std::error_code error;
  lchown(area.path().c_str(), unprivileged_id, unprivileged_id);
  for (auto it = std::filesystem::recursive_directory_iterator(area.path(), error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    lchown(it->path().c_str(), unprivileged_id, unprivileged_id);
  }
  return setgroups(0, nullptr) == 0 && setgid(unprivileged_id) == 0 && setuid(unprivileged_id) == 0;
}

}  // namespace

pid_t start_in_process(const scratch_directory& area, const std::vector<std::string>& args,
                       const std::function<void()>& prepare) {
  const pid_t child = fork();
  if (child == 0) {
    if (!enter_run_surroundings(area, {})) _exit(127);
    // As a fresh program would start: an ignore inherited from whoever ran
    // the tests must not keep a signal from ending the run.
    reset_signals({});
    prepare();
    std::vector<char*> argv = make_argv("zpp", args);
    dos_exit(zpp_main(static_cast<int>(argv.size()) - 1, argv.data()));
  }
  return child;
}

int run_in_process(const scratch_directory& area, const std::vector<std::string>& args,
                   const std::function<void()>& prepare) {
  return wait_bounded(start_in_process(area, args, prepare));
}

pid_t start_binary(const scratch_directory& area, const std::vector<std::string>& args, const binary_options& options) {
  const pid_t child = fork();
  if (child == 0) {
    if (!enter_run_surroundings(area, options.store_directory, options.standard_output)) _exit(127);
    reset_signals(options.ignored_signals);
    if (!set_limit(RLIMIT_NOFILE, options.descriptor_limit) || !set_limit(RLIMIT_FSIZE, options.file_size_limit)) {
      _exit(127);
    }
    if (options.closed_standard_streams) {
      for (int fd = 0; fd <= 2; ++fd) close(fd);
    }
    if (options.unprivileged && !drop_root_rights(area)) _exit(unprivileged_start_failed);
    std::vector<char*> argv = make_argv(ZPP_BINARY, args);
    execv(ZPP_BINARY, argv.data());
    _exit(options.unprivileged ? unprivileged_start_failed : 127);
  }
  return child;
}

int run_binary(const scratch_directory& area, const std::vector<std::string>& args, const binary_options& options) {
  return wait_bounded(start_binary(area, args, options));
}

std::optional<int> run_binary_unprivileged(const scratch_directory& area, const std::vector<std::string>& args) {
  const int status = run_binary(area, args, {.unprivileged = true});
  if (WIFEXITED(status) && WEXITSTATUS(status) == unprivileged_start_failed) return std::nullopt;
  return status;
}

int wait_bounded(pid_t child) {
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + hung_run_limit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}
