// The table of Windows calls and its real entries, and Windows errors as
// POSIX error numbers.
//
// Each real entry is a thin wrapper over one call of the Windows API (the
// byte-string "A" forms, so that program paths go to Windows byte for byte);
// none of them retries or loops, so a fake sees exactly one call per
// attempt. The active table is constant-initialised from the real one, so it
// is usable from the first instruction of the process.
#include "platform/windows_calls.h"

#include <errno.h>

namespace {

HANDLE real_create_file(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                        DWORD disposition, DWORD flags) {
  return CreateFileA(path, access, share, security, disposition, flags, nullptr);
}

BOOL real_read_file(HANDLE file, void* buffer, DWORD size, DWORD* done) {
  return ReadFile(file, buffer, size, done, nullptr);
}

BOOL real_write_file(HANDLE file, const void* buffer, DWORD size, DWORD* done) {
  return WriteFile(file, buffer, size, done, nullptr);
}

BOOL real_close_handle(HANDLE handle) { return CloseHandle(handle); }

BOOL real_set_file_pointer(HANDLE file, LONGLONG distance, LONGLONG* position, DWORD method) {
  LARGE_INTEGER move;
  move.QuadPart = distance;
  LARGE_INTEGER moved;
  if (!SetFilePointerEx(file, move, &moved, method)) return FALSE;
  *position = moved.QuadPart;
  return TRUE;
}

BOOL real_delete_file(const char* path) { return DeleteFileA(path); }

BOOL real_duplicate_handle(HANDLE source, HANDLE* target) {
  HANDLE process = GetCurrentProcess();
  return DuplicateHandle(process, source, process, target, 0, FALSE, DUPLICATE_SAME_ACCESS);
}

DWORD real_get_current_directory(DWORD size, char* buffer) { return GetCurrentDirectoryA(size, buffer); }

BOOL real_set_current_directory(const char* path) { return SetCurrentDirectoryA(path); }

// The interpreter inherits the standard handles (the only inheritable ones)
// and the environment, and runs in the current directory.
long real_run_interpreter(const char* interpreter, char* command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(interpreter, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got_code = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return got_code ? static_cast<long>(code) : -1;
}

BOOL real_set_end_of_file(HANDLE file) { return SetEndOfFile(file); }

void real_exit(int status) { ExitProcess(static_cast<UINT>(status)); }

constexpr windows_calls real_calls = {
    real_create_file,      real_read_file,           real_write_file,           real_close_handle,
    real_set_file_pointer, real_set_end_of_file,     real_delete_file,         real_duplicate_handle,     real_get_current_directory,
    real_set_current_directory, real_run_interpreter, real_exit,
};

constinit windows_calls active_calls = real_calls;

}  // namespace

windows_calls& active_windows_calls() { return active_calls; }

const windows_calls& real_windows_calls() { return real_calls; }

void restore_real_windows_calls() { active_calls = real_calls; }

void set_errno_from_windows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:  // a name Windows cannot hold names no file
    case ERROR_BAD_PATHNAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER: errno = EINVAL; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: errno = EPIPE; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_CANT_RESOLVE_FILENAME: errno = ELOOP; break;
    default: errno = EIO; break;
  }
}
