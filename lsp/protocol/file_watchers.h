// The watchers the server asks the client for when it offers dynamic
// registration: the files analyses read from disk, the files the index's
// scans read and its sources wherever they are created, and every
// zpp_flags.txt and zpp_commands.json, so that a change on disk comes as
// workspace/didChangeWatchedFiles.
#pragma once

#include "lsp/protocol/server.h"

// Registers the files read since the last call that are not watched yet
// (one client/registerCapability request for all of them); nothing when the
// client does not watch files.
void register_watchers(server_state& state);

// Takes the client's answer to a request the server sent: a registration
// of watchers refused leaves the server to look at the disk itself, as for
// a client that offers none.
void note_client_answer(server_state& state, const nlohmann::json& answer);
