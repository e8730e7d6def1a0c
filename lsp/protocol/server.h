// The server's state across messages and the handling of each message:
// JSON-RPC requests and notifications, the lifecycle (initialize, shutdown,
// exit) and the documents the editor holds open.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/analysis/analysis.h"
#include "lsp/protocol/message_queue.h"
#include "lsp/documents/positions.h"
#include "lsp/documents/workspace.h"
#include "lsp/index/index_freshness.h"
#include "lsp/index/index_workers.h"
#include "lsp/index/workspace_index.h"

struct analysed_document;

// A document the editor holds open.
struct open_document {
  std::string uri;
  std::string path;  // the host path the URI names (absolute, normal spelling)
  std::string text;  // the editor's text, saved or not
  line_index lines;  // of text, brought up to date by each change
  std::int64_t version = 0;
  bool diagnostics_due = true;                  // changed since diagnostics were last published
  std::shared_ptr<analysed_document> analysed;  // the analysis of text the features use, null when stale
  std::shared_ptr<analysed_document> alone;     // the analysis of text run as a source, null when stale
  // The analysis alone of an earlier text, when only this document's text
  // changed since: the next analysis goes on from it (analyse_document_change).
  std::shared_ptr<analysed_document> edited_from;
  // How much of text is still the text edited_from was made of, as the
  // changes since tell: its first same_as_base.before and last
  // same_as_base.after bytes; nullopt when not known (a whole new text).
  std::optional<text_ends> same_as_base;
  std::uint64_t touched = 0;                    // when it was opened or last changed, in server_state::touches
  std::uint64_t published = 0;                  // the serial of the analysis whose diagnostics were published last
  bool out_of_step = false;                     // a change failed: text is not the editor's, until it opens it again
  std::string tokens_result_id;                 // the id of the last full semantic tokens sent, "" before any
  std::vector<std::uint32_t> tokens_sent;       // their numbers, which a delta request starts from
  std::optional<std::size_t> output_fingerprint;  // of the output last answered or announced
};

// JSON-RPC error codes the server answers with.
namespace rpc_error {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_failed = -32803;
inline constexpr int request_cancelled = -32800;
inline constexpr int content_modified = -32801;
}  // namespace rpc_error

// Thrown when a message read meanwhile stopped the analysis a request or a
// publication waited for: a cancel of the request (answered with -32800) or
// a newer text of the document (-32801; its diagnostics stay due).
struct analysis_interrupted : std::runtime_error {
  explicit analysis_interrupted(bool by_cancel)
      : std::runtime_error(by_cancel ? "the request was cancelled" : "the document changed during the analysis"),
        cancelled(by_cancel) {}
  bool cancelled;
};

// Thrown by a handler for parameters it cannot take (answered with -32602).
struct invalid_params : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown by a handler for a request it cannot answer although it is well
// formed (answered with -32803), such as one about a document out of step.
struct request_failed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Which inlay hints the client wants (initializationOptions.inlayHints).
struct inlay_hint_settings {
  bool values = true;      // "= value" after each replaced name
  bool left_alone = true;  // "not replaced" after a defined name zpp leaves alone
  bool ignored = true;     // "ignored" after a $define whose name is defined already
};

struct server_state {
  bool initialized = false;
  bool shutdown_requested = false;
  bool exit_requested = false;  // an exit notification arrived; the process ends
  position_encoding encoding = position_encoding::utf16;
  std::string workspace_folder;  // absolute host path, normal spelling; empty without one
  std::vector<std::string> workspace_folders;  // every folder the client named (workspace_folder first)
  workspace_index index;                       // the sources of workspace_folders
  index_disk_check disk_check;                 // the index's own look at the disk, without watchers
  index_workers workers;                       // the processes scanning sources of the index
  bool progress_supported = false;             // the client shows work done progress the server creates
  bool index_progress_shown = false;           // a progress bar of the index's scan is open
  int progress_step = 0;                       // the last percentage the bar was given
  client_run_settings settings;
  inlay_hint_settings inlay_hints;
  std::uint64_t next_result_id = 1;                // semantic tokens result ids, unique over the session
  std::map<std::string, open_document> documents;  // by URI
  std::uint64_t touches = 0;                       // documents opened and changes applied so far
  bool watching_files = false;          // the client watches files for the server (dynamic registration)
  std::set<std::string> watched;        // the glob patterns registered with the client so far
  int watch_registrations = 0;          // client/registerCapability requests sent
  std::size_t index_paths_watched = 0;  // index.paths before this number are registered
  std::set<std::string> cancelled_ids;             // requests cancelled before they were handled (ids as JSON text)
  std::function<void(const nlohmann::json&)> send;  // writes one message to the client
  message_queue* queue = nullptr;                   // the events not yet handled, looked through for cancels
  std::string request_id;                           // the request being handled (its id as JSON text), else empty
  std::function<void(const std::string&)> log;      // writes one line to the log; null without one
};

// Handles one event the reader produced, answering through state.send.
void handle_event(server_state& state, framed_event event);

// Publishes diagnostics for every open document changed since they were last published.
void publish_due_diagnostics(server_state& state);

// Writes line to the log, when there is one.
void log_line(server_state& state, const std::string& line);

// Logs an error the server caught and tells the client (window/logMessage).
void report_error(server_state& state, const std::string& text);

// Returns the time since start in milliseconds, as text with one decimal ("2.5").
std::string milliseconds_since(std::chrono::steady_clock::time_point start);

// Returns the status the process ends with: 0 after shutdown, else 1.
int exit_status(const server_state& state);
