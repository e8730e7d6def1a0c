// The analysis runs the document as zpp would run it from the directory
// its zpp_flags.txt (or the client) gives; files open in the editor are read
// from the editor's text (but for one dropped as out of step). A document's
// run alone is kept apart from the analysis the features use, which is the
// run of the source giving it context when it has one: each source's run
// alone is made once, whatever number of its headers are open, and the
// context is chosen again at each use, so a source opened or changed later
// takes over. Paths are compared in their normal spelling, which the
// analysis and the URIs both give, so "inc/./a.h" or a Windows drive in
// either case is one file. A file the analysis read is named to the client
// by the URI the client opened it by, else by one spelled as the document's
// own URI.
#include "lsp/analysis/analysed_document.h"

#include <algorithm>
#include <chrono>

#include "lsp/documents/file_uris.h"

#include "lsp/analysis/header_context.h"
#include "lsp/analysis/indexed_context.h"
#include "lsp/analysis/queue_watch.h"

using nlohmann::json;

namespace {

std::uint64_t analyses_made = 0;

// The editor's text of a document is lent to the request of its analysis,
// not copied (5 MB at 100,000 lines), and given back however the analysis
// ends.
class text_lent {
 public:
  text_lent(std::string& owner, std::string& borrower) : owner_(owner), borrower_(borrower) {
    borrower_ = std::move(owner_);
  }
  ~text_lent() { owner_ = std::move(borrower_); }
  text_lent(const text_lent&) = delete;
  text_lent& operator=(const text_lent&) = delete;

 private:
  std::string& owner_;
  std::string& borrower_;
};

// Returns whether an open document other than document, run alone, reads it:
// then it is a header of that one, not a source.
bool read_by_another(server_state& state, const open_document& document) {
  for (auto& [uri, other] : state.documents)
    if (&other != &document && !other.out_of_step && analysis_read(*analyse_alone(state, other), document.path))
      return true;
  return false;
}

// Returns the open source whose run gives header its context: one that reads
// header and is itself no header of another open document, the one opened
// or changed last; null for none.
open_document* context_source(server_state& state, const open_document& header) {
  open_document* chosen = nullptr;
  for (auto& [uri, source] : state.documents) {
    if (&source == &header || source.out_of_step) continue;
    if (chosen != nullptr && source.touched < chosen->touched) continue;
    if (!analysis_read(*analyse_alone(state, source), header.path) || read_by_another(state, source)) continue;
    chosen = &source;
  }
  return chosen;
}

bool same_run(const run_setup& a, const run_setup& b) {
  return a.directory == b.directory && a.include_dirs == b.include_dirs && a.document_name == b.document_name;
}

}  // namespace

std::string uri_of_file(const server_state& state, const std::string& path, const open_document& document) {
  if (path == document.path) return document.uri;
  for (const auto& [uri, open] : state.documents)
    if (open.path == path) return uri;
  return uri_from_path(path, spelling_of(document.uri));
}

std::shared_ptr<analysed_document> analyse_alone(server_state& state, open_document& document) {
  return analyse_alone_to(state, document, UINT32_MAX);
}

