// The answers to the feature requests, each from the analysis of the
// document the request names (params.textDocument). The method table finds
// the document and its analysis before a feature is asked, and answers for
// a document the server does not hold itself.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/analysis/analysed_document.h"
#include "lsp/protocol/server.h"

// textDocument/hover: a markdown text, or null.
nlohmann::json answer_hover(server_state& state, const analysed_document& analysed, const nlohmann::json& params);

// textDocument/definition: a location, or null.
nlohmann::json answer_definition(server_state& state, const analysed_document& analysed,
                                 const nlohmann::json& params);

// textDocument/references: a list of locations.
nlohmann::json answer_references(server_state& state, const analysed_document& analysed,
                                 const nlohmann::json& params);

// textDocument/documentSymbol: a list of document symbols.
nlohmann::json answer_document_symbols(server_state& state, const analysed_document& analysed,
                                       const nlohmann::json& params);

// textDocument/semanticTokens/full: {"resultId", "data": [...]} in the legend's terms.
nlohmann::json answer_semantic_tokens(server_state& state, const analysed_document& analysed,
                                      const nlohmann::json& params);

// textDocument/semanticTokens/full/delta: {"resultId", "edits"} from the
// result params.previousResultId names, or a full answer when that is not
// the last one sent.
nlohmann::json answer_semantic_tokens_delta(server_state& state, const analysed_document& analysed,
                                            const nlohmann::json& params);

// textDocument/semanticTokens/range: {"data"} with the full answer's tokens
// that reach into params.range.
nlohmann::json answer_semantic_tokens_range(server_state& state, const analysed_document& analysed,
                                            const nlohmann::json& params);

// textDocument/completion: a list of completion items, empty where zpp would replace nothing.
nlohmann::json answer_completion(server_state& state, const analysed_document& analysed, const nlohmann::json& params);

// textDocument/documentHighlight: a list of highlights in the document.
nlohmann::json answer_document_highlight(server_state& state, const analysed_document& analysed,
                                         const nlohmann::json& params);

// textDocument/inlayHint: a list of inlay hints in params.range.
nlohmann::json answer_inlay_hints(server_state& state, const analysed_document& analysed,
                                  const nlohmann::json& params);

// Returns the inlay hint kinds the initialization options turn on (all when they name none).
inlay_hint_settings inlay_hint_settings_from(const nlohmann::json& options);

// textDocument/documentLink: a list of links, one per $include that opened a file.
nlohmann::json answer_document_links(server_state& state, const analysed_document& analysed,
                                     const nlohmann::json& params);

// textDocument/codeAction: a list of code actions at params.range's start, each with its edit.
nlohmann::json answer_code_actions(server_state& state, const analysed_document& analysed,
                                   const nlohmann::json& params);

// workspace/symbol: the $defines of the workspace that match params.query.
nlohmann::json answer_workspace_symbols(server_state& state, const nlohmann::json& params);

// textDocument/prepareRename: the name's range and text, or a refusal (request_failed).
nlohmann::json answer_prepare_rename(server_state& state, const analysed_document& analysed,
                                     const nlohmann::json& params);

// textDocument/rename: the workspace edit, or a refusal (request_failed).
nlohmann::json answer_rename(server_state& state, const analysed_document& analysed, const nlohmann::json& params);

// Returns the legend that answer_semantic_tokens uses.
nlohmann::json semantic_tokens_legend();

// zpp/output: the output zpp would write for the document as a source,
// with the source line of each output line, or zpp's message when it would
// write none; an error for a document that is not open.
nlohmann::json answer_output(server_state& state, const nlohmann::json& params);

// zpp/run: the run the server chose for the document (directory, -I list,
// document name) and where it came from.
nlohmann::json answer_run(server_state& state, const nlohmann::json& params);

// Sends zpp/outputChanged for each open document whose analysis gives
// another output than the one last answered or announced.
void announce_changed_outputs(server_state& state);
