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

// The first count records of before, in room for them and those that
// follow, so that the records of the new scan and the rest of before are
// put after them without the records being moved again.
template <typename Record>
void take_first(std::vector<Record>& records, const std::vector<Record>& before, std::size_t count, std::size_t room) {
  records.reserve(room);
  records.assign(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(count));
}

// The warnings about other files than the document that the analysis
// before gave from its message first on, which a meeting compares.
void note_old_header_warnings(analysis_state& state, std::uint32_t first) {
  const auto& messages = state.change->before->messages;
  for (std::uint32_t i = first; i < messages.size(); ++i) {
    if (messages[i].warning && messages[i].place.file > 0) state.old_header_warnings.push_back(i);
  }
}

// The fewest definitions made again that a copy of the store is kept for:
// it costs about as much as a hundred.
constexpr std::uint32_t store_copy_least = 64;

// The run state as the scan of the changed text needs it at the checkpoint
// it starts from: the definitions before it in the store, the warnings
// given, the files read (by the same names and with the same texts, so
// that a file opened again is the same file), the document's stream at the
// checkpoint's line. The records before it stay the analysis before's
// until the scan ends (join_change). Returns where the scan starts.
scan_start resume_at(analysis_state& state, dos_stream* input) {
  const document_analysis& before = *state.change->before;
  const scan_checkpoint& point = before.checkpoints[state.change->from];
  document_analysis& result = *state.result;
  held_text* document = state.texts_by_path.count(state.document_path) ? state.texts_by_path[state.document_path] : nullptr;
  if (document == nullptr || point.files == 0) throw change_impossible{};
  for (std::uint32_t file = 0; file < point.files; ++file) {
    const scanned_file& scanned = before.files[file];
    if (file == 0) {
      result.files.push_back({scanned.name, scanned.path, ""});
      document->files_by_name.emplace(scanned.name, 0);
      const std::string_view changed = document->bytes.substr(state.change->edit_begin, state.change->edit_end - state.change->edit_begin);
      const bool plain = before.document_plain && changed.find_first_of("\r\x1a") == std::string_view::npos;
      state.maps.push_back(plain ? plain_text_map(document->bytes) : map_text(document->bytes));
      state.file_texts.push_back(document->bytes);
      continue;
    }
    // A file read from no regular file has no text to give again.
    if (scanned.path.empty() || scanned.path == state.document_path) throw change_impossible{};
    held_text*& held = state.texts_by_path[scanned.path];
    if (held == nullptr) {
      held = &state.texts.emplace_back(held_text{scanned.path, scanned.text, {}, {}});
      held->bytes = held->text;
    }
    held->files_by_name.emplace(scanned.name, static_cast<int>(file));
    result.files.push_back({scanned.name, scanned.path, ""});
    state.maps.push_back(map_text(held->bytes));
    state.file_texts.push_back(held->bytes);
  }
  const record_counts& counts = point.counts;
  // The store as the definitions before the checkpoint leave it: put back
  // from the copy the analysis before kept, when it holds no more of them,
  // and made for the rest. A copy is kept for the next change when none
  // served or many were made.
  std::uint32_t defined = 0;
  if (before.store != nullptr && before.store_definitions <= counts.definitions) {
    restore_macro_store(*before.store);
    defined = before.store_definitions;
    state.store = before.store;
    state.store_definitions = defined;
  }
  for (std::uint32_t i = defined; i < counts.definitions; ++i) {
    const definition_record& definition = before.definitions[i];
    define_macro(definition.name, definition.value);
  }
  if (counts.definitions - defined >= store_copy_least) {
    state.store = copy_macro_store();
    state.store_definitions = counts.definitions;
  }
  state.winner_by_name.reserve(counts.definitions);
  for (std::uint32_t i = 0; i < counts.definitions; ++i)
    state.winner_by_name.try_emplace(before.definitions[i].name, static_cast<int>(i));
  for (std::uint32_t i = 0; i < counts.messages; ++i) {
    const message_record& message = before.messages[i];
    if (message.warning && message.place.file >= 0) {
      note_warning_given(result.files[static_cast<std::size_t>(message.place.file)].name.c_str(), message.line, message.text);
    }
  }
  note_old_header_warnings(state, counts.messages);
  state.start = point;
  state.lines_counted = point.lines_before;
  state.lines_counted_to = point.at;
  // A message's line is found from the last one named: the scan's first
  // is below the checkpoint.
  state.maps[0].last_line = static_cast<long>(point.lines_before) + 1;
  state.maps[0].last_line_start = point.at;
  if (dos_seek(input->handle, static_cast<long>(point.at), seek_from_start) < 0) throw change_impossible{};
  return {.read_before = point.at_as_read, .lines_before = static_cast<long>(point.lines_before)};
}

