// Each event is one message, or a fault of the framing. A body nested
// deeper than max_nesting_depth is refused (-32600) before it is parsed, as
// the copies of a parsed value recurse once per level; any other is parsed as
// JSON; a message with an id and a method is a request and gets exactly one
// answer, one without an id is a notification and gets none.
//
// Lifecycle: before initialize every request is refused with -32002 (and
// notifications other than exit are dropped); after shutdown every request
// but exit is refused as invalid. exit ends the process, with status 0 only
// when shutdown came first.
//
// Cancellation: requests are handled in the order they came, one at a
// time. Before a request is handled, the events still queued are searched
// for $/cancelRequest: a cancel of this request or of one queued behind it
// is taken out and remembered, and such a request is answered with -32800
// instead of being handled. A cancel that arrives after its answer is
// ignored, as the protocol allows. A cancel read while the request's
// analysis runs stops that analysis (see message_queue.cc), and so does a
// change of the document analysed, answered with -32801.
#include "lsp/protocol/server.h"

#include <chrono>
#include <cstdio>

#include "lsp/documents/file_uris.h"
#include "lsp/features/features.h"
#include "lsp/protocol/background_index.h"
#include "lsp/protocol/file_watchers.h"
#include "lsp/protocol/requests.h"
#include "platform/path_spelling.h"

using nlohmann::json;

