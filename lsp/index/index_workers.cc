// A batch is a share of the queue (the queue split over the workers, from
// 4 to 128 sources), so that the workers finish near the same time and a
// worker's start is paid over many scans. The feeder thread writes the
// whole request and closes the worker's input before reading: the worker
// reads all of its input before it answers, so neither side waits on the
// other. What the feeder reads goes into the batch under the pool's lock;
// only the server's thread reads it into the index, so the index never
// needs a lock of its own.
//
// A worker that cannot be started, that ends with a status other than 0,
// or that says something that cannot be read, turns the workers off: the
// sources it did not answer go back to the queue, and from then on the
// server scans in its own process.
#include "lsp/index/index_workers.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/processor.h"

namespace {

constexpr std::size_t fewest_in_batch = 4;
constexpr std::size_t most_in_batch = 128;
// Fewer queued sources than this are scanned in process by a caller that
// waits for them: starting a worker would cost more than their scans.
constexpr std::size_t fewest_for_workers = 16;
constexpr unsigned most_workers = 16;

void feed_worker(index_workers& workers, worker_batch& batch, std::string request) {
  dos_write_program_input(batch.program, request.data(), request.size());
  dos_close_program_input(batch.program);
  std::string buffer(1 << 16, '\0');
  for (;;) {
    long count = dos_read_program_output(batch.program, buffer.data(), buffer.size());
    if (count <= 0) break;
    {
      std::lock_guard hold(workers.lock);
      batch.received.append(buffer.data(), static_cast<std::size_t>(count));
    }
    workers.arrived.notify_one();
  }
  int status = dos_wait_program(batch.program);
  {
    std::lock_guard hold(workers.lock);
    batch.ended = true;
    batch.status = status;
  }
  workers.arrived.notify_one();
}

// Reads what a batch's worker said into the index; false when it cannot be
// read or does not answer the sources in the order they were sent.
bool merge_answers(workspace_index& index, worker_batch& batch, std::string_view bytes) {
  std::vector<worker_answer> answers;
  try {
    answers = read_worker_answers(index, batch.answers, bytes);
  } catch (const std::runtime_error&) {
    return false;
  }
  for (worker_answer& answer : answers) {
    if (batch.answered == batch.sources.size() || answer.path != batch.sources[batch.answered]) return false;
    accept_scanned_source(index, answer.path, std::move(answer.source), batch.since);
    ++batch.answered;
  }
  return true;
}

}  // namespace

index_workers::~index_workers() {
  for (auto& batch : running)
    if (batch->feeder.joinable()) batch->feeder.join();
}

unsigned default_worker_limit() { return std::clamp(processor_count(), 2u, most_workers + 1) - 1; }

bool start_index_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                         const std::vector<std::pair<std::string, std::string>>& held_texts) {
  if (workers.program.empty()) return false;
  if (workers.limit == 0) workers.limit = default_worker_limit();
  while (workers.running.size() < workers.limit && !index.pending.empty()) {
    std::size_t share = (index.pending.size() + workers.limit - 1) / workers.limit;
    auto batch = std::make_unique<worker_batch>();
    batch->since = index.changes;
    batch->sources = take_pending_sources(index, std::clamp(share, fewest_in_batch, most_in_batch));
    worker_batch_request request{index.folders, settings, held_texts, batch->sources, {}, {}};
    add_known_strings(workers.known, index);
    batch->answers.known_paths = static_cast<std::uint32_t>(workers.known.path_count);
    batch->answers.known_names = static_cast<std::uint32_t>(workers.known.name_count);
    if (!dos_start_program({workers.program, index_worker_argument}, batch->program)) {
      for (const std::string& path : batch->sources) return_unscanned_source(index, path);
      workers.program.clear();
      return false;
    }
    batch->feeder = std::thread(feed_worker, std::ref(workers), std::ref(*batch), encode_worker_batch(request, &workers.known));
    workers.running.push_back(std::move(batch));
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
                         [](const auto& batch) { return batch->ended || !batch->received.empty(); });
    };
    if (wait_ms > 0) workers.arrived.wait_for(hold, std::chrono::milliseconds(wait_ms), news);
    for (std::size_t at = 0; at < workers.running.size(); ++at) {
      taken[at].swap(workers.running[at]->received);
      ended[at] = workers.running[at]->ended;
    }
  }
  std::vector<std::unique_ptr<worker_batch>> still_running;
  for (std::size_t at = 0; at < workers.running.size(); ++at) {
    worker_batch& batch = *workers.running[at];
    if (!batch.unsound && !merge_answers(index, batch, taken[at])) batch.unsound = true;
    if (!ended[at]) {
      still_running.push_back(std::move(workers.running[at]));
      continue;
    }
    batch.feeder.join();
    if (batch.unsound || batch.status != 0 || batch.answered < batch.sources.size() || !batch.answers.unread.empty()) {
      for (std::size_t rest = batch.answered; rest < batch.sources.size(); ++rest)
        return_unscanned_source(index, batch.sources[rest]);
      workers.program.clear();
    }
  }
  workers.running = std::move(still_running);
  return !workers.running.empty();
}

void scan_all_with_workers(index_workers& workers, workspace_index& index, const client_run_settings& settings,
                           const editor_texts& texts,
                           const std::vector<std::pair<std::string, std::string>>& held_texts) {
  take_edits(index, std::chrono::steady_clock::duration::zero());
  for (;;) {
    if (!workers.program.empty() && index.pending.size() >= fewest_for_workers)
      start_index_workers(workers, index, settings, held_texts);
    if (!workers.running.empty()) {
      merge_index_workers(workers, index, 100);
      continue;
    }
    if (!scan_next_source(index, settings, texts)) break;
  }
}
