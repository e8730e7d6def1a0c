// The index's scans in another process: the server sends a worker a batch
// of sources (with the folders, the client's run settings and the texts the
// editor holds), and the worker answers each source's records as soon as it
// has scanned it, in a compact form of its own numbers, which the server
// turns into the index's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lsp/index/workspace_index.h"

// The index's tables of paths and names, encoded as they grow: a worker is
// sent the entries it has not been sent yet with each batch, numbers them
// as the index does, and sends back only the files and names it meets
// beyond them. The tables only grow, so what is encoded stays true.
struct known_strings {
  std::string paths;  // the encoded first path_count paths
  std::size_t path_count = 0;
  std::string names;  // the encoded first name_count names
  std::size_t name_count = 0;
};

// Adds to known the entries of the index's tables it does not hold yet.
void add_known_strings(known_strings& known, const workspace_index& index);

// How much of the known strings one worker has been sent.
struct known_strings_sent {
  std::size_t paths = 0;  // entries
  std::size_t path_bytes = 0;
  std::size_t names = 0;
  std::size_t name_bytes = 0;
};

// What a worker is asked to scan.
struct worker_batch_request {
  std::vector<std::string> folders;                               // the index's folders
  client_run_settings settings;                                   // the client's run settings
  std::vector<std::pair<std::string, std::string>> held_texts;    // (absolute path, text) of each file the editor holds
  bool held_texts_given = true;                                   // false: the same as with the worker's last batch
  std::vector<std::string> sources;                               // absolute paths, in the order to scan
  // Read back: the index's paths from number known_paths_from on, and its
  // names from known_names_from on, which the worker was not sent before.
  std::size_t known_paths_from = 0;
  std::vector<std::string> known_paths;
  std::size_t known_names_from = 0;
  std::vector<std::string> known_names;
};

// Returns the request as one message led by its length, as the worker reads
// it on its standard input, with the known strings beyond sent (which it
// then moves to their end); known nullptr for none. A request's own
// known_paths and known_names are not written.
std::string encode_worker_batch(const worker_batch_request& request, const known_strings* known,
                                known_strings_sent* sent);

// Takes one whole request from the front of unread into request; false
// while unread holds none whole. Throws std::runtime_error on a request
// that cannot be read.
bool take_worker_batch(std::string& unread, worker_batch_request& request);

// What a worker keeps from one batch to the next: its tables, the first
// of which are the index's as far as it was sent them.
struct worker_tables {
  workspace_index local;
  std::unordered_map<std::string, std::string> held;  // the editor's texts, by normal path
  std::size_t known_paths = 0;
  std::size_t known_names = 0;
};

// Scans every source of the request, in its order, and hands write the
// answer for each as soon as it is made (one whole message per call).
// This is what `zpp-lsp --index-worker` does with each request on its
// standard input. Throws std::runtime_error when the request's known
// strings do not follow those the tables hold.
void run_index_worker(worker_tables& tables, const worker_batch_request& request,
                      const std::function<void(const std::string&)>& write);

// The server's side of one worker's answers: the worker's numbers of files
// and names, mapped to the index's as each appears.
struct worker_answers {
  std::uint32_t known_paths = 0;            // the worker's paths below this are the index's own numbers
  std::uint32_t known_names = 0;            // the same for names
  std::vector<std::uint32_t> path_numbers;  // the worker's path known_paths + n is the index's path_numbers[n]
  std::vector<std::uint32_t> name_numbers;  // the same for names
  std::string unread;                       // bytes received and not yet a whole message
};

// One source the worker answered: its path and its records in the index's
// numbers (nullopt when it could not be read).
struct worker_answer {
  std::string path;
  std::optional<indexed_source> source;
};

// Appends bytes to what the worker said and returns every answer they
// complete, in order. Throws std::runtime_error on a message that cannot
// be read (the worker is then not to be trusted further).
std::vector<worker_answer> read_worker_answers(workspace_index& index, worker_answers& answers, std::string_view bytes);
