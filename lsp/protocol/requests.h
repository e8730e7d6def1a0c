// The methods the server answers beyond the lifecycle (initialize,
// shutdown, exit and $/cancelRequest, which server.cc handles itself): one
// table of requests and one of notifications, each entry naming its method,
// its handler and what it adds to the capabilities of the initialize result,
// so nothing is announced without a handler, or handled unannounced.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

using request_handler = nlohmann::json (*)(server_state& state, const nlohmann::json& params);
// A notification's handler gets the message's own params, and may move a
// value out of them (the text of a didOpen, say) rather than copy it.
using notification_handler = void (*)(server_state& state, nlohmann::json& params);

// Returns the handler of a request, or null for a method the server does not know.
request_handler find_request_handler(std::string_view method);

// Returns the handler of a notification, or null for one the server ignores.
notification_handler find_notification_handler(std::string_view method);

// Returns the capabilities of the initialize result: what every entry of
// the two tables announces, merged.
nlohmann::json server_capabilities(const server_state& state);
