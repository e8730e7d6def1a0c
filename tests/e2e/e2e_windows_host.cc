// The Windows part of the end-to-end runner. The binary is started with
// CreateProcess as a Windows program starts another: a command line quoted
// by the rules the C run-time reads it back with, an environment block of
// its own, the standard handles on files. It starts suspended, so that its
// process identifier, and with it its store file names, are known before it
// runs; those names are taken with plain files, since links need rights
// that a user does not have on Windows.
//
// With ZPP_E2E_STANDARD_STREAMS=pipes the standard output and error are
// pipes instead, as in a build log, each drained by a thread of the runner
// into the file the case checks; a run that lost its messages on a pipe
// fails the case.
//
// Rows that need what only POSIX has are skipped by name, with the reason;
// every other row of the tables must hold on Windows as it stands.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "e2e_case.h"

namespace fs = std::filesystem;

namespace {

struct skipped_case {
  const char* name;
  const char* reason;
};

constexpr skipped_case posix_only_cases[] = {
    {"AnOutputLinkedToTheSourceIsRefused", "needs a symbolic link, which Windows lets only administrators make"},
    {"AFailedOutputWriteIsReported", "needs /dev/full, a device that always reports a full disk"},
    {"AFailedWriteOfAFullBufferIsReported", "needs /dev/full, a device that always reports a full disk"},
    {"AFailedWriteOfAFullBufferIsReportedBeforeALaterError", "needs /dev/full, a device that always reports a full disk"},
    {"AFullDiskIsReported", "needs /dev/full, a device that always reports a full disk"},
    {"OutputLinkedToTheSource", "needs a symbolic link, which Windows lets only administrators make"},
    {"OutputLinkedToTheSourceFromAbove", "needs a symbolic link, which Windows lets only administrators make"},
    {"ADevice", "needs /dev/zero, a device the Windows host has no name for"},
    {"TheServersStandardInput", "needs /dev/stdin, a name the Windows host does not give standard input"},
    {"AFifo", "needs a FIFO, which Windows has no kind of file for"},
    {"ThroughALink", "needs a symbolic link, which Windows lets only administrators make"},
    {"ThroughALinkedDirectory", "needs a symbolic link, which Windows lets only administrators make"},
    {"ALongIncludePathIsFound", "needs a path over 260 characters, which the Windows calls zpp makes do not take"},
    {"AnIncludePathAtTheSystemLimitIsFound",
     "needs a path of 4,095 characters, which the Windows calls zpp makes do not take"},
    {"ANameThatJustFitsIsProcessed",
     "needs a path of 4,095 characters, which the Windows calls zpp makes do not take"},
    {"AReadErrorNamesTheLineItStruck", "needs /proc/self/mem, a file that opens but cannot be read"},
    {"AQuoteInANameIsEscaped", "needs a file name with a double quote, which Windows does not allow"},
    {"AMessageOverSixtyFourKiBIsWrittenAndLaterOnesStillAppear",
     "needs an argument over 64 KiB; a Windows command line holds at most 32,767 characters"},
};

// One argument as CommandLineToArgv and the C run-time read it back.
std::string quote_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') quoted.append(2 * backslashes + 1, '\\');
    else quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// The environment of this process with the run's changes, as a block of
// NAME=value strings sorted as Windows keeps them.
std::string environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> variables;
  char* strings = GetEnvironmentStringsA();
  for (const char* at = strings; *at != '\0'; at += std::strlen(at) + 1) {
    const char* equals = std::strchr(at + 1, '=');  // "=C:=C:\x" names the variable "=C:"
    if (equals != nullptr) variables[std::string(at, equals)] = equals + 1;
  }
  FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : changes) {
    if (value.empty()) variables.erase(name);
    else variables[name] = value;
  }
  std::string block;
  for (const auto& [name, value] : variables) block += name + "=" + value + '\0';
  return block + '\0';
}

