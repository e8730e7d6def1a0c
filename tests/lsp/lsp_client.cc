// The client reads the server's output through a buffer and splits it by
// Content-Length, as an editor does; an answer that never comes ends the
// test through ctest's timeout, a malformed frame fails it at once.
#include "lsp_client.h"

#include <gtest/gtest.h>

#include <cctype>

using nlohmann::json;

lsp_client::lsp_client(const std::string& directory, const server_launch& launch)
    : server_(start_server(directory, launch)) {}

void lsp_client::send_raw(const std::string& bytes) { EXPECT_TRUE(write_to_server(*server_, bytes)); }

// The length counts the bytes of the dumped UTF-8 body, not its characters: {"jsonrpc":"2.0"} goes
// out with Content-Length: 17.
void lsp_client::send(const json& message) {
  std::string body = message.dump();
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::int64_t lsp_client::send_request(const std::string& method, const json& params) {
  std::int64_t id = next_id_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return id;
}

void lsp_client::notify(const std::string& method, const json& params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Tries to cut a frame from the buffer before each read, as one read may bring part of a frame or
// several at once. Null stands for the end of the output, which is no failure here, and also for a
// malformed header, which is.
json lsp_client::receive() {
  char chunk[4096];
  for (;;) {
    std::size_t header_end = buffered_.find("\r\n\r\n");
    if (header_end != std::string::npos) {
      const std::string field = "Content-Length: ";
      if (buffered_.compare(0, field.size(), field) != 0) {
        ADD_FAILURE() << "a frame without Content-Length: " << buffered_.substr(0, 80);
        return nullptr;
      }
      std::size_t length = std::stoul(buffered_.substr(field.size(), header_end - field.size()));
      // With "Content-Length: 17" header_end is 18, the body starts at 22 and the frame is whole
      // once 39 bytes are buffered. Until then the loop reads on and parses the header again.
      if (buffered_.size() >= header_end + 4 + length) {
        json message = json::parse(buffered_.substr(header_end + 4, length), nullptr, false);
        // Only this frame goes; bytes of the next one stay and must start the buffer, where the
        // header check expects them.
        buffered_.erase(0, header_end + 4 + length);
        EXPECT_FALSE(message.is_discarded()) << "the server sent a body that is not JSON";
        return message;
      }
    }
    std::size_t count = read_from_server(*server_, chunk, sizeof chunk);
    if (count == 0) return nullptr;
    buffered_.append(chunk, count);
  }
}

json lsp_client::answer_to(std::int64_t id) {
  for (;;) {
    json message = receive();
    if (message.is_null()) {
      ADD_FAILURE() << "the server's output ended before the answer to request " << id;
      return nullptr;
    }
    // A message with both id and method is a request from the server, whose ids may equal ours.
    // Answers to other ids are put aside too and not looked for here again, so await answers in
    // the order they arrive.
    if (message.contains("id") && message["id"] == id && !message.contains("method")) return message;
    notifications.push_back(std::move(message));
  }
}

json lsp_client::request(const std::string& method, const json& params) {
  return answer_to(send_request(method, params));
}

json lsp_client::initialize(json params) {
  if (!params.contains("capabilities")) params["capabilities"] = json::object();
  json answer = request("initialize", params);
  notify("initialized", json::object());
  // An error answer has no result and gives null.
  return answer.value("result", json());
}

// Searches the kept messages first, oldest first, and removes the one it returns, so repeated
// calls give successive publications for the same uri.
json lsp_client::diagnostics_for(const std::string& uri) {
  for (;;) {
    for (auto at = notifications.begin(); at != notifications.end(); ++at) {
      if ((*at)["method"] == "textDocument/publishDiagnostics" && (*at)["params"]["uri"] == uri) {
        json diagnostics = (*at)["params"]["diagnostics"];
        notifications.erase(at);
        return diagnostics;
      }
    }
    json message = receive();
    if (message.is_null()) {
      ADD_FAILURE() << "the server's output ended before diagnostics for " << uri;
      return nullptr;
    }
    notifications.push_back(std::move(message));
  }
}

int lsp_client::finish() {
  // The input must be closed before the wait: a server still waiting for input would never end its
  // output, and wait_exit reads up to that end.
  close_server_input(*server_);
  return wait_exit();
}

void lsp_client::terminate() {
  terminate_server(*server_);
  wait_for_server(*server_);
}

int lsp_client::wait_exit() {
  // What the server still writes is read, so a full pipe cannot stop it,
  // and kept with the notifications.
  for (json message; !(message = receive()).is_null();) notifications.push_back(std::move(message));
  return wait_for_server(*server_);
}

std::string file_uri(const std::string& path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  std::string generic = path;
  for (char& c : generic)
    if (c == '\\') c = '/';
  const bool drive = generic.size() >= 2 && generic[1] == ':';
  if (drive) uri += '/';
  for (std::size_t at = 0; at < generic.size(); ++at) {
    // As a signed char, a byte above 127 could be negative, which std::isalnum does not allow and
    // which would index digits out of range. Byte 0xC3 gives digits 12 and 3, so %C3.
    const unsigned char c = static_cast<unsigned char>(generic[at]);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || (drive && at == 1)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  return uri;
}
