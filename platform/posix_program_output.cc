// The program is spawned with a pipe for its standard output and
// /dev/null for its standard input and error; the pipe is read to its end
// before the child is waited for, so a long output cannot stall it.
//
// A program in conversation gets a pipe on its standard input as well. Every
// pipe end is made close-on-exec, so a child started from one thread never
// holds another child's pipe open (which would hide that pipe's end). A
// write to a program that has gone raises SIGPIPE in the writing thread:
// the signal is blocked around the write and the pending one taken back, so
// the caller sees a failed write instead of the process ending. A program
// started so watches its parent by looking at getppid, which changes when
// the parent ends.
#include "platform/program_output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

void close_if_open(long long& descriptor) {
  if (descriptor < 0) return;
  close(static_cast<int>(descriptor));
  descriptor = -1;
}

}  // namespace

int dos_run_for_output(const std::vector<std::string>& arguments, std::string& output) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawn_error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawn_error != 0) {
    close(pipe_ends[0]);
    return -1;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool dos_start_program(const std::vector<std::string>& arguments, running_program& program) {
  program = running_program{};
  if (arguments.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int input_ends[2];
  int output_ends[2];
  if (pipe2(input_ends, O_CLOEXEC) != 0) return false;
  if (pipe2(output_ends, O_CLOEXEC) != 0) {
    close(input_ends[0]);
    close(input_ends[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_ends[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawn_error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input_ends[0]);
  close(output_ends[1]);
  if (spawn_error != 0) {
    close(input_ends[1]);
    close(output_ends[0]);
    return false;
  }
  program.process = child;
  program.input = input_ends[1];
  program.output = output_ends[0];
  return true;
}

bool dos_write_program_input(running_program& program, const char* data, std::size_t size) {
  if (program.input < 0) return false;
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool written = true;
  while (size > 0) {
    ssize_t count = write(static_cast<int>(program.input), data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (errno == EPIPE) {
        // Take back the SIGPIPE this write raised, unless one was pending already.
        sigset_t pending;
        sigpending(&pending);
        timespec no_wait{0, 0};
        if (sigismember(&pending, SIGPIPE) && !sigismember(&previous, SIGPIPE))
          sigtimedwait(&pipe_signal, nullptr, &no_wait);
      }
      written = false;
      break;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

void dos_close_program_input(running_program& program) { close_if_open(program.input); }

long dos_read_program_output(running_program& program, char* buffer, std::size_t size) {
  if (program.output < 0) return -1;
  for (;;) {
    ssize_t count = read(static_cast<int>(program.output), buffer, size);
    if (count < 0 && errno == EINTR) continue;
    return count < 0 ? -1 : static_cast<long>(count);
  }
}

void dos_end_program(const running_program& program) {
  if (program.process > 0) kill(static_cast<pid_t>(program.process), SIGKILL);
}

int dos_wait_program(running_program& program) {
  close_if_open(program.input);
  close_if_open(program.output);
  if (program.process < 0) return -1;
  int status = 0;
  pid_t child = static_cast<pid_t>(program.process);
  program.process = -1;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool dos_end_with_process(long process_id) {
  if (getppid() != static_cast<pid_t>(process_id)) return false;
  // A process whose parent ends is given another parent.
  std::thread([process_id] {
    while (getppid() == static_cast<pid_t>(process_id)) usleep(100 * 1000);
    _exit(1);
  }).detach();
  return true;
}

std::string dos_own_program_path() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
  return std::string(path, static_cast<std::size_t>(length));
}