// A place of before after the checkpoint where the scan met it, where the
// changed text has it.
struct moved_places {
  std::uint32_t old_at = 0;   // the checkpoint in the text before
  std::int64_t shift = 0;     // bytes
  std::int64_t lines = 0;     // line numbers
  std::int64_t output = 0;    // bytes of the output with CR LF
  record_counts old_counts;   // before's records at the checkpoint
  record_counts new_counts;   // the new analysis's records there
  void move(file_span& span) const {
    if (span.file != 0 || span.begin < old_at) return;
    span.begin = static_cast<std::uint32_t>(span.begin + shift);
    span.end = static_cast<std::uint32_t>(span.end + shift);
  }
  void move_output(std::uint32_t& output_at) const { output_at = static_cast<std::uint32_t>(output_at + output); }
  static void move_count(std::uint32_t& count, std::uint32_t old_count, std::uint32_t new_count) {
    if (count != UINT32_MAX && count >= old_count) count = count - old_count + new_count;
  }
  void move(record_counts& counts) const {
    move_count(counts.definitions, old_counts.definitions, new_counts.definitions);
    move_count(counts.includes, old_counts.includes, new_counts.includes);
    move_count(counts.replacements, old_counts.replacements, new_counts.replacements);
    move_count(counts.regions, old_counts.regions, new_counts.regions);
    move_count(counts.messages, old_counts.messages, new_counts.messages);
  }
  void move_include(int& include) const {
    if (include >= static_cast<int>(old_counts.includes))
      include = include - static_cast<int>(old_counts.includes) + static_cast<int>(new_counts.includes);
  }
};

// Where the records of the analysis before lie from the checkpoint the
// scan met on: put after those the scan made, which took the place of
// before's between its start and that checkpoint. In place, records is
// before's own vector, [head, old_end) the stretch the scan replaced;
// else it holds copies of before's first head records, and the rest is
// copied from before. old_end is SIZE_MAX for a scan that met nothing: no
// record of before after head is kept. Returns where the rest of before
// begins in records.
constexpr std::size_t met_nothing = SIZE_MAX;

