// The records of an analysis, made from what the watched scan tells
// (scan_watcher.h) and from its messages. Each file whose scan begins gets a
// frame, innermost last, which knows the file, the include that read it and
// the directive and the literal or comment under way there; the scan's
// offsets, as read, become bytes of the file's text (analysis_files.cc) as
// they come. A message's subject comes from the frame it is given in: the
// directive, literal or include under way; a redefinition's name is read
// after its warning is given, so the warning waits in the frame for it. Output offsets come from the scan as it writes the output,
// with LF line ends; settle_output_offsets turns them into offsets of the
// output with CR LF once it is complete. The definition a replaced name
// stands for is the first of that name, as the store's lookup finds it.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "lsp/analysis/analysis_state.h"
#include "platform/stream.h"
#include "preprocessor/byte_search.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scan_watcher.h"

namespace {

document_analysis& result() { return *current_analysis->result; }

// Records are named by their indexes in the whole analysis. Those this scan
// made are result's, from the counts where it started on (a change's scan
// starts at a checkpoint; the records before it are the analysis before's).
const record_counts& first() { return current_analysis->start.counts; }
definition_record& made_definition(int index) { return result().definitions[static_cast<std::size_t>(index) - first().definitions]; }
include_record& made_include(int index) { return result().includes[static_cast<std::size_t>(index) - first().includes]; }
region_record& made_region(int index) { return result().regions[static_cast<std::size_t>(index) - first().regions]; }
message_record& made_message(int index) { return result().messages[static_cast<std::size_t>(index) - first().messages]; }
int next_index(std::size_t made, std::uint32_t first_index) { return static_cast<int>(made + first_index); }

// A definition this scan made, or one the analysis before made ahead of it.
const definition_record& definition_at(int index) {
  if (static_cast<std::uint32_t>(index) >= first().definitions) return made_definition(index);
  return current_analysis->change->before->definitions[static_cast<std::size_t>(index)];
}

scan_frame& innermost() { return current_analysis->frames.back(); }

// The output written so far, in bytes as the scan writes them.
std::uint32_t output_so_far() {
  return output_stream != nullptr ? static_cast<std::uint32_t>(dos_stream_bytes_put(output_stream)) : 0;
}

// A directive's span runs "to before its LF": a line end it consumed is not
// part of it.
file_span without_line_end(file_span span) {
  const std::string_view text = current_analysis->file_texts[static_cast<std::size_t>(span.file)];
  if (span.end > span.begin && span.end <= text.size() && text[span.end - 1] == '\n') {
    --span.end;
    if (span.end > span.begin && text[span.end - 1] == '\r') --span.end;
  }
  return span;
}

// Leaves the scan when the analysis's caller asked it to stop: a newer
// text supersedes it. Asked where the scan records something, which a
// scan of any length does every few bytes of a real source.
void stop_if_asked() {
  const std::atomic<bool>* stop = current_analysis->request->stop;
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw analysis_stopped{};
}

void file_begins(const source_place& place) {
  stop_if_asked();
  analysis_state& state = *current_analysis;
  held_text* held = held_text_of(place.file_name);
  int file = -1;
  if (held != nullptr) {
    if (const auto found = held->files_by_name.find(place.file_name); found != held->files_by_name.end()) {
      file = found->second;
    }
  }
  if (file < 0) {
    file = static_cast<int>(result().files.size());
    scanned_file scanned{place.file_name, "", ""};
    std::string_view text;
    if (held != nullptr) {
      held->files_by_name.emplace(place.file_name, file);
      scanned.path = held->path;
      text = held->bytes;
    }
    state.maps.push_back(map_text(text));
    state.file_texts.push_back(text);
    result().files.push_back(std::move(scanned));
  }
  const int include = state.frames.empty() ? -1 : innermost().directive_include;
  if (include >= 0) made_include(include).opened_file = file;
  state.frames.push_back({.file = file, .include = include});
}

record_counts counts_so_far() {
  const document_analysis& analysis = result();
  const record_counts& from = first();
  return {static_cast<std::uint32_t>(from.definitions + analysis.definitions.size()),
          static_cast<std::uint32_t>(from.includes + analysis.includes.size()),
          static_cast<std::uint32_t>(from.replacements + analysis.replacements.size()),
          static_cast<std::uint32_t>(from.regions + analysis.regions.size()),
          static_cast<std::uint32_t>(from.messages + analysis.messages.size())};
}

void file_ends(const source_place&, std::uint64_t) {
  const int include = innermost().include;
  if (include >= 0) made_include(include).scan_end = counts_so_far();
  current_analysis->frames.pop_back();
}

void directive_begins(const source_place&, std::uint64_t at) {
  stop_if_asked();
  scan_frame& frame = innermost();
  frame.directive_at = at;
  frame.directive_region = next_index(result().regions.size(), first().regions);
  frame.directive_definition = frame.directive_include = -1;
  result().regions.push_back({region_kind::directive, original_span(frame.file, at, at), output_so_far()});
}

void directive_ends(const source_place&, std::uint64_t at) {
  scan_frame& frame = innermost();
  if (frame.directive_region < 0) return;
  const file_span span = original_span(frame.file, frame.directive_at, at);
  made_region(frame.directive_region).span = span;
  if (frame.directive_definition >= 0) made_definition(frame.directive_definition).directive = without_line_end(span);
  if (frame.directive_include >= 0) made_include(frame.directive_include).directive = without_line_end(span);
  frame.directive_region = frame.directive_definition = frame.directive_include = -1;
}

void definition_stored(const source_place&, std::string_view name, std::string_view value, text_span name_at,
                       text_span value_at) {
  scan_frame& frame = innermost();
  const int index = next_index(result().definitions.size(), first().definitions);
  const int winner = current_analysis->winner_by_name.try_emplace(std::string(name), index).first->second;
  result().definitions.push_back({.name = std::string(name),
                                  .value = std::string(value),
                                  .directive = original_span(frame.file, frame.directive_at, frame.directive_at),
                                  .name_span = original_span(frame.file, name_at.begin, name_at.end),
                                  .value_span = original_span(frame.file, value_at.begin, value_at.end),
                                  .winner = winner,
                                  .output_at = output_so_far()});
  frame.directive_definition = index;
  if (frame.redefinition_message >= 0) {
    message_record& message = made_message(frame.redefinition_message);
    message.subject = result().definitions.back().name_span;
    message.cause = definition_at(winner).name_span;
    frame.redefinition_message = -1;
  }
}

void include_read(const source_place&, std::string_view name, text_span name_at, const char*) {
  scan_frame& frame = innermost();
  frame.directive_include = next_index(result().includes.size(), first().includes);
  // The directive ends with the quote after the name; the included file's
  // scan comes before the directive's end is told.
  result().includes.push_back({.directive = original_span(frame.file, frame.directive_at, name_at.end + 1),
                               .name_span = original_span(frame.file, name_at.begin, name_at.end),
                               .written_name = std::string(name),
                               .opened_file = -1,
                               .includer = frame.include,
                               .output_at = output_so_far(),
                               .scan_begin = {},
                               // Until its scan ends, the included file's scan holds every later record.
                               .scan_end = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}});
  result().includes.back().scan_begin = counts_so_far();
}

