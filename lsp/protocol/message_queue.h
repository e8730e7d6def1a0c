// The messages read from the client and not yet handled, shared by the
// thread that reads standard input and the one that answers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "lsp/protocol/message_reader.h"

// Why an analysis in progress was stopped by a message read meanwhile.
enum class stop_reason { none, cancelled, content_modified };

struct message_queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<framed_event> events;  // in the order they were read
  bool input_ended = false;         // no event follows those in events
  // The analysis in progress, so that a message which supersedes it stops
  // it as soon as it is read: a change, open or close of its document, or a
  // cancel of the request it serves.
  std::string watched_uri;                 // the document analysed; empty while none is
  std::string watched_id;                  // the request's id as JSON text; empty for none
  std::atomic<bool> stop{false};           // the analysis's stop flag
  stop_reason reason = stop_reason::none;  // why stop was set
};

// Appends the events of one read at once, so a request and a cancel sent
// together are seen together; sets the stop flag when one of them
// supersedes the watched analysis.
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

// Waits until an event is there, the input has ended or until has come;
// false when until came first.
bool wait_for_event_until(message_queue& queue, std::chrono::steady_clock::time_point until);

// Returns whether any event is waiting.
bool has_pending(message_queue& queue);

// Waits until an event is waiting or the input has ended, for at most
// longest; returns whether either came.
bool wait_for_event(message_queue& queue, std::chrono::steady_clock::duration longest);

// Watches for messages that supersede an analysis of uri serving request id
// (JSON text, empty for none), those already queued included; clears stop first.
void watch_analysis(message_queue& queue, const std::string& uri, const std::string& id);

// Ends the watch and returns why the analysis was stopped (none when it was not).
stop_reason end_watch(message_queue& queue);

// Returns whether the input has ended (events may still wait).
bool input_has_ended(message_queue& queue);