namespace {

constexpr std::size_t cancelled_ids_limit = 4096;
constexpr int message_type_error = 1;

void send_error(server_state& state, const json& id, int code, const std::string& message) {
  state.send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Empties value's arrays and objects from the innermost out. The library
// destroys a value by first moving every element of each array or object
// in it onto a list of its own: for the 1.5 million numbers of a long
// document's semantic tokens that list is another 24 MB or more, at the
// moment the answer's written text is held too. An emptied value has no
// elements to move.
void release_in_place(json& value) {
  if (value.is_array()) {
    for (json& element : value)
      if (element.is_structured()) release_in_place(element);
    value.get_ref<json::array_t&>().clear();
  } else if (value.is_object()) {
    for (json& member : value)
      if (member.is_structured()) release_in_place(member);
    value.get_ref<json::object_t&>().clear();
  }
}

void send_result(server_state& state, const json& id, json result) {
  json message = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
  state.send(message);
  release_in_place(message);
}

// The workspace folder's path, normal; a refused URI is told to the user and names none.
std::string workspace_from(server_state& state, const json& params) {
  auto from_uri = [&state](const json& uri) -> std::string {
    if (!uri.is_string()) return {};
    uri_path named = path_from_uri(uri.get<std::string>());
    if (!named.refusal.empty()) {
      log_line(state, named.refusal);
      state.send({{"jsonrpc", "2.0"},
                  {"method", "window/showMessage"},
                  {"params", {{"type", 1 /* Error */}, {"message", "zpp-lsp: " + named.refusal}}}});
    }
    return named.path;
  };
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
      !params["workspaceFolders"].empty() && params["workspaceFolders"][0].is_object())
    if (auto folder = from_uri(params["workspaceFolders"][0].value("uri", json())); !folder.empty()) return folder;
  if (params.contains("rootUri"))
    if (auto folder = from_uri(params["rootUri"]); !folder.empty()) return folder;
  if (params.contains("rootPath") && params["rootPath"].is_string() && !params["rootPath"].get<std::string>().empty())
    return normal_host_path(params["rootPath"].get<std::string>());
  return {};
}

position_encoding encoding_from(const json& params) {
  const json* encodings = nullptr;
  if (params.contains("capabilities") && params["capabilities"].is_object()) {
    const json& capabilities = params["capabilities"];
    if (capabilities.contains("general") && capabilities["general"].is_object() &&
        capabilities["general"].contains("positionEncodings"))
      encodings = &capabilities["general"]["positionEncodings"];
  }
  if (encodings && encodings->is_array())
    for (const json& offered : *encodings)
      if (offered == "utf-8") return position_encoding::utf8;
  return position_encoding::utf16;
}

client_run_settings settings_from(const json& params) {
  client_run_settings settings;
  if (!params.contains("initializationOptions") || !params["initializationOptions"].is_object()) return settings;
  const json& options = params["initializationOptions"];
  if (options.contains("directory") && options["directory"].is_string())
    settings.directory = options["directory"].get<std::string>();
  if (options.contains("includeDirs") && options["includeDirs"].is_array())
    for (const json& dir : options["includeDirs"])
      if (dir.is_string()) settings.include_dirs.push_back(dir.get<std::string>());
  // Include directories alone run in the workspace folder.
  if (!settings.directory && !settings.include_dirs.empty()) settings.directory.emplace(".");
  return settings;
}

// Whether the client registers file watchers the server asks for.
bool watching_offered(const json& params) {
  const json* at = &params;
  for (const char* key : {"capabilities", "workspace", "didChangeWatchedFiles"}) {
    if (!at->is_object() || !at->contains(key)) return false;
    at = &(*at)[key];
  }
  return at->is_object() && at->value("dynamicRegistration", false) == true;
}

json initialize(server_state& state, const json& params) {
  state.initialized = true;
  state.workspace_folder = workspace_from(state, params);
  state.encoding = encoding_from(params);
  state.settings = settings_from(params);
  state.watching_files = watching_offered(params);
  state.inlay_hints = inlay_hint_settings_from(params.value("initializationOptions", json()));
  read_index_settings(state, params);
  return {{"capabilities", server_capabilities(state)}, {"serverInfo", {{"name", "zpp-lsp"}}}};
}

bool is_cancel_of(const framed_event& event, std::set<std::string>& ids) {
  if (event.kind != framed_kind::message || event.body.find("$/cancelRequest") == std::string::npos ||
      nests_deeper_than(event.body, max_nesting_depth))
    return false;
  json message = json::parse(event.body, nullptr, false);
  if (!message.is_object() || message.value("method", json()) != "$/cancelRequest" || message.contains("id"))
    return false;
  if (!message.contains("params") || !message["params"].is_object() || !message["params"].contains("id"))
    return false;
  ids.insert(message["params"]["id"].dump());
  return true;
}

// Moves the cancels still queued into state.cancelled_ids.
void collect_queued_cancels(server_state& state) {
  if (!state.queue) return;
  if (state.cancelled_ids.size() > cancelled_ids_limit) state.cancelled_ids.clear();
  take_matching(*state.queue, [&](const framed_event& event) { return is_cancel_of(event, state.cancelled_ids); });
}

void handle_request(server_state& state, const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    if (state.initialized) return send_error(state, id, rpc_error::invalid_request, "initialize was already received");
    return send_result(state, id, initialize(state, params));
  }
  if (!state.initialized) return send_error(state, id, rpc_error::server_not_initialized, "the server is not initialized");
  if (state.shutdown_requested) return send_error(state, id, rpc_error::invalid_request, "the server is shutting down");
  if (method == "shutdown") {
    state.shutdown_requested = true;
    return send_result(state, id, nullptr);
  }
  request_handler handler = find_request_handler(method);
  if (!handler) return send_error(state, id, rpc_error::method_not_found, "unknown method " + method);
  collect_queued_cancels(state);
  if (state.cancelled_ids.erase(id.dump()))
    return send_error(state, id, rpc_error::request_cancelled, "the request was cancelled");
  // Whatever the handler does, no later analysis is taken for this request's.
  struct request_scope {
    server_state& state;
    ~request_scope() { state.request_id.clear(); }
  } scope{state};
  state.request_id = id.dump();
  try {
    send_result(state, id, handler(state, params));
  } catch (const analysis_interrupted& stopped) {
    send_error(state, id, stopped.cancelled ? rpc_error::request_cancelled : rpc_error::content_modified,
               stopped.what());
  } catch (const invalid_params& fault) {
    send_error(state, id, rpc_error::invalid_params, std::string("invalid params: ") + fault.what());
  } catch (const json::exception& fault) {
    send_error(state, id, rpc_error::invalid_params, std::string("invalid params: ") + fault.what());
  } catch (const request_failed& fault) {
    send_error(state, id, rpc_error::request_failed, fault.what());
  } catch (const std::exception& fault) {
    report_error(state, method + " (id " + id.dump() + ") failed: " + fault.what());
    send_error(state, id, rpc_error::internal_error, std::string("internal error: ") + fault.what());
  } catch (...) {
    report_error(state, method + " (id " + id.dump() + ") failed");
    send_error(state, id, rpc_error::internal_error, "internal error");
  }
}

