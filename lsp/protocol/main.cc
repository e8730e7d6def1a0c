// The zpp-lsp program: a thread reads standard input and frames messages
// into a queue; the main thread answers them one at a time on standard
// output. Diagnostics of changed documents are published once no message is
// waiting, so a burst of changes is scanned once, after its last change.
//
// Both streams are binary: a Content-Length counts bytes, and Windows would
// otherwise turn LF into CR LF on the way out and CR LF into LF on the way in.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "lsp/protocol/message_queue.h"
#include "lsp/protocol/server.h"

namespace {

// Returns what one read of standard input gives, as soon as any byte is
// there (a buffered stream would wait to fill its buffer); 0 at its end.
std::size_t read_some_input(char* buffer, std::size_t size) {
  for (;;) {
#ifdef _WIN32
    int count = _read(0, buffer, static_cast<unsigned>(size));
#else
    ssize_t count = read(0, buffer, size);
    if (count < 0 && errno == EINTR) continue;
#endif
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }
}

void read_input(message_queue& queue) {
  message_reader reader;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::size_t count = read_some_input(buffer.data(), buffer.size());
    if (count == 0) break;
    std::vector<framed_event> events;
    feed_bytes(reader, std::string_view(buffer.data(), count), events);
    push_events(queue, std::move(events));
  }
  end_input(queue);
}

void write_message(const nlohmann::json& message) {
  std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::fwrite(header.data(), 1, header.size(), stdout);
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  message_queue queue;
  server_state state;
  state.send = write_message;
  state.queue = &queue;
  std::thread reader(read_input, std::ref(queue));
  // The reader blocks in a read that cannot be interrupted portably, so it
  // is left to end with the process.
  reader.detach();
  framed_event event;
  while (!state.exit_requested && pop_event(queue, event)) {
    handle_event(state, event);
    if (!state.exit_requested && !has_pending(queue)) publish_due_diagnostics(state);
  }
  std::fflush(stdout);
  std::_Exit(exit_status(state));
}
