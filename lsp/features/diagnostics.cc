// Diagnostics carry zpp's own message text. A message about a line of the
// document stands on that line; one about a line of an included file stands
// on the $include of the document through which that file was read, and its
// related information points at the line in the included file, so the
// editor shows it where the user can act and still leads to the cause.
#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

constexpr int severity_error = 1;
constexpr int severity_warning = 2;

json diagnostic_of(const analysed_document& analysed, const message_record& message, position_encoding encoding) {
  const document_analysis& analysis = analysed.analysis;
  json diagnostic = {{"severity", message.warning ? severity_warning : severity_error},
                     {"source", "zpp"},
                     {"message", message.text}};
  int outer = document_include_of(analysis, message.include);
  if (message.place.file == 0 || outer < 0) {
    // A message of the document itself; one without a place stands on the first line.
    file_span place = message.place.file == 0 ? message.place : file_span{0, 0, 0};
    diagnostic["range"] = range_of(analysed, place, encoding);
    return diagnostic;
  }
  diagnostic["range"] = range_of(analysed, analysis.includes[outer].directive, encoding);
  if (message.place.file > 0)
    diagnostic["relatedInformation"] = json::array(
        {{{"location", location_of(analysed, message.place, encoding)},
          {"message", message.text + " (" + place_of(analysed, message.place) + ")"}}});
  return diagnostic;
}

}  // namespace

void publish_due_diagnostics(server_state& state) {
  for (auto& [uri, document] : state.documents) {
    if (!document.diagnostics_due) continue;
    auto analysed = analyse_open_document(state, document);
    json diagnostics = json::array();
    for (const message_record& message : analysed->analysis.messages)
      diagnostics.push_back(diagnostic_of(*analysed, message, state.encoding));
    state.send({{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"version", document.version}, {"diagnostics", diagnostics}}}});
    document.diagnostics_due = false;
  }
}
