// The tables of requests and notifications the server answers beyond the
// lifecycle, and the capabilities that announce them.
#include "lsp/protocol/requests.h"

#include <array>
#include <utility>

#include "lsp/documents/document_sync.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

constexpr int sync_incremental = 2;

constexpr std::array<std::pair<std::string_view, request_handler>, 5> request_handlers{{
    {"textDocument/hover", answer_hover},
    {"textDocument/definition", answer_definition},
    {"textDocument/references", answer_references},
    {"textDocument/documentSymbol", answer_document_symbols},
    {"textDocument/semanticTokens/full", answer_semantic_tokens},
}};

constexpr std::array<std::pair<std::string_view, notification_handler>, 3> notification_handlers{{
    {"textDocument/didOpen", open_document_from},
    {"textDocument/didChange", change_document},
    {"textDocument/didClose", close_document},
}};

}  // namespace

request_handler find_request_handler(std::string_view method) {
  for (const auto& [name, handler] : request_handlers)
    if (name == method) return handler;
  return nullptr;
}

notification_handler find_notification_handler(std::string_view method) {
  for (const auto& [name, handler] : notification_handlers)
    if (name == method) return handler;
  return nullptr;
}

json server_capabilities(const server_state& state) {
  return {
      {"positionEncoding", state.encoding == position_encoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", sync_incremental}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentSymbolProvider", true},
      {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}}},
  };
}
