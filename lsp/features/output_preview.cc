// The output preview: zpp/output answers what zpp would write for an open
// document as a source, from the same analysis as every other answer, and
// zpp/outputChanged tells the client when that answer changed, so that a
// preview follows edits of the document and of the files it reads.
// zpp/run answers the run the server chose for a document and why.
//
// The text is the output as zpp scans it: zpp writes each LF as CR LF, and
// taking the CR of each CR LF away gives back exactly the bytes scanned (a
// lone CR of the source stays). The answer says so in lineEnding. A source
// zpp would refuse, or whose scan ends early (zpp then removes the output),
// has no text: the answer carries zpp's message instead, never the text of
// an earlier analysis. A header read in the context of an open source that
// includes it answers that source's output, which is what zpp writes.
#include <filesystem>
#include <functional>
#include <set>

#include "lsp/analysis/analysed_document.h"
#include "lsp/documents/file_uris.h"
#include "lsp/documents/document_sync.h"
#include "lsp/features/features.h"
#include "lsp/features/output_lines.h"
#include "lsp/documents/utf8.h"

using nlohmann::json;

namespace {

struct output_view {
  std::optional<std::string> text;     // LF line ends, bytes that are not UTF-8 escaped
  std::optional<std::string> message;  // zpp's message when there is no output
};

output_view view_of(const document_analysis& analysis) {
  if (analysis.refused || analysis.ended_early) {
    std::string message = analysis.messages.empty() ? "no output" : analysis.messages.back().text;
    return {std::nullopt, message};
  }
  // Each CR LF as the LF the scan wrote, a line at a time.
  const std::string& output = analysis.output;
  std::string as_scanned;
  as_scanned.reserve(output.size());
  std::size_t from = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", from)) {
    as_scanned.append(output, from, at - from);
    from = at + 1;
  }
  as_scanned.append(output, from, std::string::npos);
  return {escape_non_utf8(as_scanned), std::nullopt};
}

// The view is made from the output alone, or from the message that stands
// for it: telling whether it changed needs no view.
std::size_t fingerprint_of(const document_analysis& analysis) {
  const output_view view = analysis.refused || analysis.ended_early ? view_of(analysis) : output_view{};
  return view.message ? ~std::hash<std::string>{}(*view.message) : std::hash<std::string>{}(analysis.output);
}

// The hash is a pass over the whole output, so each analysis makes its own
// once, and only when a client follows its output.
std::size_t fingerprint_once(analysed_document& analysed) {
  if (!analysed.output_fingerprint) analysed.output_fingerprint = fingerprint_of(analysed.analysis);
  return *analysed.output_fingerprint;
}

// The analysis whose output the preview of a document shows: that of the
// source giving its context, else its own.
analysed_document& shown_of(analysed_document& analysed) {
  return analysed.context ? *analysed.context : analysed;
}

// The output's name as zpp makes it: the source's name with its last
// character replaced by 'p'.
std::string output_name_of(const std::string& document_name) {
  std::string name = document_name;
  if (!name.empty()) name.back() = 'p';
  return name;
}

json line_map_of(const analysed_document& analysed, position_encoding encoding) {
  json lines = json::array();
  for (const output_line_source& source : output_line_sources(analysed.analysis)) {
    if (source.file < 0 || static_cast<std::size_t>(source.file) >= analysed.analysis.files.size()) {
      lines.push_back(nullptr);
      continue;
    }
    const auto file = static_cast<std::size_t>(source.file);
    const std::string& text = analysed.analysis.files[file].text;
    const text_position place = position_of(text, analysed.lines[file], source.offset, encoding);
    lines.push_back({{"uri", analysed.uris[file]}, {"line", place.line}});
  }
  return lines;
}

json run_of(const run_setup& run) {
  json answer = {{"directory", run.directory},
                 {"includeDirs", run.include_dirs},
                 {"documentName", run.document_name},
                 {"origin", run.origin}};
  if (!run.origin_file.empty()) answer["originFile"] = run.origin_file;
  return answer;
}

}  // namespace

json answer_output(server_state& state, const json& params) {
  open_document* document = find_document(state, params);
  if (!document) throw request_failed("the document is not open");
  const auto analysed = analyse_open_document(state, *document);
  analysed_document& shown = shown_of(*analysed);
  const output_view view = view_of(shown.analysis);
  document->output_fingerprint = fingerprint_once(shown);
  const run_setup& run = shown.run;
  const std::string name = output_name_of(run.document_name);
  json answer = {{"uri", document->uri},
                 {"context", shown.uris[0]},
                 {"outputName", name},
                 {"outputPath", (std::filesystem::path(run.directory) / name).lexically_normal().generic_string()},
                 {"lineEnding", "crlf"},
                 {"text", nullptr},
                 {"message", nullptr},
                 {"lines", json::array()}};
  if (view.text) {
    answer["text"] = *view.text;
    answer["lines"] = line_map_of(shown, state.encoding);
  } else {
    answer["message"] = *view.message;
  }
  return answer;
}

json answer_run(server_state& state, const json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (open_document* document = find_document(state, params)) {
    json answer = run_of(analyse_open_document(state, *document)->run);
    answer["uri"] = uri;
    return answer;
  }
  const uri_path named = path_from_uri(uri);
  if (named.path.empty())
    throw invalid_params(named.refusal.empty() ? "not a file: URI: " + uri : named.refusal);
  json answer = run_of(find_run_setup(named.path, state.workspace_folder, state.settings));
  answer["uri"] = uri;
  return answer;
}

void announce_changed_outputs(server_state& state) {
  // The outputs a client follows: those of the documents whose output it
  // asked for or was told of, and so of every document that shows the same
  // (a source and a header read in its context). No other output is hashed.
  std::set<const analysed_document*> followed;
  for (const auto& [uri, document] : state.documents)
    if (document.analysed && document.output_fingerprint) followed.insert(&shown_of(*document.analysed));
  for (auto& [uri, document] : state.documents) {
    if (!document.analysed) continue;
    analysed_document& shown = shown_of(*document.analysed);
    if (!followed.count(&shown)) continue;
    const std::size_t fingerprint = fingerprint_once(shown);
    const bool changed = document.output_fingerprint && *document.output_fingerprint != fingerprint;
    document.output_fingerprint = fingerprint;
    if (changed)
      state.send({{"jsonrpc", "2.0"}, {"method", "zpp/outputChanged"}, {"params", {{"textDocument", {{"uri", uri}}}}}});
  }
}
