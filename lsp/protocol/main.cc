// The zpp-lsp program: a thread reads standard input and frames messages
// into a queue; the main thread answers them one at a time on standard
// output. Diagnostics of changed documents are published once no message is
// waiting, so a burst of changes is scanned once, after its last change;
// the workspace index scans its sources one at a time while nothing waits.
//
// The standard streams and the end of the process are the platform's
// (binary streams, a read that returns what is there, an end that does not
// tear down the state the reader thread still uses).
//
// Arguments: --stdio (what language clients pass; the streams are the only
// transport) and --log FILE; without --log, ZPP_LSP_LOG names the log.
// --index-worker and the server's process id make it one of the workers
// the server starts to scan the workspace's sources; it ends with the
// server. The log is appended to, a line at a time, each flushed at once so that a
// server that ends badly still leaves its last lines.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lsp/analysis/indexed_context.h"
#include "lsp/protocol/background_index.h"
#include "lsp/protocol/message_queue.h"
#include "lsp/protocol/message_text.h"
#include "lsp/features/features.h"
#include "lsp/protocol/server.h"
#include "lsp/protocol/file_watchers.h"
#include "lsp/documents/file_changes.h"
#include "lsp/index/index_worker.h"
#include "platform/program_output.h"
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
  std::string body = message_text(message);
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::fwrite(header.data(), 1, header.size(), stdout);
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fflush(stdout);
}

struct server_arguments {
  std::string log_path;                 // empty without a log
  std::vector<std::string> ignored;     // arguments the server does not know
};

server_arguments read_arguments(int argc, char** argv) {
  server_arguments arguments;
  if (const char* from_environment = std::getenv("ZPP_LSP_LOG")) arguments.log_path = from_environment;
  for (int at = 1; at < argc; ++at) {
    std::string_view argument = argv[at];
    if (argument == "--stdio") continue;
    if (argument == "--log" && at + 1 < argc) {
      arguments.log_path = argv[++at];
    } else if (argument.substr(0, 6) == "--log=") {
      arguments.log_path = argument.substr(6);
    } else {
      arguments.ignored.emplace_back(argument);
    }
  }
  return arguments;
}

// Scans each batch of sources given on standard input, one after another,
// and writes their records on standard output (index_worker.h); ends at
// the end of its input.
int run_as_index_worker() {
  worker_tables tables;
  std::string unread;
  std::vector<char> buffer(1 << 16);
  auto write = [](const std::string& message) {
    // The server is gone when its pipe is: nothing more is worth scanning.
    if (std::fwrite(message.data(), 1, message.size(), stdout) != message.size() || std::fflush(stdout) != 0)
      dos_end_process_now(1);
  };
  try {
    for (;;) {
      worker_batch_request request;
      while (!take_worker_batch(unread, request)) {
        std::size_t count = dos_read_standard_input(buffer.data(), buffer.size());
        if (count == 0) return unread.empty() ? 0 : 2;
        unread.append(buffer.data(), count);
      }
      run_index_worker(tables, request, write);
    }
  } catch (const std::runtime_error&) {
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  dos_use_binary_standard_streams();
  if (argc == 3 && std::string_view(argv[1]) == index_worker_argument)
    dos_end_process_now(dos_end_with_process(std::atol(argv[2])) ? run_as_index_worker() : 1);
  server_arguments arguments = read_arguments(argc, argv);
  message_queue queue;
  server_state state;
  state.queue = &queue;
  state.workers.program = dos_own_program_path();
  std::FILE* log = nullptr;
  if (!arguments.log_path.empty()) {
    log = std::fopen(arguments.log_path.c_str(), "ab");
    if (log == nullptr)
      std::fprintf(stderr, "zpp-lsp: cannot open log %s: %s\n", arguments.log_path.c_str(), std::strerror(errno));
  }
  if (log != nullptr) {
    state.log = [log](const std::string& line) {
      std::fwrite(line.data(), 1, line.size(), log);
      std::fputc('\n', log);
      std::fflush(log);
    };
  }
  state.send = [&state](const nlohmann::json& message) {
    write_message(message);
    if (state.log && message.contains("method")) log_line(state, "--> " + message["method"].get<std::string>());
  };
  log_line(state, "zpp-lsp started");
  for (const std::string& argument : arguments.ignored) log_line(state, "ignored argument " + argument);
  std::thread reader(read_input, std::ref(queue));
  // The reader blocks in a read that cannot be interrupted portably, so it
  // is left to end with the process.
  reader.detach();
  framed_event event;
  while (!state.exit_requested) {
    // The index scans a source only while no message waits and more may come.
    if (!has_pending(queue) && !input_has_ended(queue) && state.initialized && !state.shutdown_requested) {
      if (run_background_work(state)) {
        // A header whose context the scan moved is told its new diagnostics.
        if (!has_pending(queue)) publish_due_diagnostics(state);
        continue;
      }
      // Edits the index takes once typing pauses: it waits for the pause,
      // or for the next message.
      if (!state.index.edited.empty() && !wait_for_event(queue, edit_pause)) continue;
    }
    // Without watchers, the disk is looked at while nothing waits.
    if (!has_pending(queue) && !input_has_ended(queue) && run_disk_check(state)) continue;
    if (!wait_for_event_until(queue, next_disk_check(state))) continue;
    if (!pop_event(queue, event)) break;
    handle_event(state, std::move(event));
    if (state.exit_requested || has_pending(queue)) continue;
    // Without watchers, the files read from disk are looked at once the
    // messages are handled.
    if (!state.watching_files) mark_disk_changes_stale(state);
    mark_moved_index_contexts_due(state);
    publish_due_diagnostics(state);
    announce_changed_outputs(state);
    register_watchers(state);
  }
  end_index_workers(state.workers);
  log_line(state, "zpp-lsp ends with status " + std::to_string(exit_status(state)));
  dos_end_process_now(exit_status(state));
}