std::shared_ptr<analysed_document> analyse_alone_to(server_state& state, open_document& document,
                                                    std::uint32_t needed_to) {
  // Without watchers, a file read from disk is checked before the analysis
  // is reused; a change makes every document due for a look at its
  // diagnostics, as other documents may have read the file too.
  if (document.alone) {
    if (state.watching_files || !disk_changed(*document.alone)) return document.alone;
    for (auto& [uri, open] : state.documents) open.diagnostics_due = true;
  }
  run_setup setup = find_run_setup(document.path, state.workspace_folder, state.settings);
  analysis_request request;
  request.directory = setup.directory;
  request.include_dirs = setup.include_dirs;
  request.document_name = setup.document_name;
  request.needed_to = needed_to;
  request.editor_text = [&state, &document, &request](const std::string& path) -> std::optional<std::string> {
    for (const auto& [uri, open] : state.documents)
      if (!open.out_of_step && open.path == path) return &open == &document ? request.document_text : open.text;
    return std::nullopt;
  };
  // The analysis of an earlier text, when only this document changed since,
  // in the same run: the scan goes on from it.
  analysed_document* base = document.edited_from.get();
  if (base != nullptr && (!same_run(base->run, setup) || (!state.watching_files && disk_changed(*base)))) base = nullptr;
  // Held by nothing else, its records are taken into the new analysis
  // rather than copied; the files it read are noted first, for their
  // lines and URIs.
  const bool take_base = base != nullptr && document.edited_from.use_count() == 1;
  if (base != nullptr) request.same_as_before = document.same_as_base;
  std::vector<std::pair<std::string, std::size_t>> base_files;
  if (base != nullptr)
    for (const scanned_file& file : base->analysis.files) base_files.emplace_back(file.path, file.text.size());
  auto analysed = std::make_shared<analysed_document>();
  analysed->run = setup;
  const auto started = std::chrono::steady_clock::now();
  {
    text_lent lent(document.text, request.document_text);
    queue_watch watch(state, document.uri);
    request.stop = watch.stop_flag();
    analysed->analysis = take_base         ? analyse_document_change_taking(request, base->analysis)
                         : base != nullptr ? analyse_document_change(request, base->analysis)
                                           : analyse_document(request);
    if (analysed->analysis.stopped) {
      log_line(state, "analysis of " + document.uri + " stopped after " + milliseconds_since(started) + " ms");
      throw analysis_interrupted(watch.end() == stop_reason::cancelled);
    }
  }
  if (state.log) {
    std::string read;
    for (const scanned_file& file : analysed->analysis.files) read += " " + file.path;
    const document_analysis& made = analysed->analysis;
    log_line(state, "analysis of " + document.uri + " " + milliseconds_since(started) + " ms, scanned bytes " +
                        std::to_string(made.scanned_from) + "-" + std::to_string(made.scanned_to) + " of " +
                        std::to_string(document.text.size()) + ", read:" + read);
  }
  if (analysed->analysis.files.empty()) analysed->analysis.files.push_back({setup.document_name, document.path, document.text});
  for (std::size_t file = 0; file < analysed->analysis.files.size(); ++file) {
    const scanned_file& scanned = analysed->analysis.files[file];
    // The document's text is the editor's, whose lines the document keeps.
    if (file == 0 && scanned.text.size() == document.text.size()) {
      analysed->lines.push_back(document.lines);
      analysed->uris.push_back(document.uri);
      continue;
    }
    // A header the analysis before read has the same text and lines.
    if (base != nullptr && file > 0 && file < base_files.size() && base_files[file].first == scanned.path &&
        base_files[file].second == scanned.text.size()) {
      analysed->lines.push_back(base->lines[file]);
      analysed->uris.push_back(base->uris[file]);
      continue;
    }
    analysed->lines.push_back(index_lines(scanned.text));
    analysed->uris.push_back(file == 0 ? document.uri : uri_of_file(state, scanned.path, document));
  }
  // What was read from disk, to tell later whether it changed: every file
  // but those the editor holds.
  if (!setup.origin_file.empty()) analysed->disk_files.push_back(stamp_of(setup.origin_file));
  // A file's stamp is taken after the scan read it: one written in
  // between must still look changed, so the stamp keeps the size of the
  // text the scan read, not the size the file has now.
  for (const scanned_file& scanned : analysed->analysis.files)
    if (!scanned.path.empty() && !held_by_editor(state, scanned.path)) {
      disk_stamp stamp = stamp_of(scanned.path);
      stamp.size = scanned.text.size();
      analysed->disk_files.push_back(stamp);
    }
  analysed->serial = new_analysis_serial();
  if (analysed->analysis.partial) {
    // The whole analysis goes on from a partial scan from the top; one of a
    // change starts again from the analysis before the change, whose rest
    // it may meet and take, which the partial one has not.
    if (base == nullptr) {
      document.edited_from = analysed;
      document.same_as_base = text_ends{document.text.size(), document.text.size()};
    }
    return analysed;
  }
  document.alone = analysed;
  document.edited_from.reset();
  return analysed;
}

std::shared_ptr<analysed_document> analyse_open_document(server_state& state, open_document& document) {
  open_document* source = context_source(state, document);
  if (source == nullptr) {
    if (auto indexed = analyse_in_indexed_context(state, document)) return document.analysed = indexed;
    return document.analysed = analyse_alone(state, document);
  }
  std::shared_ptr<analysed_document> context = analyse_alone(state, *source);
  if (document.analysed && document.analysed->context == context) return document.analysed;
  std::optional<document_analysis> in_context = analysis_in_context(context->analysis, document.path);
  if (!in_context) return document.analysed = analyse_alone(state, document);
  auto analysed = std::make_shared<analysed_document>();
  analysed->analysis = std::move(*in_context);
  for (const scanned_file& scanned : analysed->analysis.files) {
    analysed->lines.push_back(lines_of_file(scanned, *context));
    analysed->uris.push_back(scanned.path == source->path ? source->uri : uri_of_file(state, scanned.path, document));
  }
  analysed->uris[0] = document.uri;
  analysed->serial = new_analysis_serial();
  analysed->run = context->run;
  analysed->context_name = context->analysis.files[0].name;
  analysed->context = context;
  document.analysed = analysed;
  return analysed;
}

std::shared_ptr<analysed_document> analyse_open_document_to(server_state& state, open_document& document,
                                                            std::uint32_t needed_to) {
  if (document.analysed || document.alone || context_source(state, document) != nullptr ||
      !indexed_context_source(state, document).empty())
    return analyse_open_document(state, document);
  std::shared_ptr<analysed_document> analysed = analyse_alone_to(state, document, needed_to);
  if (!analysed->analysis.partial) document.analysed = analysed;
  return analysed;
}

