// The POSIX part of the test client: the server started with fork and
// exec on two pipes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "lsp_client.h"

// Runs the server as a child process with its standard input and output on two pipes, and keeps
// its process id, pipe ends and exit status in one record. start_server makes that record, reads
// and writes go through it, and destroy_server ends the child and frees it. Closing the input pipe
// gives the server end of file; its status is collected once and kept for later waits.
struct server_process {
  pid_t pid = -1;
  int to_server = -1;
  int from_server = -1;
  bool waited = false;
  int status = 0;
};

bool can_limit_address_space() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

server_process* start_server(const std::string& directory, const server_launch& launch) {
  // A server that stops reading must fail a write, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    ADD_FAILURE() << "pipe failed";
    return nullptr;
  }
  std::vector<char*> argv{const_cast<char*>(ZPP_LSP_BINARY)};
  for (const std::string& argument : launch.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  auto server = new server_process;
  server->pid = fork();
  if (server->pid == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    // Closes the child's spare pipe ends: holding the write end of its own input, the server would
    // never see end of file there.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (launch.address_space_limit != 0) {
      const rlimit limit{launch.address_space_limit, launch.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execv(ZPP_LSP_BINARY, argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process; a failed start
    // shows as status 127.
    _exit(127);
  }
  close(input[0]);
  // With this copy open, reads would not end when the server exits.
  close(output[1]);
  server->to_server = input[1];
  server->from_server = output[0];
  return server;
}

bool write_to_server(server_process& server, const std::string& bytes) {
  // One write call, so what is sent together is read together.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(server.to_server, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t read_from_server(server_process& server, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(server.from_server, buffer, size);
    if (count < 0 && errno == EINTR) continue;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }
}

void close_server_input(server_process& server) {
  if (server.to_server >= 0) close(server.to_server);
  server.to_server = -1;
}

void terminate_server(server_process& server) { kill(server.pid, SIGTERM); }

int wait_for_server(server_process& server) {
  if (!server.waited) {
    int status = 0;
    while (waitpid(server.pid, &status, 0) < 0 && errno == EINTR) {
    }
    server.waited = true;
    // A server ended by a signal has no exit code and gives -1.
    server.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return server.status;
}

void destroy_server(server_process* server) {
  if (!server) return;
  close_server_input(*server);
  // After a wait the pid may belong to another process, so it must not be killed.
  if (!server->waited && server->pid > 0) {
    kill(server->pid, SIGKILL);
    wait_for_server(*server);
  }
  close(server->from_server);
  delete server;
}
