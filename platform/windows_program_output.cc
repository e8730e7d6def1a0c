// The program is started with an anonymous pipe for its standard output
// and NUL for its standard input and error; only those three handles are
// inherited. Its command line quotes each argument as the C run-time reads
// it back (backslashes doubled before a quote, a quote escaped). The pipe
// is read to its end before the child is waited for.
//
// A program in conversation gets a pipe on its standard input as well, and
// inherits exactly its three standard handles (a handle list), so that a
// child started meanwhile never holds another child's pipe open, which
// would keep that pipe from ever reaching its end. It runs without a
// console (it talks only through its pipes), so that none is made for it:
// a console host made for a child would inherit the caller's handles and
// outlive both. Each is put in a job that ends it when the caller ends.
#include "platform/program_output.h"

#include <windows.h>

#include <cstdint>
#include <thread>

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

void close_if_open(long long& handle) {
  if (handle < 0) return;
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)));
  handle = -1;
}

HANDLE handle_of(long long handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }

long long number_of(HANDLE handle) { return static_cast<long long>(reinterpret_cast<std::intptr_t>(handle)); }

std::string command_line_of(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    append_quoted(line, argument);
  }
  return line;
}

// The job every program started in conversation is put in: it ends them
// all when this process ends, however it ends, since the last handle to
// the job closes with it.
HANDLE children_job() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    if (made != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;
  }();
  return job;
}

}  // namespace

int dos_run_for_output(const std::vector<std::string>& arguments, std::string& output) {
  if (arguments.empty()) return -1;
  std::string line = command_line_of(arguments);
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

bool dos_start_program(const std::vector<std::string>& arguments, running_program& program) {
  program = running_program{};
  if (arguments.empty()) return false;
  std::string line = command_line_of(arguments);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr, output_write = nullptr;
  if (!CreatePipe(&input_read, &input_write, &inherit, 0)) return false;
  if (!CreatePipe(&output_read, &output_write, &inherit, 0)) {
    CloseHandle(input_read);
    CloseHandle(input_write);
    return false;
  }
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE error = open_null(GENERIC_WRITE);
  HANDLE inherited[3] = {input_read, output_write, error};
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_memory(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &list_size) &&
                UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          error != INVALID_HANDLE_VALUE ? sizeof inherited : 2 * sizeof(HANDLE),
                                          nullptr, nullptr);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input_read;
  startup.StartupInfo.hStdOutput = output_write;
  startup.StartupInfo.hStdError = error != INVALID_HANDLE_VALUE ? error : nullptr;
  if (listed) startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                DETACHED_PROCESS | CREATE_SUSPENDED | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
                                nullptr, nullptr,
                                &startup.StartupInfo, &process);
  if (listed) DeleteProcThreadAttributeList(attributes);
  CloseHandle(input_read);
  CloseHandle(output_write);
  if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  if (!started) {
    CloseHandle(input_write);
    CloseHandle(output_read);
    return false;
  }
  // In the job before it runs a single instruction, so it cannot outlive this process.
  if (HANDLE job = children_job()) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  program.process = number_of(process.hProcess);
  program.input = number_of(input_write);
  program.output = number_of(output_read);
  return true;
}

bool dos_write_program_input(running_program& program, const char* data, std::size_t size) {
  if (program.input < 0) return false;
  while (size > 0) {
    DWORD count = 0;
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!WriteFile(handle_of(program.input), data, chunk, &count, nullptr) || count == 0) return false;
    data += count;
    size -= count;
  }
  return true;
}

void dos_close_program_input(running_program& program) { close_if_open(program.input); }

long dos_read_program_output(running_program& program, char* buffer, std::size_t size) {
  if (program.output < 0) return -1;
  DWORD count = 0;
  DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (ReadFile(handle_of(program.output), buffer, chunk, &count, nullptr)) return static_cast<long>(count);
  // The program's end of the pipe closed: that is the output's end.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void dos_end_program(const running_program& program) {
  if (program.process >= 0) TerminateProcess(handle_of(program.process), 1);
}

int dos_wait_program(running_program& program) {
  close_if_open(program.input);
  close_if_open(program.output);
  if (program.process < 0) return -1;
  HANDLE process = handle_of(program.process);
  program.process = -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  BOOL got_code = GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return got_code ? static_cast<int>(code) : -1;
}

bool dos_end_with_process(long process_id) {
  HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
  if (watched == nullptr) return false;
  std::thread([watched] {
    WaitForSingleObject(watched, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
  }).detach();
  return true;
}

std::string dos_own_program_path() {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  return std::string(path, length);
}
