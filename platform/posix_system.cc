// Process, environment, the one drive, the current directory and commands
// on POSIX.
//
// This machine has one drive, c: (number 2), rooted at '/'; it stays
// current whatever is selected, as on DOS for a drive that does not exist.
// The current directory comes from getcwd without its leading '/', and a
// change of directory takes a program path through host_path. A command
// line goes to the interpreter named by COMSPEC (a program path as well),
// else /bin/sh, after every stream has been flushed so the command sees the
// files as the program has written them so far. An argument is quoted for
// the shell in single quotes, where no byte but the quote itself means
// anything; a quote inside becomes '\''.
#include "platform/system.h"

#include <errno.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/handles.h"
#include "platform/host_path.h"
#include "platform/posix_calls.h"
#include "platform/processor.h"
#include "platform/stream.h"

namespace {

constexpr int only_drive = 2;  // c:
constexpr const char* default_interpreter = "/bin/sh";

}  // namespace

const char* dos_getenv(const char* name) { return std::getenv(name); }

long dos_getpid() { return static_cast<long>(getpid()); }

int dos_current_drive() { return only_drive; }

void dos_select_drive(int) {}

int dos_current_directory(char* buffer, std::size_t size) {
  char host[host_path_size];
  if (active_posix_calls().getcwd(host, sizeof host) == nullptr) return -1;
  const char* directory = host[0] == '/' ? host + 1 : host;
  std::size_t length = std::strlen(directory);
  if (length >= size) {
    errno = ERANGE;
    return -1;
  }
  std::memcpy(buffer, directory, length + 1);
  return 0;
}

int dos_change_directory(const char* path) {
  char host[host_path_size];
  if (!host_path(path, host, sizeof host)) return -1;
  return active_posix_calls().chdir(host) < 0 ? -1 : 0;
}

int dos_quote_argument(const char* argument, char* out, std::size_t out_size) {
  std::size_t length = 0;
  auto put = [&](const char* bytes) {
    const std::size_t count = std::strlen(bytes);
    if (count >= out_size - length) return false;
    std::memcpy(out + length, bytes, count);
    length += count;
    return true;
  };
  if (out_size == 0 || !put("'")) return 0;
  for (const char* at = argument; *at != '\0'; ++at) {
    const char single[2] = {*at, '\0'};
    if (!put(*at == '\'' ? "'\\''" : single)) return 0;
  }
  if (!put("'")) return 0;
  out[length] = '\0';
  return static_cast<int>(length);
}

int dos_run_interpreter(const char* line) {
  dos_flush_all_streams();
  const char* interpreter = dos_getenv("COMSPEC");
  if (interpreter == nullptr || interpreter[0] == '\0') interpreter = default_interpreter;
  char host[host_path_size];
  if (!host_path(interpreter, host, sizeof host)) return -1;
  return active_posix_calls().run_interpreter(host, line);
}

void dos_exit(int status) {
  dos_flush_all_streams();
  dos_close_all_streams();
  active_posix_calls().exit(status);
  _exit(status);
}

// The processors of the affinity mask, which a container or taskset limits,
// rather than every processor of the machine.
unsigned processor_count() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}
