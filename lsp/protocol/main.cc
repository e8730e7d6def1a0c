// The zpp-lsp program: a thread reads standard input and frames messages
// into a queue; the main thread answers them one at a time on standard
// output. Diagnostics of changed documents are published once no message is
// waiting, so a burst of changes is scanned once, after its last change.
//
// The standard streams and the end of the process are the platform's
// (binary streams, a read that returns what is there, an end that does not
// tear down the state the reader thread still uses).
#include <cstdio>
#include <thread>

#include "lsp/protocol/message_queue.h"
#include "lsp/protocol/server.h"
#include "platform/standard_streams.h"

namespace {

void read_input(message_queue& queue) {
  message_reader reader;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::size_t count = dos_read_standard_input(buffer.data(), buffer.size());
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
  dos_use_binary_standard_streams();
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
  dos_end_process_now(exit_status(state));
}
