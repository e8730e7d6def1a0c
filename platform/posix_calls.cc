// The table of POSIX calls and its real entries.
//
// Each real entry is a thin wrapper that converts the POSIX result types to
// the table's; none of them retries or loops, that is left to the callers in
// handles.cc and system.cc, so a fake sees exactly one call per attempt. The
// active table is constant-initialised from the real one, so it is usable
// from the first instruction of the process (and in a forked child) without
// any set-up call.
#include "platform/posix_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int real_open(const char* path, int flags, unsigned permission) {
  return ::open(path, flags, static_cast<mode_t>(permission));
}

long real_read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

long real_read_at(int fd, void* buffer, std::size_t size, long long offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

long real_write(int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); }

int real_close(int fd) { return ::close(fd); }

long real_seek(int fd, long offset, int whence) { return ::lseek(fd, offset, whence); }

int real_truncate(int fd, long size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

int real_unlink(const char* path) { return ::unlink(path); }

int real_dup2(int from, int to) { return ::dup2(from, to); }

char* real_getcwd(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }

int real_chdir(const char* path) { return ::chdir(path); }

// Spawns the interpreter (searched along PATH when the name has no '/') and
// waits for it. A child ended by a signal reports 128 plus the signal
// number, as a shell does, so it never looks like success.
int real_run_interpreter(const char* interpreter, const char* line) {
  char* arguments[] = {const_cast<char*>(interpreter), const_cast<char*>("-c"),
                       const_cast<char*>(line), nullptr};
  pid_t child = 0;
  int spawn_error = posix_spawnp(&child, interpreter, nullptr, nullptr, arguments, environ);
  if (spawn_error != 0) {
    errno = spawn_error;
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void real_exit(int status) { ::_exit(status); }

constexpr posix_calls real_calls = {
    real_open,     real_read,   real_read_at, real_write,  real_close, real_seek,
    real_truncate, real_unlink, real_dup2,    real_getcwd, real_chdir, real_run_interpreter,
    real_exit,
};

constinit posix_calls active_calls = real_calls;

}  // namespace

posix_calls& active_posix_calls() { return active_calls; }

const posix_calls& real_posix_calls() { return real_calls; }

void restore_real_posix_calls() { active_calls = real_calls; }
