// The editor's open documents: didOpen, didChange (whole text or ranges)
// and didClose.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

// Opens params.textDocument with its text.
void open_document_from(server_state& state, const nlohmann::json& params);

// Applies params.contentChanges in order to the open document.
void change_document(server_state& state, const nlohmann::json& params);

// Forgets the document and clears its diagnostics.
void close_document(server_state& state, const nlohmann::json& params);

// Returns the open document params.textDocument names, or null.
open_document* find_document(server_state& state, const nlohmann::json& params);

// Marks every open document stale whose analysis read the file at path, as
// its text in the editor changed.
void mark_readers_stale(server_state& state, const std::string& path);
