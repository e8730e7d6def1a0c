// The tables of requests and notifications. A line per method: its name,
// its handler and its capability, a JSON object merged into the others'
// (several notifications fill parts of textDocumentSync).
//
// A request about one document goes through answer_for_document, the one
// place that finds the document and its analysis: a document the server
// does not hold gets the feature's empty answer, one dropped after a failed
// change an error, any other is analysed (or its analysis reused) and
// handed to the feature.
#include "lsp/protocol/requests.h"

#include <array>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/documents/document_sync.h"
#include "lsp/features/features.h"
#include "lsp/protocol/background_index.h"

using nlohmann::json;

namespace {

constexpr int sync_incremental = 2;

using document_request_handler = json (*)(server_state& state, const analysed_document& analysed,
                                          const json& params);
using capability_of = json (*)(const server_state& state);

// What a document request answers for a document the server does not hold.
enum class empty_answer { null, list, tokens };

json empty_answer_json(empty_answer empty) {
  switch (empty) {
    case empty_answer::null: break;
    case empty_answer::list: return json::array();
    case empty_answer::tokens: return {{"data", json::array()}};
  }
  return nullptr;
}

// A document dropped after a failed change has no text to answer from.
void refuse_out_of_step(const open_document& document) {
  if (document.out_of_step)
    throw request_failed("the server's text of " + document.uri +
                         " is out of step with the editor's; close and reopen the document");
}

template <document_request_handler answer, empty_answer empty>
json answer_for_document(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document) return empty_answer_json(empty);
  refuse_out_of_step(*document);
  std::shared_ptr<analysed_document> analysed = analyse_open_document(state, *document);
  return answer(state, *analysed, params);
}

// Where in the document an answer needs the scan to have gone, and whether
// one made from a partial analysis that went there is the whole one's.
using reach_of = std::uint32_t (*)(const open_document& document, const json& params, position_encoding encoding);
using partial_serves = bool (*)(const analysed_document& analysed, const json& params, position_encoding encoding);

std::uint32_t offset_in(const open_document& document, const json& position, position_encoding encoding) {
  return offset_of(document.text, document.lines, position_from(position), encoding);
}

std::uint32_t reach_of_position(const open_document& document, const json& params, position_encoding encoding) {
  return offset_in(document, params.at("position"), encoding);
}

std::uint32_t reach_of_range(const open_document& document, const json& params, position_encoding encoding) {
  return offset_in(document, params.at("range").at("end"), encoding);
}

bool serves_target(const analysed_document& analysed, const json& params, position_encoding encoding) {
  return target_needs_no_later_records(analysed.analysis, find_cursor_target(analysed, params, encoding));
}

bool serves_always(const analysed_document&, const json&, position_encoding) { return true; }

// As answer_for_document, for an answer about one place or range: a long
// document without an analysis is scanned only past it, when that answer
// is the one the whole scan would give; the rest is scanned when something
// needs it (its diagnostics, next), going on from there.
template <document_request_handler answer, empty_answer empty, reach_of reach, partial_serves serves>
json answer_early_for_document(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document) return empty_answer_json(empty);
  refuse_out_of_step(*document);
  std::shared_ptr<analysed_document> analysed =
      analyse_open_document_to(state, *document, reach(*document, params, state.encoding));
  if (analysed->analysis.partial && !serves(*analysed, params, state.encoding))
    analysed = analyse_open_document(state, *document);
  return answer(state, *analysed, params);
}

struct request_entry {
  std::string_view method;
  request_handler handler;
  capability_of capability;  // null when another entry announces it (rename with prepareRename)
};

struct notification_entry {
  std::string_view method;
  notification_handler handler;
  capability_of capability;  // null when it announces nothing
};

