// Diagnostics carry zpp's own message text, a code for its kind and cover
// the bytes the message is about. A message about the document stands on
// those bytes; one about an included file stands on the file name of the
// document's $include through which that file was read, and its related
// information points at the bytes in the included file, so the editor shows
// it where the user can act and still leads to the cause. A message that a
// second place explains (the definition in force) points there too.
#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

constexpr int severity_error = 1;
constexpr int severity_warning = 2;

// A short name for each kind of message, stable across versions, so that
// an editor or a user's settings can tell the kinds apart.
const char* code_of(message_kind kind) {
  switch (kind) {
    case message_kind::define_syntax: return "define-syntax";
    case message_kind::define_name_too_long: return "define-name-too-long";
    case message_kind::define_value_too_long: return "define-value-too-long";
    case message_kind::invalid_include: return "invalid-include";
    case message_kind::include_not_found: return "include-not-found";
    case message_kind::too_many_defines: return "too-many-defines";
    case message_kind::source_not_found: return "source-not-found";
    case message_kind::source_refused: return "source-refused";
    case message_kind::output_not_created: return "output-not-created";
    case message_kind::output_write_failed: return "output-write-failed";
    case message_kind::read_failed: return "read-failed";
    case message_kind::store_failed: return "store-failed";
    case message_kind::too_many_include_paths: return "too-many-include-paths";
    case message_kind::redefinition: return "redefinition";
    case message_kind::text_after_value: return "text-after-value";
    case message_kind::not_a_directive: return "not-a-directive";
    case message_kind::open_double_quoted: return "open-double-quoted";
    case message_kind::open_single_quoted: return "open-single-quoted";
    case message_kind::open_comment: return "open-comment";
  }
  return "message";
}

json related(const analysed_document& analysed, const file_span& span, const std::string& note,
             position_encoding encoding) {
  return {{"location", location_of(analysed, span, encoding)}, {"message", escape_non_utf8(note)}};
}

json diagnostic_of(place_counter& places, const message_record& message, position_encoding encoding) {
  const analysed_document& analysed = places.analysed;
  const document_analysis& analysis = analysed.analysis;
  json diagnostic = {{"severity", message.warning ? severity_warning : severity_error},
                     {"code", code_of(message.kind)},
                     {"source", "zpp"},
                     {"message", escape_non_utf8(message.text)}};
  json information = json::array();
  const int outer = document_include_of(analysis, message.include);
  if (message.place.file == 0 || outer < 0) {
    // A message of the document itself; one without a place stands on the first line.
    diagnostic["range"] = range_of(analysed, message.place.file == 0 ? message.subject : file_span{0, 0, 0}, encoding);
  } else {
    diagnostic["range"] = range_of(analysed, analysis.includes[static_cast<std::size_t>(outer)].name_span, encoding);
    information.push_back(
        related(analysed, message.subject, message.text + " (" + place_of(places, message.place) + ")", encoding));
  }
  if (message.cause.file >= 0)
    information.push_back(related(analysed, message.cause, "the definition in force", encoding));
  if (!information.empty()) diagnostic["relatedInformation"] = std::move(information);
  return diagnostic;
}

}  // namespace

void publish_due_diagnostics(server_state& state) {
  for (auto& [uri, document] : state.documents) {
    if (!document.diagnostics_due || document.out_of_step) continue;
    // Due once per change: an analysis that fails is told, not retried at
    // every turn of the loop.
    document.diagnostics_due = false;
    try {
      auto analysed = analyse_open_document(state, document);
      // Due because another document changed, with the same analysis as before.
      if (analysed->serial == document.published) continue;
      document.published = analysed->serial;
      json diagnostics = json::array();
      place_counter places{*analysed};
      for (const message_record& message : analysed->analysis.messages)
        diagnostics.push_back(diagnostic_of(places, message, state.encoding));
      state.send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", uri}, {"version", document.version}, {"diagnostics", std::move(diagnostics)}}}});
    } catch (const analysis_interrupted&) {
      // A newer text is queued; its turn publishes them.
      document.diagnostics_due = true;
    } catch (const std::exception& fault) {
      report_error(state, "diagnostics of " + uri + " failed: " + fault.what());
    } catch (...) {
      report_error(state, "diagnostics of " + uri + " failed");
    }
  }
}