void name_replaced(const source_place&, std::string_view name, std::uint64_t name_end, std::uint64_t output_at) {
  stop_if_asked();
  const scan_frame& frame = innermost();
  const auto& winners = current_analysis->winner_by_name;
  const auto winner = winners.find(std::string(name));
  result().replacements.push_back({.name_span = original_span(frame.file, name_end - name.size(), name_end),
                                   .definition = winner != winners.end() ? winner->second : -1,
                                   .output_at = static_cast<std::uint32_t>(output_at)});
}

void region_opens(const source_place&, watched_region kind, std::uint64_t at, std::uint64_t output_at) {
  stop_if_asked();
  scan_frame& frame = innermost();
  constexpr region_kind kinds[] = {region_kind::comment, region_kind::double_quoted, region_kind::single_quoted};
  frame.region_at = at;
  frame.open_region = next_index(result().regions.size(), first().regions);
  result().regions.push_back(
      {kinds[static_cast<int>(kind)], original_span(frame.file, at, at), static_cast<std::uint32_t>(output_at)});
}

void region_closes(const source_place&, std::uint64_t at) {
  scan_frame& frame = innermost();
  if (frame.open_region < 0) return;
  made_region(frame.open_region).span = original_span(frame.file, frame.region_at, at);
  frame.open_region = -1;
}

