// The server's handling of events in this process, with a queue the test
// fills itself: what a client cannot time exactly (which messages are still
// queued when a request is handled) is laid out here.
#include <gtest/gtest.h>

#include "lsp/protocol/message_queue.h"
#include "lsp/protocol/server.h"

using nlohmann::json;

namespace {

constexpr int request_cancelled = -32800;
constexpr int content_modified = -32801;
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

json notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json whole_change(const std::string& uri, int version, const std::string& text) {
  return notification("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                 {"contentChanges", {{{"text", text}}}}});
}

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

// A change of the document queued while a request waits for its analysis
// stops that analysis: the request is answered with -32801, and once the
// change is applied the next request sees the new text.
TEST(ServerEvents, AQueuedChangeSupersedesTheAnalysisARequestWaitsFor) {
  recording_server server;
  const std::string uri = "file:///nowhere/main.c";
  handle_event(server.state, event_of(request(1, "initialize")));
  handle_event(server.state, event_of(notification("textDocument/didOpen",
                                                   {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1},
                                                                      {"text", "$define A 1\nA\n"}}}})));
  std::vector<framed_event> queued{event_of(whole_change(uri, 2, "$define A 2\nA\n"))};
  push_events(server.queue, std::move(queued));
  const json hover = request(2, "textDocument/hover",
                             {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 0}}}});
  handle_event(server.state, event_of(hover));
  ASSERT_FALSE(server.sent.empty());
  EXPECT_EQ(server.sent.back()["id"], 2);
  EXPECT_EQ(server.sent.back()["error"]["code"], content_modified) << server.sent.back().dump();
  framed_event change;
  ASSERT_TRUE(pop_event(server.queue, change));
  handle_event(server.state, change);
  handle_event(server.state, event_of(hover));
  EXPECT_NE(server.sent.back()["result"]["contents"]["value"].get<std::string>().find("`2`"), std::string::npos)
      << server.sent.back().dump();
}

// While an analysis is watched, a message read stops it only when it
// supersedes it: a cancel of its request, a change, open or close of its
// document; never a request about it, a cancel of another request, or a
// change of another document.
TEST(ServerEvents, OnlyASupersedingMessageStopsTheWatchedAnalysis) {
  const std::string uri = "file:///nowhere/main.c";
  struct row {
    const char* name;
    json message;
    stop_reason reason;
  };
  const row rows[] = {
      {"a cancel of its request", cancel(5), stop_reason::cancelled},
      {"a change of its document", whole_change(uri, 3, "x"), stop_reason::content_modified},
      {"a close of its document", notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}}),
       stop_reason::content_modified},
      {"a cancel of another request", cancel(6), stop_reason::none},
      {"a change of another document", whole_change(uri + "x", 3, "x"), stop_reason::none},
      {"a request about its document", request(7, "textDocument/hover", {{"textDocument", {{"uri", uri}}}}),
       stop_reason::none},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message_queue queue;
    watch_analysis(queue, uri, "5");
    std::vector<framed_event> events{event_of(r.message)};
    push_events(queue, std::move(events));
    EXPECT_EQ(queue.stop.load(), r.reason != stop_reason::none);
    EXPECT_EQ(end_watch(queue), r.reason);
    EXPECT_FALSE(queue.stop.load()) << "the flag outlived its watch";
  }
}

// A long document's text takes the room it needs and a little more as
// typing makes it grow, and keeps it: its first typed character once moved
// it to a buffer of twice its size, held as long as the document.
TEST(ServerEvents, ATextThatGrowsTakesLittleMoreRoom) {
  recording_server server;
  const std::string uri = "file:///nowhere/long.c";
  handle_event(server.state, event_of(request(1, "initialize")));
  handle_event(server.state, event_of(notification("textDocument/didOpen",
                                                   {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1},
                                                                      {"text", std::string(2 << 20, 'x') + "\n"}}}})));
  const std::string& text = server.state.documents.at(uri).text;
  for (int version = 2; version < 40; ++version) {
    const json range = {{"start", {{"line", 0}, {"character", version * 1000}}}, {"end", {{"line", 0}, {"character", version * 1000}}}};
    handle_event(server.state, event_of(notification("textDocument/didChange",
                                                     {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                      {"contentChanges", {{{"range", range}, {"text", std::string(4096, 'y')}}}}})));
  }
  EXPECT_EQ(text.size(), (2u << 20) + 1 + 38 * 4096);
  EXPECT_EQ(text.substr(2000, 4096), std::string(4096, 'y'));
  EXPECT_LT(text.capacity(), text.size() + (1u << 18));
}
