// A small JSON-RPC client for the protocol tests: it starts the built
// zpp-lsp with pipes on its standard input and output, frames what it
// sends and reads the framed answers back, keeping the notifications the
// server sends between answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The host's part: the running server and its two pipes (lsp_posix_host.cc, lsp_windows_host.cc).
struct server_process;

// How the server is started: its arguments and a limit of its address space.
struct server_launch {
  std::vector<std::string> arguments;
  std::size_t address_space_limit = 0;  // bytes; 0 for none
};

// Starts the server in directory and returns it, for destroy_server to end; null after a failed start, which fails the test.
server_process* start_server(const std::string& directory, const server_launch& launch);
// Returns whether start_server can limit the server's address space here (not
// on Windows, nor in a sanitizer build, whose shadow memory needs far more).
bool can_limit_address_space();
// Writes bytes to the server's input; false when the pipe is closed.
bool write_to_server(server_process& server, const std::string& bytes);
// Reads up to size bytes of the server's output into buffer; 0 at its end.
std::size_t read_from_server(server_process& server, char* buffer, std::size_t size);
// Closes the server's input, so it sees the end of input.
void close_server_input(server_process& server);
// Asks the server to end from outside, as a session manager does: SIGTERM on
// POSIX, TerminateProcess on Windows.
void terminate_server(server_process& server);
// Waits for the server to end and returns its exit status (-1 when a signal ended it).
int wait_for_server(server_process& server);
// Ends the server if it still runs and releases the pipes.
void destroy_server(server_process* server);

struct server_deleter {
  void operator()(server_process* server) const { destroy_server(server); }
};

class lsp_client {
 public:
  // Starts zpp-lsp in directory.
  explicit lsp_client(const std::string& directory = ".", const server_launch& launch = {});

  // Sends one message, framed.
  void send(const nlohmann::json& message);
  // Sends bytes as they are, header and all.
  void send_raw(const std::string& bytes);
  // Sends a request with the next id and returns that id.
  std::int64_t send_request(const std::string& method, const nlohmann::json& params);
  // Sends a notification.
  void notify(const std::string& method, const nlohmann::json& params);
  // Returns the next message the server sends; null at the end of its output.
  nlohmann::json receive();
  // Returns the answer to request id, keeping the notifications before it.
  nlohmann::json answer_to(std::int64_t id);
  // Sends a request and returns its answer (the whole message: result or error).
  nlohmann::json request(const std::string& method, const nlohmann::json& params);
  // Sends initialize (with params) and initialized; returns the initialize result.
  nlohmann::json initialize(nlohmann::json params = nlohmann::json::object());
  // Returns the next diagnostics published for uri, reading on until they come.
  nlohmann::json diagnostics_for(const std::string& uri);
  // Closes the server's input and returns its exit status; what the server
  // wrote until its end is kept in notifications.
  int finish();
  // Returns the exit status once the server ended by itself.
  int wait_exit();
  // Ends the server from outside (terminate_server) and waits for it.
  void terminate();

  std::vector<nlohmann::json> notifications;  // notifications received and not yet taken

 private:
  std::unique_ptr<server_process, server_deleter> server_;
  std::string buffered_;
  std::int64_t next_id_ = 1;
};

// The file: URI of an absolute path (UTF-8), as an editor would send it:
// every byte but letters, digits, "-._~" and '/' percent-encoded.
std::string file_uri(const std::string& path);
