// analyse_document: one run of zpp on one source, the document, in this
// process, with the scan watched (as ZPP_DIAGNOSTICS=locations,warnings
// runs it) and every message taken instead of printed.
//
// The run is set up as the driver sets up a run of one source: "." and the
// -I directories, an output and a store file, an empty index. What differs
// is where things are. "." is the request's directory: relative paths are
// taken from it by the platform's path base (set_relative_path_base), so
// the process's current directory never changes and names stay as zpp
// gives them ("./defs.h"). Files are read from memory (analysis_files.cc),
// and every file the run writes is written to memory (the platform's memory
// writes): the output under its own name, without text mode, so that an
// include of it is refused as zpp refuses it, and the store file, hidden
// from includes as a file of zpp's own would be under a name no source can
// know. Nothing reaches the disk, so neither a missing temporary directory
// nor a read-only tree changes an analysis. The output's bytes come back
// with each LF as CR LF, as zpp's text-mode output has them. The name the
// store's creation gives the interrupt cleanup (which the server never
// installs) is emptied again with the run state.
//
// A fatal end of the scan removes the output and the store file (run_end),
// from memory, and then throws analysis_ended, which unwinds the scan (its place scopes
// put the current place back) to here. Either way the analysis closes every
// file it opened, empties the index and puts the run state, the hooks and
// the diagnostics switch back, so the next analysis starts as the first.
#include "lsp/analysis/analysis.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsp/analysis/analysis_state.h"
#include "platform/handles.h"
#include "platform/host_path.h"
#include "platform/memory_files.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_files.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scanner.h"
#include "preprocessor/source_place.h"
#include "support/tracked_files.h"

namespace {

struct analysis_ended {};

[[noreturn]] void end_analysis(int) { throw analysis_ended{}; }

// The store file's name in memory, in the run's directory.
constexpr char store_name[] = "zpp-analysis-store";

// The most output an analysis writes: far above any real source's, so that
// only a runaway (a large header included over and over) meets it, and
// the same on every machine.
constexpr std::size_t output_bound_factor = 64;
constexpr std::size_t output_bound_floor = std::size_t{256} << 20;

std::size_t output_bound(std::size_t document_size) {
  return std::max(output_bound_floor, document_size * output_bound_factor);
}

// The hooks, the path base and the diagnostics switch of an analysis, set
// for its lifetime; and on the way out every file it opened closed, its
// files removed and the run state emptied.
class analysis_scope {
 public:
  explicit analysis_scope(analysis_state& state) : diagnostics_before_(diagnostics) {
    for (int handle = 0; handle < handle_limit; ++handle) opened_before_[handle] = file_table[handle] != nullptr;
    current_analysis = &state;
    diagnostics = {.locations = true, .warnings = true, .lines = false};
    set_relative_path_base(state.request->directory.c_str());
    source_before_ = set_memory_file_source(serve_analysis_file);
    writes_before_ = set_memory_writes(true);
    end_before_ = set_run_end_handler(end_analysis);
    bound_before_ = set_memory_read_bound(bound_analysis_read);
    start_watching();
    reset_run_state();
  }
  ~analysis_scope() {
    if (output_created) tracked_remove(output_name);
    if (store_created) tracked_remove(temp_name);
    for (int handle = 0; handle < handle_limit; ++handle) {
      if (file_table[handle] != nullptr && !opened_before_[handle]) tracked_close(handle);
    }
    dos_release_kept_file();
    set_memory_read_bound(bound_before_);
    set_memory_writes(writes_before_);
    reset_run_state();
    stop_watching();
    set_run_end_handler(end_before_);
    set_memory_file_source(source_before_);
    set_relative_path_base(nullptr);
    diagnostics = diagnostics_before_;
    current_analysis = nullptr;
  }
  analysis_scope(const analysis_scope&) = delete;
  analysis_scope& operator=(const analysis_scope&) = delete;

 private:
  diagnostics_words diagnostics_before_;
  std::array<bool, handle_limit> opened_before_{};
  memory_file_source source_before_ = nullptr;
  bool writes_before_ = false;
  run_end_handler end_before_ = nullptr;
  memory_read_bound bound_before_ = nullptr;
};

// The offsets of the LFs of an output as scanned.
std::vector<std::uint32_t> line_feeds_of(const std::string& output) {
  std::vector<std::uint32_t> line_feeds;
  for (std::size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1))
    line_feeds.push_back(static_cast<std::uint32_t>(at));
  return line_feeds;
}