// Whether the scan of a changed text stands at point of the analysis before
// in the state it had there: the same definitions and the same files, and
// the same warnings given for lines of other files than the document (the
// document's lines from here on differ from those before).
bool state_meets(const analysis_state& state, const scan_checkpoint& point) {
  const document_analysis& now = *state.result;
  const document_analysis& before = *state.change->before;
  const std::uint32_t first_made = state.start.counts.definitions;
  if (first_made + now.definitions.size() != point.counts.definitions || now.files.size() != point.files) return false;
  for (std::size_t i = 0; i < now.definitions.size(); ++i) {
    const definition_record& old_one = before.definitions[first_made + i];
    if (now.definitions[i].name != old_one.name || now.definitions[i].value != old_one.value) return false;
  }
  for (std::size_t i = state.start.files; i < now.files.size(); ++i) {
    if (now.files[i].name != before.files[i].name || now.files[i].path != before.files[i].path) return false;
  }
  const auto& old_warnings = state.old_header_warnings;
  const auto old_count = static_cast<std::size_t>(
      std::lower_bound(old_warnings.begin(), old_warnings.end(), point.counts.messages) - old_warnings.begin());
  if (old_count != state.new_header_warnings.size()) return false;
  for (std::size_t i = 0; i < old_count; ++i) {
    const message_record& old_one = before.messages[old_warnings[i]];
    const message_record& new_one = now.messages[state.new_header_warnings[i] - state.start.counts.messages];
    if (old_one.place.file != new_one.place.file || old_one.line != new_one.line || old_one.text != new_one.text) return false;
  }
  return true;
}

void line_start_read(const source_place& place, std::uint64_t at) {
  analysis_state& state = *current_analysis;
  if (place.includer != nullptr || state.frames.size() != 1 || output_stream == nullptr) return;
  const std::string_view text = state.document_text;
  const std::uint32_t byte = original_offset(state.maps[0], at);
  if (byte == 0 || byte > text.size() || text[byte - 1] != '\n') return;
  // An analysis before that is partial has no rest to take.
  if (const change_scan* change = state.change; change != nullptr && byte >= change->edit_end && !change->before->partial) {
    const auto& points = change->before->checkpoints;
    const std::int64_t old_at = std::int64_t{byte} - change->shift;
    const auto found = std::lower_bound(points.begin(), points.end(), old_at,
                                        [](const scan_checkpoint& point, std::int64_t at) { return point.at < at; });
    if (found != points.end() && found->at == old_at && state_meets(state, *found)) {
      const auto lines = static_cast<std::uint32_t>(
          state.lines_counted + std::count(text.begin() + state.lines_counted_to, text.begin() + byte, '\n'));
      throw scan_met{static_cast<std::size_t>(found - points.begin()), static_cast<std::uint32_t>(at), lines};
    }
  }
  // The output so far, with its LFs counted, for the offsets in the output
  // with CR LF.
  if (dos_stream_flush(output_stream) < 0 || state.output == nullptr) return;
  const std::string& output = state.output->bytes;
  state.output_line_feeds +=
      static_cast<std::uint32_t>(std::count(output.begin() + static_cast<std::ptrdiff_t>(state.output_counted), output.end(), '\n'));
  state.output_counted = output.size();
  state.lines_counted += static_cast<std::uint32_t>(
      std::count(text.begin() + state.lines_counted_to, text.begin() + byte, '\n'));
  state.lines_counted_to = byte;
  const auto written = static_cast<std::uint32_t>(output.size());
  result().checkpoints.push_back({.at = byte,
                                  .at_as_read = static_cast<std::uint32_t>(at),
                                  .lines_before = state.lines_counted,
                                  .counts = counts_so_far(),
                                  .files = static_cast<std::uint32_t>(result().files.size()),
                                  .output_as_scanned = state.start.output_as_scanned + written,
                                  .output = state.start.output + written + state.output_line_feeds});
  if (byte > state.request->needed_to) throw scan_paused{};
}

// The '$' characters and the keyword of the directive under way.
file_span directive_word(const scan_frame& frame) {
  const std::string_view text = current_analysis->file_texts[static_cast<std::size_t>(frame.file)];
  const file_span start = original_span(frame.file, frame.directive_at, frame.directive_at);
  std::uint32_t end = start.begin;
  while (end < text.size() && text[end] == '$') ++end;
  while (end < text.size() && is_identifier_byte(static_cast<unsigned char>(text[end]))) ++end;
  return {frame.file, start.begin, end};
}

