// The analysis of a changed text where it differs from a whole one: the
// run state put back at the checkpoint its scan starts from (resume_at),
// and, once the scan ends, the records it made joined to those of the
// analysis before (join_change): those ahead of the checkpoint, and those
// from the checkpoint where the scan met that analysis again, moved to
// where the changed text has them. The analysis before is either copied
// from or taken: then its records, output and text become the result's,
// edited in place, so that a small change costs little whatever the
// document's size.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lsp/analysis/analysis_state.h"
#include "platform/handles.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/macro_store.h"
#include "platform/stream.h"

namespace {

// The first count records of before, in room for them and those that
// follow (the made records of the new scan, the rest of before), so that
// those are put after them without the records being moved again.
template <typename Record>
void take_first(std::vector<Record>& records, const std::vector<Record>& before, std::size_t count,
                const std::vector<Record>& made) {
  records.reserve(before.size() + made.size() + 64);
  records.assign(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(count));
}

// The fewest definitions made again that a copy of the store is kept for:
// it costs about as much as a hundred.
constexpr std::uint32_t store_copy_least = 64;

}  // namespace

void note_old_header_warnings(analysis_state& state, std::uint32_t first) {
  const auto& messages = state.change->before->messages;
  for (std::uint32_t i = first; i < messages.size(); ++i) {
    if (messages[i].warning && messages[i].place.file > 0) state.old_header_warnings.push_back(i);
  }
}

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

namespace {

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
// record of before after head is kept. Each record of the rest of before
// is then moved (move_rest) to where the changed text has it.
constexpr std::size_t met_nothing = SIZE_MAX;

template <typename Record, typename Move>
void join_records(std::vector<Record>& records, const std::vector<Record>& before, std::size_t head, std::size_t old_end,
                  std::vector<Record>& made, bool in_place, Move move_rest) {
  const auto at = [](auto& vector, std::size_t index) { return vector.begin() + static_cast<std::ptrdiff_t>(index); };
  // Grown in place, a list gets a sixteenth more room rather than twice its
  // size: it is grown again only after many more changes.
  if (const std::size_t size = in_place && old_end != met_nothing ? records.size() - (old_end - head) + made.size() : 0;
      size > records.capacity())
    records.reserve(size + size / 16);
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
  for (std::size_t i = head + made.size(); i < records.size(); ++i) move_rest(records[i]);
}

}  // namespace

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
    take_first(joined.definitions, before.definitions, start.counts.definitions, made.definitions);
    take_first(joined.includes, before.includes, start.counts.includes, made.includes);
    take_first(joined.replacements, before.replacements, start.counts.replacements, made.replacements);
    take_first(joined.regions, before.regions, start.counts.regions, made.regions);
    take_first(joined.messages, before.messages, start.counts.messages, made.messages);
    take_first(joined.checkpoints, before.checkpoints, state.change->head_checkpoints(), made.checkpoints);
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

  join_records(joined.definitions, before.definitions, start.counts.definitions, old_end(old_point.counts.definitions),
               made.definitions, in_place, [&](definition_record& definition) {
                 moved.move(definition.directive);
                 moved.move(definition.name_span);
                 moved.move(definition.value_span);
                 moved.move_output(definition.output_at);
               });
  join_records(joined.includes, before.includes, start.counts.includes, old_end(old_point.counts.includes), made.includes,
               in_place, [&](include_record& include) {
                 moved.move(include.directive);
                 moved.move(include.name_span);
                 moved.move_include(include.includer);
                 moved.move_output(include.output_at);
                 moved.move(include.scan_begin);
                 moved.move(include.scan_end);
               });
  join_records(joined.replacements, before.replacements, start.counts.replacements,
               old_end(old_point.counts.replacements), made.replacements, in_place, [&](replacement_record& replacement) {
                 moved.move(replacement.name_span);
                 moved.move_output(replacement.output_at);
               });
  join_records(joined.regions, before.regions, start.counts.regions, old_end(old_point.counts.regions), made.regions,
               in_place, [&](region_record& region) {
                 moved.move(region.span);
                 moved.move_output(region.output_at);
               });
  join_records(joined.messages, before.messages, start.counts.messages, old_end(old_point.counts.messages), made.messages,
               in_place, [&](message_record& message) {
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
               });

  // A line put in just at the checkpoint the scan started from meets
  // before at that same checkpoint, which then stands both where it was
  // and, moved, after the new line.
  std::size_t old_checkpoints_end = met_checkpoint;
  if (met && !state.change->from_top && met_checkpoint == state.change->from && in_place) {
    joined.checkpoints.insert(joined.checkpoints.begin() + static_cast<std::ptrdiff_t>(met_checkpoint),
                              joined.checkpoints[met_checkpoint]);
    ++old_checkpoints_end;
  }
  const std::int64_t shift_as_read = std::int64_t{met ? state.met->at_as_read : 0} - old_point.at_as_read;
  const std::int64_t shift_as_scanned =
      std::int64_t{start.output_as_scanned} + static_cast<std::int64_t>(state.output_as_scanned) - old_point.output_as_scanned;
  join_records(joined.checkpoints, before.checkpoints, state.change->head_checkpoints(), old_checkpoints_end,
               made.checkpoints, in_place, [&](scan_checkpoint& point) {
                 point.at = static_cast<std::uint32_t>(point.at + moved.shift);
                 point.at_as_read = static_cast<std::uint32_t>(point.at_as_read + shift_as_read);
                 point.lines_before = static_cast<std::uint32_t>(point.lines_before + moved.lines);
                 moved.move(point.counts);
                 point.output = static_cast<std::uint32_t>(point.output + moved.output);
                 point.output_as_scanned = static_cast<std::uint32_t>(point.output_as_scanned + shift_as_scanned);
               });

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

