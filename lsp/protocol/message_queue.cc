// A mutex and a condition variable around a deque: the reader pushes what
// each read completed, the server takes events one by one and looks ahead
// for cancellations.
#include "lsp/protocol/message_queue.h"

void push_events(message_queue& queue, std::vector<framed_event>&& events) {
  if (events.empty()) return;
  {
    std::lock_guard hold(queue.lock);
    for (auto& event : events) queue.events.push_back(std::move(event));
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

bool has_pending(message_queue& queue) {
  std::lock_guard hold(queue.lock);
  return !queue.events.empty();
}