// The output with each LF (at line_feeds) as CR LF, made in the bytes of
// the output as scanned rather than beside them (an output is megabytes):
// grown once, its lines moved into place from the last on.
std::string with_crlf(std::string output, const std::vector<std::uint32_t>& line_feeds) {
  std::size_t end = output.size();
  output.resize(output.size() + line_feeds.size());
  std::size_t to = output.size();
  for (auto line_feed = line_feeds.rbegin(); line_feed != line_feeds.rend(); ++line_feed) {
    const std::size_t after = *line_feed + 1;
    to -= end - after;
    std::memmove(output.data() + to, output.data() + after, end - after);
    output[--to] = '\n';
    output[--to] = '\r';
    end = *line_feed;
  }
  return output;
}

// The bytes, up to most, that a and b have in common at their starts, and
// at their ends: compared a block at a time, as texts of megabytes differ
// in a few bytes.
constexpr std::size_t compared_block = 4096;

std::size_t same_bytes_before(std::string_view a, std::string_view b, std::size_t most) {
  std::size_t same = 0;
  while (same + compared_block <= most && std::memcmp(a.data() + same, b.data() + same, compared_block) == 0) {
    same += compared_block;
  }
  while (same < most && a[same] == b[same]) ++same;
  return same;
}

std::size_t same_bytes_after(std::string_view a, std::string_view b, std::size_t most) {
  std::size_t same = 0;
  while (same + compared_block <= most &&
         std::memcmp(a.data() + a.size() - same - compared_block, b.data() + b.size() - same - compared_block,
                     compared_block) == 0) {
    same += compared_block;
  }
  while (same < most && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
  return same;
}

// The run of the document as a source, up to its output's close; what it
// tells goes into state.result.
void run_document(analysis_state& state) {
  const analysis_request& request = *state.request;
  include_paths[0] = ".";
  include_count = 1;
  for (const std::string& directory : request.include_dirs) add_include_path(directory.c_str());

  const std::string& source = request.document_name;
  dos_stream* input = admit_source(source.c_str());
  if (input == nullptr) {
    state.result->refused = true;
    return;
  }
  output_stream = open_output(TF_BINARY);
  if (output_stream == nullptr) report_cannot_create_output();
  output_created = true;
  char host[host_path_size];
  if (host_path(output_name, host, sizeof host)) {
    state.output = find_written_file(host);
    // Room for an output as long as the document and its CRs, which a scan
    // from the top most often writes, so that it is not grown by doublings.
    if (state.output != nullptr && state.change == nullptr) {
      state.output->bytes.reserve(request.document_text.size() + request.document_text.size() / 16);
    }
    limit_memory_file(host, output_bound(request.document_text.size()));
  }
  std::memcpy(temp_name, store_name, sizeof store_name);
  create_store();
  if (host_path(temp_name, host, sizeof host)) hide_memory_file(host);
  next_record = 1;

  scan_start start;
  if (state.change != nullptr && state.change->from_top) {
    note_old_header_warnings(state, 0);
  } else if (state.change != nullptr) {
    start = resume_at(state, input);
  }
  try {
    scan_stream(input, source.c_str(), start);
    finish_store_records();
  } catch (const scan_met& meeting) {
    state.met = meeting;
  } catch (const scan_paused&) {
    state.result->partial = true;
  }

  tracked_fclose(input);
  const int output_closed = tracked_fclose(output_stream);
  output_stream = nullptr;
  if (output_closed < 0) report_write_failure();
  std::string as_scanned = state.output != nullptr ? std::move(state.output->bytes) : std::string();
  document_analysis& made = *state.result;
  made.scanned_from = state.start.at;
  made.scanned_to = made.partial ? made.checkpoints.back().at : static_cast<std::uint32_t>(state.document_text.size());
  if (state.met) {
    made.scanned_to = static_cast<std::uint32_t>(state.change->before->checkpoints[state.met->checkpoint].at + state.change->shift);
  }
  const std::vector<std::uint32_t> line_feeds = line_feeds_of(as_scanned);
  settle_output_offsets(line_feeds, state.start.output);
  state.output_as_scanned = as_scanned.size();
  made.document_plain = !state.maps.empty() && state.maps[0].plain;
  made.output = with_crlf(std::move(as_scanned), line_feeds);
}

// Each file the scan read gets its text, once every handle on it is
// closed: a text read for the analysis is moved to the first file that read
// it, the document's is copied from the request.
// The document's own text is left out when the analysis before gives it
// (join_change, which edits that one's text in place).
void give_files_their_texts(analysis_state& state, bool document_text_from_before) {
  std::vector<scanned_file>& files = state.result->files;
  std::map<const char*, std::size_t> given;  // the file that took the text at these bytes
  for (std::size_t file = 0; file < state.file_texts.size() && file < files.size(); ++file) {
    const std::string_view text = state.file_texts[file];
    if (text.empty() || (file == 0 && document_text_from_before)) continue;
    if (const auto found = given.find(text.data()); found != given.end()) {
      files[file].text = files[found->second].text;
      continue;
    }
    held_text* held = state.texts_by_path.count(files[file].path) ? state.texts_by_path[files[file].path] : nullptr;
    if (held != nullptr && held->text.data() == text.data()) {
      files[file].text = std::move(held->text);
    } else {
      files[file].text = std::string(text);
    }
    given.emplace(text.data(), file);
  }
}

// The analysis of request's document, of a changed text when change is
// set: taken is then change's analysis before, to be taken into the result,
// or nullptr to copy from it.
document_analysis analyse(const analysis_request& request, const change_scan* change, document_analysis* taken) {
  document_analysis result;
  analysis_state state;
  state.request = &request;
  state.result = &result;
  state.change = change;
  {
    const analysis_scope scope(state);
    char host[host_path_size];
    if (host_path(request.document_name.c_str(), host, sizeof host)) state.document_path = normal_host_path(host);
    try {
      run_document(state);
    } catch (const analysis_ended&) {
      result.ended_early = true;
      // The write the bound refused ended the run; the message says why.
      if (state.output != nullptr && state.output->full && !result.messages.empty()) {
        result.messages.back().text = "the output passed " + std::to_string(state.output->limit) +
                                      " bytes, the most an analysis of this document writes: the analysis stops there";
      }
    } catch (const analysis_stopped&) {
      result.ended_early = result.stopped = true;
    }
  }
  // A stopped scan is of no use, and one that a fatal end cut is made again
  // whole: the analysis before stays as it was for either. A partial one
  // is not gone on from, but the analysis before is: it is copied from.
  if (change == nullptr || result.ended_early) {
    give_files_their_texts(state, false);
    return result;
  }
  if (result.partial) taken = nullptr;
  give_files_their_texts(state, taken != nullptr);
  return join_change(state, result, taken);
}

// The analysis of request's changed text from before, taken or copied.
document_analysis analyse_change(const analysis_request& request, const document_analysis& before, document_analysis* taken) {
  const std::string& text = request.document_text;
  if (before.files.empty() || before.ended_early || before.refused || before.checkpoints.empty()) {
    return analyse_document(request);
  }
  // A Ctrl-Z ends the text as read: no checkpoint lies after it, so the
  // scan of a text that has one after the change runs to it and stops, and
  // one that meets the analysis before takes the records it made up to it.
  const std::string& old_text = before.files[0].text;
  const std::size_t shorter = std::min(text.size(), old_text.size());
  const std::optional<text_ends>& known = request.same_as_before;
  const std::size_t same_before = known ? std::min(known->before, shorter) : same_bytes_before(text, old_text, shorter);
  const std::size_t same_after =
      known ? std::min(known->after, shorter - same_before) : same_bytes_after(text, old_text, shorter - same_before);
  const auto& points = before.checkpoints;
  const auto after = std::upper_bound(points.begin(), points.end(), same_before,
                                      [](std::size_t at, const scan_checkpoint& point) { return at < point.at; });
  // A change above the first checkpoint is scanned from the top, and may
  // still meet the analysis before after it (a comment at the top edited
  // above the $include lines: their files are scanned again, not the rest).
  const bool from_top = after == points.begin();
  const change_scan change{.before = &before,
                           .from = from_top ? 0 : static_cast<std::size_t>(after - points.begin()) - 1,
                           .from_top = from_top,
                           .edit_begin = static_cast<std::uint32_t>(same_before),
                           .edit_end = static_cast<std::uint32_t>(text.size() - same_after),
                           .shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old_text.size())};
  try {
    document_analysis result = analyse(request, &change, taken);
    // A fatal end in the new part leaves its offsets in the output as the
    // scan wrote it, as a whole analysis does for all of them.
    if (!result.ended_early || result.stopped) return result;
  } catch (const change_impossible&) {
  }
  return analyse_document(request);
}

}  // namespace

document_analysis analyse_document(const analysis_request& request) { return analyse(request, nullptr, nullptr); }

document_analysis analyse_document_change(const analysis_request& request, const document_analysis& before) {
  return analyse_change(request, before, nullptr);
}

document_analysis analyse_document_change_taking(const analysis_request& request, document_analysis& before) {
  return analyse_change(request, before, &before);
}
