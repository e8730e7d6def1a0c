// Files changed on disk: what the client tells (a save, the watched files)
// and, without watchers, what the server finds by looking.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

// textDocument/didSave: a save may come with other files written at once
// ("save all"), so every analysis is checked against the disk.
void document_saved(server_state& state, const nlohmann::json& params);

// workspace/didChangeWatchedFiles: every document that read a changed or
// deleted file is stale; a created file may be one an include search or the
// search for zpp_flags.txt missed, so every document is stale.
void watched_files_changed(server_state& state, const nlohmann::json& params);

// Marks stale every document whose analysis read a file that changed on
// disk since (size and time of change), and every document due for a look
// at its diagnostics.
void mark_disk_changes_stale(server_state& state);
