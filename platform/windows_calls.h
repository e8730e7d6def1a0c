// The one table through which the platform layer calls Windows.
//
// Every call that reads or changes a file, a handle, the directory or the
// process goes through active_windows_calls(), so a test can replace one
// entry (a WriteFile that reports a full disk, a CloseHandle that fails)
// and put everything back with restore_real_windows_calls(). An entry
// fails as Windows does: it returns FALSE (or INVALID_HANDLE_VALUE) after
// SetLastError. A fake that reports a failed close must still close the
// real handle. The calls that only ask
// (GetFileAttributes, GetFileInformationByHandle, GetFileType, GetStdHandle,
// the token calls) and the thread and console calls go to Windows directly.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct windows_calls {
  HANDLE (*create_file)(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                        DWORD disposition, DWORD flags);
  BOOL (*read_file)(HANDLE file, void* buffer, DWORD size, DWORD* done);
  BOOL (*write_file)(HANDLE file, const void* buffer, DWORD size, DWORD* done);
  BOOL (*close_handle)(HANDLE handle);
  BOOL (*set_file_pointer)(HANDLE file, LONGLONG distance, LONGLONG* position, DWORD method);
  // Makes the file end at its file pointer.
  BOOL (*set_end_of_file)(HANDLE file);
  BOOL (*delete_file)(const char* path);
  BOOL (*duplicate_handle)(HANDLE source, HANDLE* target);
  // The current directory with its drive ("C:\x"); the length, or 0 on failure.
  DWORD (*get_current_directory)(DWORD size, char* buffer);
  BOOL (*set_current_directory)(const char* path);
  // Starts the interpreter with its command line, waits, and returns its
  // exit code, or -1 (with the last error set) when it could not start.
  long (*run_interpreter)(const char* interpreter, char* command_line);
  // Ends the process; an in-process harness may replace it.
  void (*exit)(int status);
};

// The calls in force; tests may assign single entries.
windows_calls& active_windows_calls();
// The real Windows calls.
const windows_calls& real_windows_calls();
void restore_real_windows_calls();

// Sets errno from a Windows error code (GetLastError()): the nearest POSIX
// error number, EIO for the rest.
void set_errno_from_windows(DWORD error);