// The text after the value of the frame's last definition, to the last
// byte of its line that is no blank or tab.
file_span text_after_value(const scan_frame& frame, file_span fallback) {
  const auto in_frame_file = [&](const definition_record& definition) { return definition.directive.file == frame.file; };
  const auto& made = result().definitions;
  const definition_record* last = nullptr;
  if (const auto found = std::find_if(made.rbegin(), made.rend(), in_frame_file); found != made.rend()) {
    last = &*found;
  } else if (const change_scan* change = current_analysis->change; change != nullptr) {
    const auto before = change->before->definitions.begin();
    const auto head = std::make_reverse_iterator(before + first().definitions);
    if (const auto found = std::find_if(head, std::make_reverse_iterator(before), in_frame_file); found.base() != before)
      last = &*found;
  }
  if (last == nullptr) return fallback;
  const std::string_view text = current_analysis->file_texts[static_cast<std::size_t>(frame.file)];
  std::uint32_t begin = last->value_span.end;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  std::uint32_t end = begin;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return {frame.file, begin, end};
}

// What a message given while frame's file is scanned is about; its line
// when nothing narrower is known.
file_span subject_of(message_kind kind, const scan_frame& frame, file_span line) {
  switch (kind) {
    case message_kind::define_syntax:
    case message_kind::define_name_too_long:
    case message_kind::define_value_too_long:
    case message_kind::invalid_include:
    case message_kind::too_many_defines:
    case message_kind::not_a_directive:
      return frame.directive_region >= 0 ? directive_word(frame) : line;
    case message_kind::include_not_found:
      return frame.directive_include >= 0 ? made_include(frame.directive_include).name_span : line;
    case message_kind::text_after_value: return text_after_value(frame, line);
    case message_kind::open_double_quoted:
    case message_kind::open_single_quoted:
      return frame.open_region >= 0 ? original_span(frame.file, frame.region_at, frame.region_at + 1) : line;
    case message_kind::open_comment:
      return frame.open_region >= 0 ? original_span(frame.file, frame.region_at, frame.region_at + 2) : line;
    default: return line;
  }
}

void take_message(message_kind kind, const char* text, bool warning, const source_place* place, long line) {
  message_record message;
  message.text = text;
  message.kind = kind;
  message.warning = warning;
  if (place != nullptr && !current_analysis->frames.empty()) {
    scan_frame& frame = innermost();
    message.place = line_span(frame.file, line);
    message.subject = subject_of(kind, frame, message.place);
    message.line = static_cast<int>(line);
    message.include = frame.include;
    if (kind == message_kind::redefinition) frame.redefinition_message = next_index(result().messages.size(), first().messages);
  }
  if (current_analysis->change != nullptr && warning && message.place.file > 0) {
    current_analysis->new_header_warnings.push_back(static_cast<std::uint32_t>(next_index(result().messages.size(), first().messages)));
  }
  result().messages.push_back(std::move(message));
}

constexpr scan_watcher analysis_watcher{
    .file_begins = file_begins,
    .file_ends = file_ends,
    .directive_begins = directive_begins,
    .directive_ends = directive_ends,
    .definition_stored = definition_stored,
    .include_read = include_read,
    .name_replaced = name_replaced,
    .region_opens = region_opens,
    .region_closes = region_closes,
    .line_start_read = line_start_read,
};

template <typename Record>
void settle(std::vector<Record>& records, const std::vector<std::uint32_t>& line_ends, std::uint32_t base) {
  for (Record& record : records) {
    const auto before = std::lower_bound(line_ends.begin(), line_ends.end(), record.output_at) - line_ends.begin();
    record.output_at += static_cast<std::uint32_t>(before) + base;
  }
}

}  // namespace

void start_watching() {
  scan_watch = &analysis_watcher;
  set_message_taker(take_message);
}

void stop_watching() {
  scan_watch = nullptr;
  set_message_taker(nullptr);
}

void add_unplaced_message(message_kind kind, std::string text) {
  message_record message;
  message.text = std::move(text);
  message.kind = kind;
  result().messages.push_back(std::move(message));
}

void settle_output_offsets(const std::vector<std::uint32_t>& line_ends, std::uint32_t base) {
  document_analysis& analysis = result();
  settle(analysis.definitions, line_ends, base);
  settle(analysis.includes, line_ends, base);
  settle(analysis.replacements, line_ends, base);
  settle(analysis.regions, line_ends, base);
}
