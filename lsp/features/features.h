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

// Returns the legend that answer_semantic_tokens uses.
nlohmann::json semantic_tokens_legend();