HANDLE open_for_child(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The binary's full path: CMake names it as the build host sees it, a path
// without a drive that is completed with the current drive. That is the
// drive of the build tree only at start-up, before a scratch directory on
// the drive of the temporary directory is made current.
std::string binary_path() {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(ZPP_BINARY, sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full) : std::string(ZPP_BINARY);
}

const std::string zpp_program = binary_path();

bool standard_streams_are_pipes() {
  const char* streams = std::getenv("ZPP_E2E_STANDARD_STREAMS");
  return streams != nullptr && std::strcmp(streams, "pipes") == 0;
}

// A pipe whose write end the run inherits as a standard handle, and a
// thread that copies what comes out of it into a file until the run's end
// closes it.
class drained_pipe {
 public:
  explicit drained_pipe(const fs::path& file) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read_end_, &write_end_, &inherited, 0)) return;
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    drain_ = std::thread([this, file] {
      std::ofstream out(file, std::ios::binary);
      char block[4096];
      DWORD count = 0;
      while (ReadFile(read_end_, block, sizeof block, &count, nullptr) && count > 0) out.write(block, count);
    });
  }
  ~drained_pipe() {
    close_write_end();
    if (drain_.joinable()) drain_.join();
    if (read_end_ != nullptr) CloseHandle(read_end_);
  }
  drained_pipe(const drained_pipe&) = delete;
  drained_pipe& operator=(const drained_pipe&) = delete;

  HANDLE write_end() const { return write_end_; }
  // The runner's copy of the write end; once the run has ended too, the
  // thread reads the end of the pipe.
  void close_write_end() {
    if (write_end_ != nullptr) CloseHandle(write_end_);
    write_end_ = nullptr;
  }

 private:
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  std::thread drain_;
};

}  // namespace

std::string work_from_root(const fs::path& work) {
  std::string path = work.string();
  if (path.size() >= 2 && path[1] == ':') path = path.substr(2);
  return path.substr(path.find_first_not_of("\\/"));
}

const char* host_skip_reason(const std::string& case_name) {
  for (const skipped_case& skipped : posix_only_cases)
    if (case_name == skipped.name) return skipped.reason;
  return nullptr;
}

run_end run_binary(const std::vector<std::string>& args, const fs::path& work, const fs::path& store_directory,
                   const fs::path& out, const fs::path& err, int planted_store_names,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  run_end end;
  const std::string& program = zpp_program;
  std::string command_line = quote_argument(program);
  for (const std::string& arg : args) command_line += " " + quote_argument(arg);

  std::vector<std::pair<std::string, std::string>> changes = {
      {"ZIRVOTMP", store_directory.string()}, {"DBPATH", ""}, {"ZPP_DEPFILE", ""}};
  changes.insert(changes.end(), environment.begin(), environment.end());
  std::string block = environment_block(changes);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_for_child("NUL", GENERIC_READ, OPEN_EXISTING);
  std::optional<drained_pipe> out_pipe;
  std::optional<drained_pipe> err_pipe;
  if (standard_streams_are_pipes()) {
    out_pipe.emplace(out);
    err_pipe.emplace(err);
    startup.hStdOutput = out_pipe->write_end();
    startup.hStdError = err_pipe->write_end();
  } else {
    startup.hStdOutput = open_for_child(out, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = open_for_child(err, GENERIC_WRITE, CREATE_ALWAYS);
  }
  PROCESS_INFORMATION process{};
  // Under a heavy load Wine now and then fails a start with an internal
  // error; a second try starts the same run.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                             block.data(), work.string().c_str(), &startup, &process);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  CloseHandle(startup.hStdInput);
  if (out_pipe) {
    out_pipe->close_write_end();
    err_pipe->close_write_end();
  } else {
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
  }
  if (!started) {
    end.description = "CreateProcess failed with error " + std::to_string(GetLastError());
    return end;
  }
  for (int n = 0; n < planted_store_names; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "pl%.5lu.%d", static_cast<unsigned long>(process.dwProcessId), n);
    std::ofstream(store_directory / name, std::ios::binary) << "secret\n";
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  out_pipe.reset();  // every byte the run wrote is in the files now
  err_pipe.reset();
  end.exited = true;
  end.status = static_cast<int>(code);
  end.description = "exit code " + std::to_string(code);
  return end;
}
