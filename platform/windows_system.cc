// Process, environment, drives, directories and commands on Windows.
//
// Drives are Windows' own, a: to z:, each with a current directory of its
// own. Windows keeps only the current directory of the process; the
// directory last current on each other drive is kept, as cmd.exe and the C
// run-time keep it, in the environment variable "=X:" ("=D:" holds
// "D:\src"), which Windows itself reads to resolve a drive-relative path
// such as "D:" or "D:x". Selecting a drive goes to that drive's remembered
// directory (its root when none is remembered); changing the directory of
// a drive that is not current only remembers it, as on DOS.
//
// A command line runs as `"COMSPEC" /c line`, else `cmd.exe /s /c "line"`:
// with /s cmd.exe takes off exactly the outer quotes added here, so the line
// arrives as it was built whatever quotes it holds. A file name is quoted
// for cmd.exe in double quotes, which keep blanks and & | < > ( ) ^ ; ,
// literal; '"', '%' and '!' and control bytes have no safe quoting there
// (a quote ends the quoting, '%' and '!' expand variables even inside it),
// so a name holding one is refused.
#include "platform/system.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_path.h"
#include "platform/processor.h"
#include "platform/stream.h"
#include "platform/windows_calls.h"

namespace {

constexpr int drive_count = 26;
constexpr const char* default_interpreter = "cmd.exe";
constexpr std::size_t command_line_room = 2 * host_path_size + 64;

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The current directory of the process with its drive ("C:\x"); false when
// it cannot be read or does not fit.
bool read_current_directory(char* buffer, DWORD size) {
  const DWORD length = active_windows_calls().get_current_directory(size, buffer);
  if (length == 0) {
    set_errno_from_windows(GetLastError());
    return false;
  }
  if (length >= size) {
    errno = ERANGE;
    return false;
  }
  return true;
}

// The drive number of a full path, or -1 for one without a drive letter.
int drive_of(const char* path) { return has_drive_prefix(path) ? upper_case(path[0]) - 'A' : -1; }

// "=X:", the variable that holds the directory last current on drive X.
void name_drive_variable(int drive, char (&name)[4]) {
  name[0] = '=';
  name[1] = static_cast<char>('A' + drive);
  name[2] = ':';
  name[3] = '\0';
}

void remember_directory(const char* full_path) {
  const int drive = drive_of(full_path);
  if (drive < 0) return;
  char name[4];
  name_drive_variable(drive, name);
  SetEnvironmentVariableA(name, full_path);
}

// Remembers the directory of the current drive before the process leaves it.
void remember_current_directory() {
  char current[host_path_size];
  if (read_current_directory(current, sizeof current)) remember_directory(current);
}

bool is_directory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when the interpreter's file name is cmd.exe (or cmd), any case.
bool is_cmd(const char* interpreter) {
  const char* name = interpreter;
  for (const char* at = interpreter; *at != '\0'; ++at)
    if (is_path_separator(*at) || *at == ':') name = at + 1;
  return _stricmp(name, "cmd.exe") == 0 || _stricmp(name, "cmd") == 0;
}

}  // namespace

const char* dos_getenv(const char* name) { return std::getenv(name); }

long dos_getpid() { return static_cast<long>(GetCurrentProcessId()); }

int dos_current_drive() {
  char current[host_path_size];
  if (!read_current_directory(current, sizeof current)) return -1;
  return drive_of(current);
}

void dos_select_drive(int drive) {
  if (drive < 0 || drive >= drive_count || drive == dos_current_drive()) return;
  char name[4];
  name_drive_variable(drive, name);
  char target[host_path_size];
  const DWORD length = GetEnvironmentVariableA(name, target, sizeof target);
  const char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
  remember_current_directory();
  // A remembered directory that is gone leaves the drive's root; a drive
  // that does not exist leaves everything as it was.
  if (length > 0 && length < sizeof target && active_windows_calls().set_current_directory(target)) return;
  active_windows_calls().set_current_directory(root);
}

int dos_current_directory(char* buffer, std::size_t size) {
  char current[host_path_size];
  if (!read_current_directory(current, sizeof current)) return -1;
  // "C:\x\y" is reported as "x\y"; a network path loses its leading "\\".
  const char* directory = drive_of(current) >= 0 ? current + 2 : current;
  while (is_path_separator(*directory)) ++directory;
  const std::size_t length = std::strlen(directory);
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
  const int drive = drive_of(host);
  if (drive >= 0 && drive != dos_current_drive()) {
    // Another drive's directory changes without that drive becoming current.
    char full[host_path_size];
    const DWORD length = GetFullPathNameA(host, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full || !is_directory(full)) {
      errno = length >= sizeof full ? ENAMETOOLONG : ENOENT;
      return -1;
    }
    remember_directory(full);
    return 0;
  }
  if (!active_windows_calls().set_current_directory(host)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  remember_current_directory();
  return 0;
}

int dos_quote_argument(const char* argument, char* out, std::size_t out_size) {
  std::size_t length = 0;
  auto put = [&](char c) {
    if (length + 1 >= out_size) return false;
    out[length++] = c;
    return true;
  };
  if (!put('"')) return 0;
  for (const char* at = argument; *at != '\0'; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c == '"' || c == '%' || c == '!') return 0;
    if (!put(*at)) return 0;
  }
  if (!put('"')) return 0;
  out[length] = '\0';
  return static_cast<int>(length);
}

int dos_run_interpreter(const char* line) {
  dos_flush_all_streams();
  const char* interpreter = dos_getenv("COMSPEC");
  if (interpreter == nullptr || interpreter[0] == '\0') interpreter = default_interpreter;
  char host[host_path_size];
  if (!host_path(interpreter, host, sizeof host)) return -1;
  if (std::strchr(host, '"') != nullptr) {
    errno = ENOENT;
    return -1;
  }
  static char command_line[command_line_room];
  const int length = is_cmd(host) ? std::snprintf(command_line, sizeof command_line, "\"%s\" /s /c \"%s\"", host, line)
                                  : std::snprintf(command_line, sizeof command_line, "\"%s\" /c %s", host, line);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof command_line) {
    errno = E2BIG;
    return -1;
  }
  const long result = active_windows_calls().run_interpreter(nullptr, command_line);
  if (result < 0) set_errno_from_windows(GetLastError());
  return static_cast<int>(result);
}

void dos_exit(int status) {
  dos_flush_all_streams();
  dos_close_all_streams();
  active_windows_calls().exit(status);
  ExitProcess(static_cast<UINT>(status));
}

// The processors of every group the process may run on.
unsigned processor_count() {
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}
