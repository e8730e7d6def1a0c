// The watch of the server's queue over one analysis, so that a message read
// while it runs (a newer text of its document, a cancel) stops it; ended on
// every way out.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "lsp/protocol/server.h"

class queue_watch {
 public:
  queue_watch(server_state& state, const std::string& uri) : queue_(state.queue) {
    if (queue_ != nullptr) watch_analysis(*queue_, uri, state.request_id);
  }
  ~queue_watch() { end(); }
  queue_watch(const queue_watch&) = delete;
  queue_watch& operator=(const queue_watch&) = delete;

  // The analysis's stop flag, nullptr without a queue; to be taken before end.
  const std::atomic<bool>* stop_flag() const { return queue_ != nullptr ? &queue_->stop : nullptr; }
  // Ends the watch (once) and returns why the analysis was stopped.
  stop_reason end() {
    if (queue_ == nullptr) return stop_reason::none;
    return end_watch(*std::exchange(queue_, nullptr));
  }

 private:
  message_queue* queue_;
};
