// The workspace index as the server runs it: started by `initialized`,
// scanned by worker processes (or a source at a time in the server) whenever
// no message waits, shown to the user
// as work done progress, and told of every change the editor or the disk
// makes.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

// Reads what initialize says of the index: every workspace folder, the
// source patterns (initializationOptions.sources), and whether the client
// shows progress the server creates (capabilities.window.workDoneProgress).
void read_index_settings(server_state& state, const nlohmann::json& params);

// initialized: queues the sources of the workspace folders.
void start_workspace_index(server_state& state, nlohmann::json& params);

// workspace/didChangeWorkspaceFolders: indexes the folders added, forgets those removed.
void change_workspace_folders(server_state& state, nlohmann::json& params);

// workspace/didChangeWatchedFiles: queues again what read each file named.
void note_watched_files(server_state& state, nlohmann::json& params);

// The document notifications, which also tell the index of the text that changed.
void open_and_index(server_state& state, nlohmann::json& params);
void change_and_index(server_state& state, nlohmann::json& params);
void close_and_index(server_state& state, nlohmann::json& params);
void save_and_index(server_state& state, nlohmann::json& params);

// Moves the scan of the queued sources on (merges what the workers
// answered, or scans one source) and reports the progress; false when
// nothing was queued or in flight (the progress, if shown, is ended then).
bool run_background_work(server_state& state);


// For a client that sends no watched-file notices: runs the next step of
// the index's look at the disk (index_freshness.h) when one is due, and
// once a round ends, the open documents' own look; false when none was due.
bool run_disk_check(server_state& state);

// Returns when run_disk_check has a step due next; time_point::max() when
// the server does not look at the disk itself (the client watches files).
std::chrono::steady_clock::time_point next_disk_check(const server_state& state);