void handle_notification(server_state& state, const std::string& method, json& params) {
  if (method == "exit") {
    state.exit_requested = true;
    return;
  }
  if (!state.initialized || state.shutdown_requested) return;
  notification_handler handler = find_notification_handler(method);
  if (!handler) return;
  // A notification has no answer to carry a fault: it is logged and told.
  try {
    handler(state, params);
  } catch (const std::exception& fault) {
    report_error(state, method + " failed: " + fault.what());
  } catch (...) {
    report_error(state, method + " failed");
  }
}

// The method and id of a message, for the log: "method(id)" or "method".
std::string named_message(const json& message) {
  std::string name = message.is_object() && message.contains("method") && message["method"].is_string()
                         ? message["method"].get<std::string>()
                         : std::string(message.is_object() && message.contains("id") ? "response" : "message");
  if (message.is_object() && message.contains("id")) {
    // Appended piece by piece: GCC 12 takes the temporaries of "(" + ... + ")"
    // for an overlapping copy in an optimised build (-Wrestrict).
    name += '(';
    name += message["id"].dump();
    name += ')';
  }
  return name;
}

void handle_message(server_state& state, json& message) {
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response from the client: only a refused registration of watchers matters.
    if (message.is_object() && message.contains("id") && (message.contains("result") || message.contains("error")))
      return note_client_answer(state, message);
    json id = message.is_object() && message.contains("id") ? message["id"] : json();
    return send_error(state, id, rpc_error::invalid_request, "not a JSON-RPC request or notification");
  }
  std::string method = message["method"].get<std::string>();
  // Taken from the message, not copied: a didOpen's params hold the whole text.
  json params = message.contains("params") ? std::move(message["params"]) : json::object();
  if (!message.contains("id")) return handle_notification(state, method, params);
  const json& id = message["id"];
  if (!id.is_string() && !id.is_number_integer())
    return send_error(state, nullptr, rpc_error::invalid_request, "the id is neither a number nor a string");
  handle_request(state, id, method, params);
}

}  // namespace

void handle_event(server_state& state, framed_event event) {
  if (event.kind != framed_kind::message) {
    log_line(state, "<-- framing fault: " + event.detail);
    int code = event.kind == framed_kind::too_large ? rpc_error::invalid_request : rpc_error::parse_error;
    return send_error(state, nullptr, code, event.detail);
  }
  const auto started = std::chrono::steady_clock::now();
  std::string name = "message";
  // Whatever a message costs (a body too large for memory, say), the
  // server goes on with the next one.
  try {
    if (nests_deeper_than(event.body, max_nesting_depth)) {
      log_line(state, "<-- a body nested deeper than 512");
      return send_error(state, nullptr, rpc_error::invalid_request, "the message nests deeper than 512 levels");
    }
    json message = json::parse(event.body, nullptr, false);
    // The parsed message holds all the body said; the body's bytes (a whole
    // document's, for a didOpen) are let go before it is handled.
    std::string().swap(event.body);
    if (message.is_discarded()) {
      log_line(state, "<-- a body that is not JSON");
      return send_error(state, nullptr, rpc_error::parse_error, "the body is not JSON");
    }
    name = named_message(message);
    handle_message(state, message);
  } catch (const std::exception& fault) {
    report_error(state, name + " failed: " + fault.what());
  } catch (...) {
    report_error(state, name + " failed");
  }
  log_line(state, "<-- " + name + " " + milliseconds_since(started) + " ms");
}

void log_line(server_state& state, const std::string& line) {
  if (state.log) state.log(line);
}

void report_error(server_state& state, const std::string& text) {
  // Telling of a fault must not become one: when even this fails (memory
  // is short), the server goes on untold.
  try {
    log_line(state, "error: " + text);
    state.send({{"jsonrpc", "2.0"},
                {"method", "window/logMessage"},
                {"params", {{"type", message_type_error}, {"message", "zpp-lsp: " + text}}}});
  } catch (...) {
  }
}

std::string milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", elapsed.count());
  return text;
}

int exit_status(const server_state& state) { return state.shutdown_requested ? 0 : 1; }
