// The server's handling of events in this process, with a queue the test
// fills itself: what a client cannot time exactly (which messages are still
// queued when a request is handled) is laid out here.
#include <gtest/gtest.h>

#include "lsp/protocol/message_queue.h"
#include "lsp/protocol/server.h"

using nlohmann::json;

namespace {

constexpr int request_cancelled = -32800;
constexpr std::size_t cancelled_ids_bound = 4096;

struct recording_server {
  message_queue queue;
  server_state state;
  std::vector<json> sent;
  recording_server() {
    state.send = [this](const json& message) { sent.push_back(message); };
    state.queue = &queue;
  }
};

framed_event event_of(const json& message) { return {framed_kind::message, message.dump(), {}}; }

json request(int id, const std::string& method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json cancel(int id) { return {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}}; }

json symbols_request(int id) {
  return request(id, "textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///nowhere/absent.c"}}}});
}

}  // namespace

// Cancels of requests that never come are remembered up to a bound: with
// exactly the bound remembered, a cancel among them still cancels its
// request; one more, and the remembered cancels are forgotten at once.
TEST(ServerEvents, TheCancelSetHoldsExactlyItsBound) {
  const struct {
    std::size_t remembered;
    bool cancelled;
  } rows[] = {{cancelled_ids_bound, true}, {cancelled_ids_bound + 1, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.remembered);
    recording_server server;
    handle_event(server.state, event_of(request(1, "initialize")));
    // The cancel of request 7 and others for ids never used, all queued
    // while request 2 is handled, which takes them out of the queue.
    std::vector<framed_event> cancels{event_of(cancel(7))};
    for (std::size_t n = 1; n < r.remembered; ++n) cancels.push_back(event_of(cancel(100000 + static_cast<int>(n))));
    push_events(server.queue, std::move(cancels));
    handle_event(server.state, event_of(symbols_request(2)));
    EXPECT_FALSE(has_pending(server.queue));
    handle_event(server.state, event_of(symbols_request(7)));
    ASSERT_EQ(server.sent.size(), 3u);
    const json& answer = server.sent.back();
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer.contains("error") && answer["error"]["code"] == request_cancelled, r.cancelled) << answer.dump();
  }
}
