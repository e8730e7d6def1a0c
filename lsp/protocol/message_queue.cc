// A mutex and a condition variable around a deque: the reader pushes what
// each read completed, the server takes events one by one and looks ahead
// for cancellations.
//
// While an analysis runs, each event pushed (and each already queued when
// it starts) is checked, under the lock, for one that supersedes it. Only a
// body that names the document's URI (or a cancel, for a request) is
// parsed, so the reader does not parse every message twice; a URI the
// client escaped in its JSON is missed, which costs only the early stop.
#include "lsp/protocol/message_queue.h"

#include <utility>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

stop_reason stop_reason_of(const framed_event& event, const std::string& uri, const std::string& id) {
  if (event.kind != framed_kind::message) return stop_reason::none;
  const bool may_cancel = !id.empty() && event.body.find("$/cancelRequest") != std::string::npos;
  const bool may_change = event.body.find(uri) != std::string::npos;
  if ((!may_cancel && !may_change) || nests_deeper_than(event.body, max_nesting_depth)) return stop_reason::none;
  try {
    const json message = json::parse(event.body, nullptr, false);
    if (!message.is_object() || message.contains("id") || !message.contains("params") ||
        !message["params"].is_object())
      return stop_reason::none;
    const json& params = message["params"];
    const json method = message.value("method", json());
    if (method == "$/cancelRequest") {
      return params.contains("id") && params["id"].dump() == id ? stop_reason::cancelled : stop_reason::none;
    }
    if (method != "textDocument/didChange" && method != "textDocument/didClose" && method != "textDocument/didOpen")
      return stop_reason::none;
    const json document = params.value("textDocument", json());
    return document.is_object() && document.value("uri", json()) == uri ? stop_reason::content_modified
                                                                          : stop_reason::none;
  } catch (...) {
    // The reader thread must not end; the analysis just runs on.
    return stop_reason::none;
  }
}

// Sets the stop flag when event supersedes the watched analysis; the lock is held.
void check_for_stop(message_queue& queue, const framed_event& event) {
  if (queue.watched_uri.empty() || queue.reason != stop_reason::none) return;
  const stop_reason reason = stop_reason_of(event, queue.watched_uri, queue.watched_id);
  if (reason == stop_reason::none) return;
  queue.reason = reason;
  queue.stop.store(true, std::memory_order_relaxed);
}

}  // namespace

void push_events(message_queue& queue, std::vector<framed_event>&& events) {
  if (events.empty()) return;
  {
    std::lock_guard hold(queue.lock);
    for (auto& event : events) {
      check_for_stop(queue, event);
      queue.events.push_back(std::move(event));
    }
  }
  queue.arrived.notify_one();
}

void end_input(message_queue& queue) {
  {
    std::lock_guard hold(queue.lock);
    queue.input_ended = true;
  }
  queue.arrived.notify_one();
}

bool pop_event(message_queue& queue, framed_event& event) {
  std::unique_lock hold(queue.lock);
  queue.arrived.wait(hold, [&] { return !queue.events.empty() || queue.input_ended; });
  if (queue.events.empty()) return false;
  event = std::move(queue.events.front());
  queue.events.pop_front();
  return true;
}

bool wait_for_event_until(message_queue& queue, std::chrono::steady_clock::time_point until) {
  std::unique_lock hold(queue.lock);
  auto ready = [&] { return !queue.events.empty() || queue.input_ended; };
  // The ends of the clock's range are no times to hand the wait (their
  // conversions overflow): max is no limit, and a time gone is looked at once.
  if (until == std::chrono::steady_clock::time_point::max()) {
    queue.arrived.wait(hold, ready);
    return true;
  }
  if (until <= std::chrono::steady_clock::now()) return ready();
  return queue.arrived.wait_until(hold, until, ready);
}

bool has_pending(message_queue& queue) {
  std::lock_guard hold(queue.lock);
  return !queue.events.empty();
}

bool wait_for_event(message_queue& queue, std::chrono::steady_clock::duration longest) {
  std::unique_lock hold(queue.lock);
  return queue.arrived.wait_for(hold, longest, [&] { return !queue.events.empty() || queue.input_ended; });
}

void watch_analysis(message_queue& queue, const std::string& uri, const std::string& id) {
  std::lock_guard hold(queue.lock);
  queue.watched_uri = uri;
  queue.watched_id = id;
  queue.reason = stop_reason::none;
  queue.stop.store(false, std::memory_order_relaxed);
  for (const framed_event& event : queue.events) check_for_stop(queue, event);
}

stop_reason end_watch(message_queue& queue) {
  std::lock_guard hold(queue.lock);
  queue.watched_uri.clear();
  queue.watched_id.clear();
  queue.stop.store(false, std::memory_order_relaxed);
  return std::exchange(queue.reason, stop_reason::none);
}

bool input_has_ended(message_queue& queue) {
  std::lock_guard hold(queue.lock);
  return queue.input_ended;
}