std::uint64_t new_analysis_serial() { return ++analyses_made; }

bool held_by_editor(const server_state& state, const std::string& path) {
  return std::any_of(state.documents.begin(), state.documents.end(),
                     [&](const auto& open) { return !open.second.out_of_step && open.second.path == path; });
}

line_index lines_of_file(const scanned_file& scanned, const analysed_document& from) {
  // Within one analysis a path is read once, so the same path and size is
  // the same text.
  const std::vector<scanned_file>& files = from.analysis.files;
  for (std::size_t file = 0; file < files.size() && file < from.lines.size(); ++file)
    if (!scanned.path.empty() && files[file].path == scanned.path && files[file].text.size() == scanned.text.size())
      return from.lines[file];
  return index_lines(scanned.text);
}

bool analysis_read(const analysed_document& analysed, const std::string& path) {
  return std::any_of(analysed.analysis.files.begin(), analysed.analysis.files.end(),
                     [&](const scanned_file& file) { return file.path == path; }) ||
         std::any_of(analysed.disk_files.begin(), analysed.disk_files.end(),
                     [&](const disk_stamp& file) { return file.path == path; });
}

disk_stamp stamp_of(const std::string& path) {
  disk_stamp stamp{path};
  std::error_code failed;
  const std::filesystem::path file(path);
  stamp.size = std::filesystem::file_size(file, failed);
  if (failed) return stamp;
  stamp.changed = std::filesystem::last_write_time(file, failed);
  stamp.exists = !failed;
  if (failed) stamp.size = 0;
  return stamp;
}

bool disk_changed(const analysed_document& analysed) {
  return std::any_of(analysed.disk_files.begin(), analysed.disk_files.end(),
                     [](const disk_stamp& file) { return stamp_of(file.path) != file; });
}

json range_of(const analysed_document& analysed, const file_span& span, position_encoding encoding) {
  if (span.file < 0 || static_cast<std::size_t>(span.file) >= analysed.analysis.files.size())
    return {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
  const std::string& text = analysed.analysis.files[span.file].text;
  const line_index& lines = analysed.lines[span.file];
  text_position start = position_of(text, lines, span.begin, encoding);
  text_position end = position_of(text, lines, span.end, encoding);
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

json location_of(const analysed_document& analysed, const file_span& span, position_encoding encoding) {
  std::string uri = span.file >= 0 && static_cast<std::size_t>(span.file) < analysed.uris.size()
                        ? analysed.uris[span.file]
                        : analysed.uris[0];
  return {{"uri", uri}, {"range", range_of(analysed, span, encoding)}};
}

std::string place_of(const analysed_document& analysed, const file_span& span) {
  place_counter counter{analysed};
  return place_of(counter, span);
}

std::string place_of(place_counter& counter, const file_span& span) {
  const analysed_document& analysed = counter.analysed;
  if (span.file < 0 || static_cast<std::size_t>(span.file) >= analysed.analysis.files.size()) return "?";
  const scanned_file& file = analysed.analysis.files[span.file];
  // zpp counts the LFs it has read; a CR LF pair reaches it as one LF. They
  // are counted from the nearest place before this one whose LFs are known:
  // the place counted last, or in the document the checkpoint before it.
  const std::uint32_t end = std::min<std::uint32_t>(span.begin, static_cast<std::uint32_t>(file.text.size()));
  std::uint32_t from = 0;
  std::uint32_t lines_before = 0;
  if (counter.file == span.file && counter.at <= end) {
    from = counter.at;
    lines_before = counter.lines_before;
  }
  if (span.file == 0) {
    const std::vector<scan_checkpoint>& points = analysed.analysis.checkpoints;
    const auto after = std::upper_bound(points.begin(), points.end(), end,
                                        [](std::uint32_t at, const scan_checkpoint& point) { return at < point.at; });
    if (after != points.begin() && std::prev(after)->at > from && std::prev(after)->at <= file.text.size()) {
      from = std::prev(after)->at;
      lines_before = std::prev(after)->lines_before;
    }
  }
  lines_before += static_cast<std::uint32_t>(std::count(file.text.begin() + from, file.text.begin() + end, '\n'));
  counter.file = span.file;
  counter.at = end;
  counter.lines_before = lines_before;
  return file.name + ":" + std::to_string(lines_before + 1);
}

const char* region_name(region_kind kind) {
  switch (kind) {
    case region_kind::comment: return "a comment";
    case region_kind::double_quoted: return "a double-quoted literal";
    case region_kind::single_quoted: return "a single-quoted literal";
    case region_kind::directive: return "a directive line";
  }
  return "a region";
}
