// The messages read from the client and not yet handled, shared by the
// thread that reads standard input and the one that answers.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "lsp/protocol/message_reader.h"

struct message_queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<framed_event> events;  // in the order they were read
  bool input_ended = false;         // no event follows those in events
};

// Appends the events of one read at once, so a request and a cancel sent
// together are seen together.
void push_events(message_queue& queue, std::vector<framed_event>&& events);

// Marks the end of input.
void end_input(message_queue& queue);

// Waits for the next event; false once the input has ended and every event was taken.
bool pop_event(message_queue& queue, framed_event& event);

// Removes and returns the queued events that match; the others keep their order.
template <typename Predicate>
std::vector<framed_event> take_matching(message_queue& queue, Predicate matches) {
  std::lock_guard hold(queue.lock);
  std::vector<framed_event> taken;
  std::deque<framed_event> kept;
  for (auto& event : queue.events) {
    if (matches(event))
      taken.push_back(std::move(event));
    else
      kept.push_back(std::move(event));
  }
  queue.events.swap(kept);
  return taken;
}

// Returns whether any event is waiting.
bool has_pending(message_queue& queue);
