// A batch is a share of the queue (half of each worker's part of it, from
// 4 to 128 sources), so that the workers finish near the same time; a
// worker lives while the queue lasts, so its start and its tables are paid
// once for many batches. The server's thread writes a batch to an idle
// worker whole (the worker reads a request whole before it answers, so the
// write never waits on the worker's answers); the reader thread only reads.
// What it reads goes into the worker's record under the pool's lock; only
// the server's thread reads it into the index, so the index never needs a
// lock of its own.
//
// A worker that cannot be started, that ends before it answered its batch
// or with a status other than 0, that says something that cannot be read,
// or that says nothing for silent_limit while it has sources to scan,
// turns the workers off: the sources it did not answer go back to
// the queue, and from then on the server scans in its own process.
#include "lsp/index/index_workers.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/processor.h"
#include "platform/system.h"

namespace {

constexpr std::size_t fewest_in_batch = 4;
constexpr std::size_t most_in_batch = 128;
// Fewer queued sources than this are scanned in process by a caller that
// waits for them: starting a worker would cost more than their scans.
constexpr std::size_t fewest_for_workers = 16;
constexpr unsigned most_workers = 16;

void read_worker(index_workers& workers, index_worker& worker) {
  std::string buffer(1 << 16, '\0');
  for (;;) {
    long count = dos_read_program_output(worker.program, buffer.data(), buffer.size());
    if (count <= 0) break;
    {
      std::lock_guard hold(workers.lock);
      worker.received.append(buffer.data(), static_cast<std::size_t>(count));
    }
    workers.arrived.notify_one();
  }
  {
    std::lock_guard hold(workers.lock);
    worker.output_ended = true;
  }
  workers.arrived.notify_one();
}

bool is_busy(const index_worker& worker) { return worker.answered < worker.sources.size(); }

// Sends the worker a share of the queue; false when it cannot be written
// (the sources are queued again).
bool send_batch(index_workers& workers, index_worker& worker, workspace_index& index,
                const client_run_settings& settings,
                const held_texts_source& held) {
  std::size_t share = (index.pending.size() + 2 * workers.limit - 1) / (2 * workers.limit);
  worker.sources = take_pending_sources(index, std::clamp(share, fewest_in_batch, most_in_batch));
  worker.since = index.changes;
  worker.answered = 0;
  add_known_strings(workers.known, index);
  worker.answers = worker_answers{};
  worker.answers.known_paths = static_cast<std::uint32_t>(workers.known.path_count);
  worker.answers.known_names = static_cast<std::uint32_t>(workers.known.name_count);
  worker_batch_request request;
  request.folders = index.folders;
  request.settings = settings;
  request.sources = worker.sources;
  request.held_texts_given = !worker.held_sent || worker.held_stamp != held.stamp;
  if (request.held_texts_given && held.texts) request.held_texts = held.texts();
  worker.held_sent = true;
  worker.held_stamp = held.stamp;
  std::string message = encode_worker_batch(request, &workers.known, &worker.sent);
  worker.heard = std::chrono::steady_clock::now();
  if (dos_write_program_input(worker.program, message.data(), message.size())) return true;
  for (const std::string& path : worker.sources) return_unscanned_source(index, path);
  worker.sources.clear();
  return false;
}

// Reads what a worker said into the index; false when it cannot be read or
// does not answer the sources in the order they were sent.
bool merge_answers(workspace_index& index, index_worker& worker, std::string_view bytes) {
  std::vector<worker_answer> answers;
  try {
    answers = read_worker_answers(index, worker.answers, bytes);
  } catch (const std::runtime_error&) {
    return false;
  }
  for (worker_answer& answer : answers) {
    if (!is_busy(worker) || answer.path != worker.sources[worker.answered]) return false;
    accept_scanned_source(index, answer.path, std::move(answer.source), worker.since);
    ++worker.answered;
  }
  return true;
}

// Closes the worker's input, which ends it, waits for it and returns its
// status.
int retire_worker(index_worker& worker) {
  dos_close_program_input(worker.program);
  if (worker.reader.joinable()) worker.reader.join();
  return dos_wait_program(worker.program);
}

}  // namespace

