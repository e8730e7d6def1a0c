// The program is started with an anonymous pipe for its standard output
// and NUL for its standard input and error; only those three handles are
// inherited. Its command line quotes each argument as the C run-time reads
// it back (backslashes doubled before a quote, a quote escaped). The pipe
// is read to its end before the child is waited for.
#include "platform/program_output.h"

#include <windows.h>

namespace {

void append_quoted(std::string& line, const std::string& argument) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') line.append(backslashes * 2 + 1, '\\');
    else line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int dos_run_for_output(const std::vector<std::string>& arguments, std::string& output) {
  if (arguments.empty()) return -1;
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    append_quoted(line, argument);
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = open_null(GENERIC_READ);
  HANDLE error = open_null(GENERIC_WRITE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = write_end;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &startup, &process);
  CloseHandle(write_end);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  if (!started) {
    CloseHandle(read_end);
    return -1;
  }
  CloseHandle(process.hThread);
  char buffer[1 << 16];
  DWORD count = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0) output.append(buffer, count);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  BOOL got_code = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return got_code ? static_cast<int>(code) : -1;
}
