// The requests and notifications beyond the lifecycle: document sync and
// the features, each answered from the analysis of an open document.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/protocol/server.h"

using request_handler = nlohmann::json (*)(server_state& state, const nlohmann::json& params);
using notification_handler = void (*)(server_state& state, const nlohmann::json& params);

// Returns the handler of a feature request, or null for a method the server does not know.
request_handler find_request_handler(std::string_view method);

// Returns the handler of a notification, or null for one the server ignores.
notification_handler find_notification_handler(std::string_view method);

// Returns the capabilities of the initialize result.
nlohmann::json server_capabilities(const server_state& state);
