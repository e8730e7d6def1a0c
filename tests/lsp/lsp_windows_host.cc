// The Windows part of the test client: the server started with
// CreateProcess on two anonymous pipes, whose ends the test keeps are not
// inherited, so the server sees the end of its input when the test closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include "lsp_client.h"

// Runs the server as a child process and holds three handles for it: the process, the write end of
// its input and the read end of its output. start_server passes the other two pipe ends to the
// child and closes the test's copies, so each side can see the other one finish. The process
// handle stays open until destroy_server, which lets wait_for_server be called again and return
// the same exit code.
struct server_process {
  HANDLE process = nullptr;
  HANDLE to_server = nullptr;
  HANDLE from_server = nullptr;
};

namespace {

std::string full_path(const char* path) {
  char full[MAX_PATH * 4];
  // On success the length leaves out the terminating null; when the buffer is too small it is the
  // size needed, which fails the second test, and the path is returned as given.
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full) : std::string(path);
}

// Taken at start-up, while the build tree's drive is still current.
const std::string server_program = full_path(ZPP_LSP_BINARY);

}  // namespace

bool can_limit_address_space() { return false; }

server_process* start_server(const std::string& directory, const server_launch& launch) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input_read, input_write, output_read, output_write;
  if (!CreatePipe(&input_read, &input_write, &inherited, 0) || !CreatePipe(&output_read, &output_write, &inherited, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return nullptr;
  }
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read;
  startup.hStdOutput = output_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // The tests' arguments hold no quote or backslash before one.
  std::string command_line = "\"" + server_program + "\"";
  // Quotes keep an argument with blanks whole: a b is added as "a b".
  for (const std::string& argument : launch.arguments) command_line += " \"" + argument + "\"";
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt)
    started = CreateProcessA(server_program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             directory.c_str(), &startup, &process);
  CloseHandle(input_read);
  // While the test held this write end, ReadFile would not fail at the server's exit but go on
  // waiting.
  CloseHandle(output_write);
  if (!started) {
    ADD_FAILURE() << "CreateProcess failed with error " << GetLastError();
    return nullptr;
  }
  CloseHandle(process.hThread);
  auto server = new server_process;
  server->process = process.hProcess;
  server->to_server = input_write;
  server->from_server = output_read;
  return server;
}

bool write_to_server(server_process& server, const std::string& bytes) {
  DWORD written = 0;
  return server.to_server && WriteFile(server.to_server, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::size_t read_from_server(server_process& server, char* buffer, std::size_t size) {
  DWORD count = 0;
  // A pipe whose writer has gone makes ReadFile fail, which callers get as 0, the end of the
  // output.
  if (!ReadFile(server.from_server, buffer, static_cast<DWORD>(size), &count, nullptr)) return 0;
  return count;
}

void close_server_input(server_process& server) {
  if (server.to_server) CloseHandle(server.to_server);
  server.to_server = nullptr;
}

void terminate_server(server_process& server) { TerminateProcess(server.process, 1); }

int wait_for_server(server_process& server) {
  WaitForSingleObject(server.process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(server.process, &code);
  return static_cast<int>(code);
}

void destroy_server(server_process* server) {
  if (!server) return;
  close_server_input(*server);
  // A timeout of 0 only asks whether the server still runs; the wait after it is needed because
  // TerminateProcess can return before the process has ended.
  if (WaitForSingleObject(server->process, 0) == WAIT_TIMEOUT) TerminateProcess(server->process, 9);
  WaitForSingleObject(server->process, INFINITE);
  CloseHandle(server->process);
  CloseHandle(server->from_server);
  delete server;
}