index_workers::~index_workers() {
  for (auto& worker : running) retire_worker(*worker);
}

unsigned default_worker_limit() { return std::clamp(processor_count(), 2u, most_workers + 1) - 1; }

bool start_index_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                         const held_texts_source& held) {
  if (workers.program.empty()) return false;
  if (workers.limit == 0) workers.limit = default_worker_limit();
  for (auto& worker : workers.running)
    if (!index.pending.empty() && !is_busy(*worker) && !worker->unsound &&
        !send_batch(workers, *worker, index, settings, held)) {
      workers.program.clear();
      return false;
    }
  while (workers.running.size() < workers.limit && !index.pending.empty()) {
    auto worker = std::make_unique<index_worker>();
    if (!dos_start_program({workers.program, index_worker_argument, std::to_string(dos_getpid())}, worker->program)) {
      workers.program.clear();
      return false;
    }
    worker->reader = std::thread(read_worker, std::ref(workers), std::ref(*worker));
    index_worker& started = *worker;
    workers.running.push_back(std::move(worker));
    if (!send_batch(workers, started, index, settings, held)) {
      workers.program.clear();
      return false;
    }
  }
  return true;
}

bool merge_index_workers(index_workers& workers, workspace_index& index, int wait_ms) {
  std::vector<std::string> taken(workers.running.size());
  std::vector<bool> ended(workers.running.size());
  {
    std::unique_lock hold(workers.lock);
    auto news = [&] {
      return std::any_of(workers.running.begin(), workers.running.end(),
                         [](const auto& worker) { return worker->output_ended || !worker->received.empty(); });
    };
    if (wait_ms > 0) workers.arrived.wait_for(hold, std::chrono::milliseconds(wait_ms), news);
    for (std::size_t at = 0; at < workers.running.size(); ++at) {
      taken[at].swap(workers.running[at]->received);
      ended[at] = workers.running[at]->output_ended;
    }
  }
  std::vector<std::unique_ptr<index_worker>> kept;
  bool any_busy = false;
  for (std::size_t at = 0; at < workers.running.size(); ++at) {
    index_worker& worker = *workers.running[at];
    if (!worker.unsound && !merge_answers(index, worker, taken[at])) worker.unsound = true;
    auto now = std::chrono::steady_clock::now();
    if (!taken[at].empty()) worker.heard = now;
    if (is_busy(worker) && !ended[at] && now - worker.heard > silent_limit) worker.unsound = true;
    bool failed = worker.unsound;
    bool let_go = !is_busy(worker) && (index.pending.empty() || workers.program.empty());
    if (ended[at] || worker.unsound || let_go) {
      // One not to be trusted ends now; what it did not answer is scanned again.
      if (worker.unsound && !ended[at]) dos_end_program(worker.program);
      int status = retire_worker(worker);
      failed = failed || is_busy(worker) || status != 0 || !worker.answers.unread.empty();
      if (failed) {
        for (std::size_t rest = worker.answered; rest < worker.sources.size(); ++rest)
          return_unscanned_source(index, worker.sources[rest]);
        workers.program.clear();
      }
      continue;
    }
    any_busy = any_busy || is_busy(worker);
    kept.push_back(std::move(workers.running[at]));
  }
  workers.running = std::move(kept);
  return any_busy;
}

void end_index_workers(index_workers& workers) {
  for (auto& worker : workers.running) dos_end_program(worker->program);
}

void scan_all_with_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                           const editor_texts& texts, const held_texts_source& held) {
  take_edits(index, std::chrono::steady_clock::duration::zero());
  for (;;) {
    // Workers already running take what is left, however little.
    if (!workers.program.empty() && (index.pending.size() >= fewest_for_workers || !workers.running.empty()))
      start_index_workers(workers, index, settings, held);
    if (std::any_of(workers.running.begin(), workers.running.end(), [](const auto& worker) { return is_busy(*worker); })) {
      merge_index_workers(workers, index, 100);
      continue;
    }
    // The idle workers are let go once the queue is empty.
    if (!workers.running.empty() && index.pending.empty()) merge_index_workers(workers, index, 0);
    if (!scan_next_source(index, settings, texts)) break;
  }
}