constexpr std::array request_table{
    request_entry{"textDocument/hover",
                  answer_early_for_document<answer_hover, empty_answer::null, reach_of_position, serves_target>,
                  [](const server_state&) -> json { return {{"hoverProvider", true}}; }},
    request_entry{"textDocument/definition",
                  answer_early_for_document<answer_definition, empty_answer::null, reach_of_position, serves_target>,
                  [](const server_state&) -> json { return {{"definitionProvider", true}}; }},
    request_entry{"textDocument/references", answer_for_document<answer_references, empty_answer::list>,
                  [](const server_state&) -> json { return {{"referencesProvider", true}}; }},
    request_entry{"textDocument/documentSymbol", answer_for_document<answer_document_symbols, empty_answer::list>,
                  [](const server_state&) -> json { return {{"documentSymbolProvider", true}}; }},
    request_entry{"textDocument/semanticTokens/full", answer_for_document<answer_semantic_tokens, empty_answer::tokens>,
                  [](const server_state&) -> json {
                    return {{"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}}}};
                  }},
    request_entry{"textDocument/semanticTokens/full/delta",
                  answer_for_document<answer_semantic_tokens_delta, empty_answer::tokens>,
                  [](const server_state&) -> json { return {{"semanticTokensProvider", {{"full", {{"delta", true}}}}}}; }},
    request_entry{"textDocument/semanticTokens/range",
                  answer_early_for_document<answer_semantic_tokens_range, empty_answer::tokens, reach_of_range,
                                            serves_always>,
                  [](const server_state&) -> json { return {{"semanticTokensProvider", {{"range", true}}}}; }},
    request_entry{"textDocument/completion", answer_for_document<answer_completion, empty_answer::list>,
                  [](const server_state&) -> json {
                    return {{"completionProvider", {{"triggerCharacters", {"$", "\"", "/"}}}}};
                  }},
    request_entry{"textDocument/documentHighlight", answer_for_document<answer_document_highlight, empty_answer::list>,
                  [](const server_state&) -> json { return {{"documentHighlightProvider", true}}; }},
    request_entry{"textDocument/inlayHint", answer_for_document<answer_inlay_hints, empty_answer::list>,
                  [](const server_state&) -> json { return {{"inlayHintProvider", true}}; }},
    request_entry{"textDocument/documentLink", answer_for_document<answer_document_links, empty_answer::list>,
                  [](const server_state&) -> json { return {{"documentLinkProvider", json::object()}}; }},
    request_entry{"textDocument/codeAction", answer_for_document<answer_code_actions, empty_answer::list>,
                  [](const server_state&) -> json {
                    return {{"codeActionProvider", {{"codeActionKinds", {"refactor.inline", "quickfix"}}}}};
                  }},
    // zpp's own: the output preview (an error for a document not open) and
    // the notice the server sends when it changed; the run chosen.
    request_entry{"zpp/output", answer_output,
                  [](const server_state&) -> json {
                    return {{"experimental", {{"zpp/output", true}, {"zpp/outputChanged", true}}}};
                  }},
    request_entry{"zpp/run", answer_run,
                  [](const server_state&) -> json { return {{"experimental", {{"zpp/run", true}}}}; }},
    request_entry{"textDocument/prepareRename", answer_for_document<answer_prepare_rename, empty_answer::null>,
                  [](const server_state&) -> json { return {{"renameProvider", {{"prepareProvider", true}}}}; }},
    request_entry{"textDocument/rename", answer_for_document<answer_rename, empty_answer::null>, nullptr},
    request_entry{"workspace/symbol", answer_workspace_symbols,
                  [](const server_state&) -> json { return {{"workspaceSymbolProvider", true}}; }},
};

constexpr std::array notification_table{
    notification_entry{"initialized", start_workspace_index, nullptr},
    notification_entry{"textDocument/didOpen", open_and_index,
                       [](const server_state&) -> json { return {{"textDocumentSync", {{"openClose", true}}}}; }},
    notification_entry{"textDocument/didChange", change_and_index,
                       [](const server_state&) -> json { return {{"textDocumentSync", {{"change", sync_incremental}}}}; }},
    notification_entry{"textDocument/didClose", close_and_index, nullptr},
    notification_entry{"textDocument/didSave", save_and_index,
                       [](const server_state&) -> json { return {{"textDocumentSync", {{"save", true}}}}; }},
    notification_entry{"workspace/didChangeWatchedFiles", note_watched_files, nullptr},
    notification_entry{"workspace/didChangeWorkspaceFolders", change_workspace_folders,
                       [](const server_state&) -> json {
                         return {{"workspace",
                                  {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}};
                       }},
};

}  // namespace

request_handler find_request_handler(std::string_view method) {
  for (const request_entry& entry : request_table)
    if (entry.method == method) return entry.handler;
  return nullptr;
}

notification_handler find_notification_handler(std::string_view method) {
  for (const notification_entry& entry : notification_table)
    if (entry.method == method) return entry.handler;
  return nullptr;
}

json server_capabilities(const server_state& state) {
  json capabilities = {{"positionEncoding", state.encoding == position_encoding::utf8 ? "utf-8" : "utf-16"}};
  for (const request_entry& entry : request_table)
    if (entry.capability) capabilities.merge_patch(entry.capability(state));
  for (const notification_entry& entry : notification_table)
    if (entry.capability) capabilities.merge_patch(entry.capability(state));
  return capabilities;
}
