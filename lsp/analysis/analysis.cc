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
#include <memory>
#include <string>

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
};

std::string with_crlf(const std::string& as_scanned) {
  std::string output;
  output.reserve(as_scanned.size() + static_cast<std::size_t>(std::count(as_scanned.begin(), as_scanned.end(), '\n')));
  std::size_t from = 0;
  for (std::size_t line_feed = as_scanned.find('\n'); line_feed != std::string::npos;
       line_feed = as_scanned.find('\n', from)) {
    output.append(as_scanned, from, line_feed - from).append("\r\n");
    from = line_feed + 1;
  }
  return output.append(as_scanned, from, std::string::npos);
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
    limit_memory_file(host, output_bound(request.document_text.size()));
  }
  std::memcpy(temp_name, store_name, sizeof store_name);
  create_store();
  if (host_path(temp_name, host, sizeof host)) hide_memory_file(host);
  next_record = 1;

  scan_stream(input, source.c_str());
  finish_store_records();

  tracked_fclose(input);
  const int output_closed = tracked_fclose(output_stream);
  output_stream = nullptr;
  if (output_closed < 0) report_write_failure();
  const std::string as_scanned = state.output != nullptr ? std::move(state.output->bytes) : std::string();
  settle_output_offsets(as_scanned);
  state.result->output = with_crlf(as_scanned);
}

}  // namespace

document_analysis analyse_document(const analysis_request& request) {
  document_analysis result;
  analysis_state state;
  state.request = &request;
  state.result = &result;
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
  return result;
}
