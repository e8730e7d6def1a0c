// The document's outline: each $define of the document as a constant
// (its value as detail) and each $include as a file, in the order of the
// lines. Directives of included files are not part of the document's outline.
// Names and values show bytes that are not UTF-8 escaped.
#include <algorithm>

#include "lsp/analysis/analysed_document.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

constexpr int symbol_kind_file = 1;
constexpr int symbol_kind_constant = 14;

}  // namespace

json answer_document_symbols(server_state& state, const analysed_document& analysed, const json&) {
  const document_analysis& analysis = analysed.analysis;
  std::vector<std::pair<std::uint32_t, json>> symbols;
  for (const definition_record& definition : analysis.definitions) {
    if (definition.directive.file != 0) continue;
    symbols.push_back({definition.directive.begin,
                       {{"name", definition.name.empty() ? std::string("(empty)") : escape_non_utf8(definition.name)},
                        {"detail", escape_non_utf8(definition.value)},
                        {"kind", symbol_kind_constant},
                        {"range", range_of(analysed, definition.directive, state.encoding)},
                        {"selectionRange", range_of(analysed, definition.name_span, state.encoding)}}});
  }
  for (const include_record& include : analysis.includes) {
    if (include.directive.file != 0) continue;
    symbols.push_back({include.directive.begin,
                       {{"name", include.written_name.empty() ? std::string("(empty)") : escape_non_utf8(include.written_name)},
                        {"detail", "$include"},
                        {"kind", symbol_kind_file},
                        {"range", range_of(analysed, include.directive, state.encoding)},
                        {"selectionRange", range_of(analysed, include.name_span, state.encoding)}}});
  }
  std::stable_sort(symbols.begin(), symbols.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json answer = json::array();
  for (auto& [place, symbol] : symbols) answer.push_back(std::move(symbol));
  return answer;
}
