// The index's scans spread over worker processes, one a core: each is the
// server's own program started with --index-worker and given a batch of
// queued sources; a thread of the server feeds it and collects what it
// writes, and the server's thread merges the answers into the index as they
// come, between messages. Where no worker can be started, the sources are
// scanned in the server's process as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lsp/index/index_worker.h"
#include "lsp/index/workspace_index.h"
#include "platform/program_output.h"

// The argument that makes zpp-lsp an index worker.
inline constexpr const char* index_worker_argument = "--index-worker";

// One batch at a worker. The thread writes what the worker says into
// received and sets ended (under the pool's lock); the server's thread owns
// the rest.
struct worker_batch {
  std::vector<std::string> sources;  // as sent, in order
  std::uint64_t since = 0;           // the index's changes count when it was sent
  std::size_t answered = 0;          // sources merged so far
  bool unsound = false;              // it said something unreadable: the rest of it is ignored
  worker_answers answers;
  running_program program;
  std::thread feeder;
  std::string received;  // bytes not yet taken by the server's thread
  bool ended = false;    // the worker's output ended and it was waited for
  int status = -1;       // its exit status, once ended
};

struct index_workers {
  std::string program;  // the zpp-lsp to start, "" to scan in process
  unsigned limit = 0;   // workers at once; 0 until started: the cores, capped
  std::vector<std::unique_ptr<worker_batch>> running;
  known_strings known;  // the index's tables as the batches are sent them
  std::mutex lock;                  // guards each batch's received, ended and status
  std::condition_variable arrived;  // a feeder received bytes or its worker ended
  ~index_workers();
};

// Returns how many workers to run at once on this machine: one a core but
// one, kept for the server, at least one and at most 16.
unsigned default_worker_limit();

// Starts workers on queued sources while fewer than the limit run, each on
// a share of the queue, with the editor's texts held_texts. Returns false
// when no worker could be started (program is then cleared, so that the
// caller scans in process from now on).
bool start_index_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                         const std::vector<std::pair<std::string, std::string>>& held_texts);

// Waits up to wait_ms for output of any worker, then merges every whole
// answer received into the index and finishes the batches that ended; a
// batch whose worker failed has its unanswered sources queued again (and
// program is cleared). Returns whether any batch still runs.
bool merge_index_workers(index_workers& workers, workspace_index& index, int wait_ms);

// Scans every queued source and waits for every batch to come back: with
// workers while there are enough sources to share, in process for the few
// left and where no worker runs.
void scan_all_with_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                           const editor_texts& texts,
                           const std::vector<std::pair<std::string, std::string>>& held_texts);
