// The editor's open documents: didOpen, didChange (whole text or ranges)
// and didClose.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

// Opens params.textDocument with its text, which it moves out of params.
void open_document_from(server_state& state, nlohmann::json& params);

// Applies params.contentChanges in order to the open document.
void change_document(server_state& state, const nlohmann::json& params);

// Forgets the document and clears its diagnostics.
void close_document(server_state& state, const nlohmann::json& params);

// The largest line or character a position may have (2^31 - 1).
inline constexpr std::uint32_t position_coordinate_limit = 0x7fffffff;

// Returns a protocol position ({"line", "character"}); throws invalid_params
// for a coordinate that is not an integer from 0 to position_coordinate_limit.
text_position position_from(const nlohmann::json& position);

// Drops the document after a change that could not be applied: its text is
// no longer the editor's, so it is kept out of every analysis and its
// requests fail until the editor opens it again. Logs and tells the user.
void drop_document(server_state& state, open_document& document, const std::string& reason);

// Returns the open document params.textDocument names, or null.
open_document* find_document(server_state& state, const nlohmann::json& params);

// Marks every open document stale whose analysis read the file at path, as
// its text in the editor changed.
void mark_readers_stale(server_state& state, const std::string& path);
