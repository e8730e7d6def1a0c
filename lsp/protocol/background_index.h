// The workspace index as the server runs it: started by `initialized`,
// scanned a source at a time whenever no message waits, shown to the user
// as work done progress, and told of every change the editor or the disk
// makes.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

// Reads what initialize says of the index: every workspace folder, the
// source patterns (initializationOptions.sources), and whether the client
// shows progress the server creates (capabilities.window.workDoneProgress).
void read_index_settings(server_state& state, const nlohmann::json& params);

// initialized: queues the sources of the workspace folders.
void start_workspace_index(server_state& state, const nlohmann::json& params);

// workspace/didChangeWorkspaceFolders: indexes the folders added, forgets those removed.
void change_workspace_folders(server_state& state, const nlohmann::json& params);

// workspace/didChangeWatchedFiles: queues again what read each file named.
void note_watched_files(server_state& state, const nlohmann::json& params);

// The document notifications, which also tell the index of the text that changed.
void open_and_index(server_state& state, const nlohmann::json& params);
void change_and_index(server_state& state, const nlohmann::json& params);
void close_and_index(server_state& state, const nlohmann::json& params);
void save_and_index(server_state& state, const nlohmann::json& params);

// Scans one queued source and reports the progress; false when nothing was
// queued (the progress, if shown, is ended then).
bool run_background_work(server_state& state);

