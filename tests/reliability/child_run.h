// Running zpp in a child process: in-process (zpp_main in a forked child,
// with a set-up hook that may replace entries of the POSIX call table) or
// as the built binary (fork and exec). Either way the child runs in the work
// directory of a scratch directory with its own ZIRVOTMP, standard input from
// /dev/null and standard output and error captured in files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/scratch_directory.h"

// What the binary's child does before exec.
struct binary_options {
  bool unprivileged = false;        // as root: become nobody (run_binary_unprivileged)
  std::vector<int> ignored_signals{};  // set to SIG_IGN, as nohup or a shell's '&' would
  std::string store_directory{};   // ZIRVOTMP; empty for the scratch directory's t
  bool closed_standard_streams = false;  // start with descriptors 0-2 closed, as `<&- >&- 2>&-` does
  int standard_output = -1;  // a descriptor (a pipe's end) to be standard output in place of the file area.out()
  rlim_t descriptor_limit = 0;  // RLIMIT_NOFILE, as `ulimit -n` sets it; 0 leaves it
  rlim_t file_size_limit = 0;   // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it; 0 leaves it
};

// Forks; the child runs zpp_main(args) after prepare() and ends through
// dos_exit with its result. Returns the child's pid.
pid_t start_in_process(const scratch_directory& area, const std::vector<std::string>& args,
                       const std::function<void()>& prepare);
// start_in_process and wait; returns the wait status (a child still running
// after a generous limit is killed and reported as killed by SIGKILL).
int run_in_process(const scratch_directory& area, const std::vector<std::string>& args,
                   const std::function<void()>& prepare = [] {});

// Starts the binary with default dispositions for every signal but those
// named in options; returns the child's pid.
pid_t start_binary(const scratch_directory& area, const std::vector<std::string>& args,
                   const binary_options& options = {});
// start_binary and wait; returns the wait status.
int run_binary(const scratch_directory& area, const std::vector<std::string>& args, const binary_options& options = {});
// Runs the binary as a user whom permission bits bind, for tests of what a
// user may not write: as root, the child gives everything in the scratch
// directory to the unprivileged user nobody and becomes that user before
// exec. Returns the wait status, or std::nullopt when that cannot be done
// here (the test is then to be skipped).
std::optional<int> run_binary_unprivileged(const scratch_directory& area, const std::vector<std::string>& args);

// Waits for child, killing it with SIGKILL when it has not ended within a
// limit that only a hung run reaches; returns the wait status.
int wait_bounded(pid_t child);

// A wait status as words, for failure messages.
std::string describe_wait_status(int status);
