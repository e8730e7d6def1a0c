// The index's scans spread over worker processes, one a core: each is the
// server's own program started with --index-worker, given one batch of
// queued sources after another while the queue lasts; a thread of the
// server collects what it writes, and the server's thread merges the
// answers into the index as they come, between messages. Where no worker
// can be started, the sources are scanned in the server's process as
// before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lsp/index/index_worker.h"
#include "lsp/index/workspace_index.h"
#include "platform/program_output.h"

// The argument that makes zpp-lsp an index worker (with the server's process id after it).
inline constexpr const char* index_worker_argument = "--index-worker";

// One worker process. Its reader thread writes what the worker says into
// received and sets output_ended (under the pool's lock); the server's
// thread owns the rest, and alone writes to the worker and waits for it.
struct index_worker {
  running_program program;
  std::thread reader;
  std::string received;       // bytes not yet taken by the server's thread
  bool output_ended = false;  // the worker's output reached its end
  known_strings_sent sent;    // how much of the index's tables it was sent
  bool held_sent = false;     // it was sent the editor's texts, under held_stamp
  std::uint64_t held_stamp = 0;
  // The batch it scans (none once every source of it was answered).
  std::vector<std::string> sources;  // as sent, in order
  std::uint64_t since = 0;           // the index's changes count when it was sent
  std::size_t answered = 0;          // sources merged so far
  worker_answers answers;
  bool unsound = false;  // it said something unreadable, or nothing for too long: the rest of it is ignored
  std::chrono::steady_clock::time_point heard;  // when its batch was sent or it last said something
};

struct index_workers {
  std::string program;  // the zpp-lsp to start, "" to scan in process
  unsigned limit = 0;   // workers at once; 0 until started: the cores, capped
  std::vector<std::unique_ptr<index_worker>> running;
  std::mutex lock;                  // guards each worker's received and output_ended
  std::condition_variable arrived;  // a reader received bytes or its worker's output ended
  known_strings known;              // the index's tables as the workers are sent them
  ~index_workers();
};

// How long a worker with sources to scan may say nothing before it is
// taken for stuck: far longer than the scan of any one source takes.
inline constexpr std::chrono::seconds silent_limit{30};

// The editor's texts for the workers. stamp differs whenever one of them
// may have changed (an open, a change, a close); texts gives them, and is
// asked only when a batch goes to a worker that was last sent them under
// another stamp, so that a large document is neither copied at each turn
// of the loop nor sent again with each batch.
struct held_texts_source {
  std::uint64_t stamp = 0;
  std::function<std::vector<std::pair<std::string, std::string>>()> texts;  // null for none
};

// Returns how many workers to run at once on this machine: one a core but
// one, kept for the server, at least one and at most 16.
unsigned default_worker_limit();

// Gives each idle worker a batch of queued sources, and starts workers
// while fewer than the limit run and sources wait, each batch a share of
// the queue, with the editor's texts from held. Returns false when a
// worker could not be started or given its batch (program is then
// cleared, so that the caller scans in process from now on).
bool start_index_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                         const held_texts_source& held);

// Waits up to wait_ms for output of any worker, then merges every whole
// answer received into the index. A worker that ended, failed or said
// something unreadable has its unanswered sources queued again (and
// program is cleared); an idle worker is let go once nothing is queued or
// the workers are off.
// Returns whether any worker still scans.
bool merge_index_workers(index_workers& workers, workspace_index& index, int wait_ms);

// Ends every worker still running, for a server that ends: what they
// would answer is of no use then, and a worker must not outlive it.
void end_index_workers(index_workers& workers);

// Scans every queued source and waits for every batch to come back: with
// workers while there are enough sources to share, in process for the few
// left and where no worker runs.
void scan_all_with_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                           const editor_texts& texts,
                           const held_texts_source& held);