template <typename Record>
std::size_t join_records(std::vector<Record>& records, const std::vector<Record>& before, std::size_t head,
                         std::size_t old_end, std::vector<Record>& made, bool in_place) {
  const auto at = [](auto& vector, std::size_t index) { return vector.begin() + static_cast<std::ptrdiff_t>(index); };
  if (in_place && old_end == met_nothing) {
    records.erase(at(records, head), records.end());
    records.insert(records.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  } else if (in_place) {
    // One move of the rest, by the difference of the stretches' sizes.
    const std::size_t replaced = old_end - head;
    const std::size_t over = std::min(made.size(), replaced);
    std::move(made.begin(), at(made, over), at(records, head));
    if (made.size() < replaced) {
      records.erase(at(records, head + made.size()), at(records, old_end));
    } else {
      records.insert(at(records, old_end), std::make_move_iterator(at(made, over)), std::make_move_iterator(made.end()));
    }
  } else {
    records.insert(records.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    if (old_end != met_nothing) records.insert(records.end(), at(before, old_end), before.end());
  }
  return head + made.size();
}

// The analysis of a changed text from the records the scan made (made) and
// those of the analysis before: those ahead of the checkpoint the scan
// started at, and, when it met before, those from the checkpoint it met on,
// moved to where the changed text has them. Taken, before's records are
// moved into the result (taken is before); else they are copied.
document_analysis join_change(const analysis_state& state, document_analysis& made, document_analysis* taken) {
  const document_analysis& before = *state.change->before;
  const scan_checkpoint& start = state.start;
  const bool met = state.met.has_value();
  const scan_checkpoint old_point = met ? before.checkpoints[state.met->checkpoint] : scan_checkpoint{};
  const std::size_t met_checkpoint = met ? state.met->checkpoint : met_nothing;
  const auto old_end = [&](std::uint32_t count) { return met ? std::size_t{count} : met_nothing; };
  // A message's cause may be a definition that the scan made again: the
  // names of those before made, to find them by.
  std::vector<file_span> old_stretch_names;
  if (met) {
    for (std::uint32_t i = start.counts.definitions; i < old_point.counts.definitions; ++i)
      old_stretch_names.push_back(before.definitions[i].name_span);
  }
  const bool in_place = taken != nullptr;
  document_analysis joined;
  if (in_place) {
    joined = std::move(*taken);
  } else {
    const auto room = [&](std::size_t before_count, std::size_t made_count) { return before_count + made_count + 64; };
    take_first(joined.definitions, before.definitions, start.counts.definitions, room(before.definitions.size(), made.definitions.size()));
    take_first(joined.includes, before.includes, start.counts.includes, room(before.includes.size(), made.includes.size()));
    take_first(joined.replacements, before.replacements, start.counts.replacements,
               room(before.replacements.size(), made.replacements.size()));
    take_first(joined.regions, before.regions, start.counts.regions, room(before.regions.size(), made.regions.size()));
    take_first(joined.messages, before.messages, start.counts.messages, room(before.messages.size(), made.messages.size()));
    take_first(joined.checkpoints, before.checkpoints, state.change->head_checkpoints(),
               room(before.checkpoints.size(), made.checkpoints.size()));
  }
  // From here on what was before's is read from source: joined itself
  // when taken.
  const document_analysis& source = in_place ? joined : before;
  moved_places moved{.old_at = old_point.at,
                     .shift = state.change->shift,
                     .lines = std::int64_t{met ? state.met->lines_before : 0} - old_point.lines_before,
                     .output = std::int64_t{start.output} + static_cast<std::int64_t>(made.output.size()) - old_point.output,
                     .old_counts = old_point.counts,
                     .new_counts = {start.counts.definitions + static_cast<std::uint32_t>(made.definitions.size()),
                                    start.counts.includes + static_cast<std::uint32_t>(made.includes.size()),
                                    start.counts.replacements + static_cast<std::uint32_t>(made.replacements.size()),
                                    start.counts.regions + static_cast<std::uint32_t>(made.regions.size()),
                                    start.counts.messages + static_cast<std::uint32_t>(made.messages.size())}};

  std::vector<scanned_file> files = std::move(made.files);
  // Taken, the text before is edited into the document's: the bytes
  // around the change are the same.
  if (in_place && !files.empty()) {
    std::string text = std::move(joined.files[0].text);
    const std::string_view now = state.document_text;
    const std::size_t same_after = now.size() - state.change->edit_end;
    text.replace(state.change->edit_begin, text.size() - same_after - state.change->edit_begin,
                 now.substr(state.change->edit_begin, state.change->edit_end - state.change->edit_begin));
    files[0].text = std::move(text);
  }
  if (met) {
    for (std::size_t file = old_point.files; file < source.files.size(); ++file) {
      if (in_place) files.push_back(std::move(joined.files[file]));
      else files.push_back(before.files[file]);
    }
  }
  joined.files = std::move(files);

  const std::size_t first_definition = join_records(joined.definitions, before.definitions, start.counts.definitions,
                                                    old_end(old_point.counts.definitions), made.definitions, in_place);
  for (std::size_t i = first_definition; i < joined.definitions.size(); ++i) {
    definition_record& definition = joined.definitions[i];
    moved.move(definition.directive);
    moved.move(definition.name_span);
    moved.move(definition.value_span);
    moved.move_output(definition.output_at);
  }
  const std::size_t first_include = join_records(joined.includes, before.includes, start.counts.includes,
                                                 old_end(old_point.counts.includes), made.includes, in_place);
  for (std::size_t i = first_include; i < joined.includes.size(); ++i) {
    include_record& include = joined.includes[i];
    moved.move(include.directive);
    moved.move(include.name_span);
    moved.move_include(include.includer);
    moved.move_output(include.output_at);
    moved.move(include.scan_begin);
    moved.move(include.scan_end);
  }
  const std::size_t first_replacement = join_records(joined.replacements, before.replacements, start.counts.replacements,
                                                     old_end(old_point.counts.replacements), made.replacements, in_place);
  for (std::size_t i = first_replacement; i < joined.replacements.size(); ++i) {
    replacement_record& replacement = joined.replacements[i];
    moved.move(replacement.name_span);
    moved.move_output(replacement.output_at);
  }
  const std::size_t first_region = join_records(joined.regions, before.regions, start.counts.regions,
                                                old_end(old_point.counts.regions), made.regions, in_place);
  for (std::size_t i = first_region; i < joined.regions.size(); ++i) {
    region_record& region = joined.regions[i];
    moved.move(region.span);
    moved.move_output(region.output_at);
  }
  const std::size_t first_message = join_records(joined.messages, before.messages, start.counts.messages,
                                                 old_end(old_point.counts.messages), made.messages, in_place);
  for (std::size_t i = first_message; i < joined.messages.size(); ++i) {
    message_record& message = joined.messages[i];
    const bool in_document_after = message.place.file == 0 && message.place.begin >= old_point.at;
    moved.move(message.place);
    moved.move(message.subject);
    // A cause in the stretch scanned again has the place the scan gave it.
    file_span& cause = message.cause;
    if (cause.file == 0 && cause.begin >= start.at && cause.begin < old_point.at) {
      for (std::size_t k = 0; k < old_stretch_names.size(); ++k) {
        const file_span& name = old_stretch_names[k];
        if (name.begin == cause.begin && name.end == cause.end) {
          cause = joined.definitions[start.counts.definitions + k].name_span;
          break;
        }
      }
    } else {
      moved.move(cause);
    }
    moved.move_include(message.include);
    if (in_document_after) message.line = static_cast<int>(message.line + moved.lines);
  }

  // A line put in just at the checkpoint the scan started from meets
  // before at that same checkpoint, which then stands both where it was
  // and, moved, after the new line.
  std::size_t old_checkpoints_end = met_checkpoint;
  if (met && !state.change->from_top && met_checkpoint == state.change->from && in_place) {
    joined.checkpoints.insert(joined.checkpoints.begin() + static_cast<std::ptrdiff_t>(met_checkpoint),
                              joined.checkpoints[met_checkpoint]);
    ++old_checkpoints_end;
  }
  const std::size_t first_checkpoint = join_records(joined.checkpoints, before.checkpoints, state.change->head_checkpoints(),
                                                    old_checkpoints_end, made.checkpoints, in_place);
  const std::int64_t shift_as_read = std::int64_t{met ? state.met->at_as_read : 0} - old_point.at_as_read;
  const std::int64_t shift_as_scanned =
      std::int64_t{start.output_as_scanned} + static_cast<std::int64_t>(state.output_as_scanned) - old_point.output_as_scanned;
  for (std::size_t i = first_checkpoint; i < joined.checkpoints.size(); ++i) {
    scan_checkpoint& point = joined.checkpoints[i];
    point.at = static_cast<std::uint32_t>(point.at + moved.shift);
    point.at_as_read = static_cast<std::uint32_t>(point.at_as_read + shift_as_read);
    point.lines_before = static_cast<std::uint32_t>(point.lines_before + moved.lines);
    moved.move(point.counts);
    point.output = static_cast<std::uint32_t>(point.output + moved.output);
    point.output_as_scanned = static_cast<std::uint32_t>(point.output_as_scanned + shift_as_scanned);
  }

  std::string& output = joined.output;
  if (in_place) {
    output.replace(start.output, (met ? old_point.output : output.size()) - start.output, made.output);
  } else {
    output.reserve(start.output + made.output.size() + (met ? before.output.size() - old_point.output : 0));
    output.assign(before.output, 0, start.output).append(made.output);
    if (met) output.append(before.output, old_point.output);
  }

  joined.ended_early = made.ended_early;
  joined.stopped = made.stopped;
  joined.refused = made.refused;
  joined.partial = made.partial;
  joined.document_plain = made.document_plain;
  joined.scanned_from = made.scanned_from;
  joined.scanned_to = made.scanned_to;
  joined.store = state.store;
  joined.store_definitions = state.store_definitions;
  return joined;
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
  const std::string as_scanned = state.output != nullptr ? std::move(state.output->bytes) : std::string();
  document_analysis& made = *state.result;
  made.scanned_from = state.start.at;
  made.scanned_to = made.partial ? made.checkpoints.back().at : static_cast<std::uint32_t>(state.document_text.size());
  if (state.met) {
    made.scanned_to = static_cast<std::uint32_t>(state.change->before->checkpoints[state.met->checkpoint].at + state.change->shift);
  }
  settle_output_offsets(as_scanned, state.start.output);
  state.output_as_scanned = as_scanned.size();
  made.document_plain = !state.maps.empty() && state.maps[0].plain;
  made.output = with_crlf(as_scanned);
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
