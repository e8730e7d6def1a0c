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

#include "lsp/analysis/analysis_state.h"
#include "platform/stream.h"
#include "preprocessor/byte_search.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scan_watcher.h"

namespace {

document_analysis& result() { return *current_analysis->result; }

scan_frame& innermost() { return current_analysis->frames.back(); }

// The output written so far, in bytes as the scan writes them.
std::uint32_t output_so_far() {
  return output_stream != nullptr ? static_cast<std::uint32_t>(dos_stream_bytes_put(output_stream)) : 0;
}

// A directive's span runs "to before its LF": a line end it consumed is not
// part of it.
file_span without_line_end(file_span span) {
  const std::string& text = result().files[static_cast<std::size_t>(span.file)].text;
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
    if (held != nullptr) {
      held->files_by_name.emplace(place.file_name, file);
      scanned.path = held->path;
      scanned.text = held->text;
    }
    state.maps.push_back(map_text(scanned.text));
    result().files.push_back(std::move(scanned));
  }
  const int include = state.frames.empty() ? -1 : innermost().directive_include;
  if (include >= 0) result().includes[static_cast<std::size_t>(include)].opened_file = file;
  state.frames.push_back({.file = file, .include = include});
}

record_counts counts_so_far() {
  const document_analysis& analysis = result();
  return {static_cast<std::uint32_t>(analysis.definitions.size()), static_cast<std::uint32_t>(analysis.includes.size()),
          static_cast<std::uint32_t>(analysis.replacements.size()), static_cast<std::uint32_t>(analysis.regions.size()),
          static_cast<std::uint32_t>(analysis.messages.size())};
}

void file_ends(const source_place&, std::uint64_t) {
  const int include = innermost().include;
  if (include >= 0) result().includes[static_cast<std::size_t>(include)].scan_end = counts_so_far();
  current_analysis->frames.pop_back();
}

void directive_begins(const source_place&, std::uint64_t at) {
  stop_if_asked();
  scan_frame& frame = innermost();
  frame.directive_at = at;
  frame.directive_region = static_cast<int>(result().regions.size());
  frame.directive_definition = frame.directive_include = -1;
  result().regions.push_back({region_kind::directive, original_span(frame.file, at, at), output_so_far()});
}

void directive_ends(const source_place&, std::uint64_t at) {
  scan_frame& frame = innermost();
  if (frame.directive_region < 0) return;
  const file_span span = original_span(frame.file, frame.directive_at, at);
  result().regions[static_cast<std::size_t>(frame.directive_region)].span = span;
  if (frame.directive_definition >= 0) {
    result().definitions[static_cast<std::size_t>(frame.directive_definition)].directive = without_line_end(span);
  }
  if (frame.directive_include >= 0) {
    result().includes[static_cast<std::size_t>(frame.directive_include)].directive = without_line_end(span);
  }
  frame.directive_region = frame.directive_definition = frame.directive_include = -1;
}

void definition_stored(const source_place&, std::string_view name, std::string_view value, text_span name_at,
                       text_span value_at) {
  scan_frame& frame = innermost();
  const int index = static_cast<int>(result().definitions.size());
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
    message_record& message = result().messages[static_cast<std::size_t>(frame.redefinition_message)];
    message.subject = result().definitions.back().name_span;
    message.cause = result().definitions[static_cast<std::size_t>(winner)].name_span;
    frame.redefinition_message = -1;
  }
}

void include_read(const source_place&, std::string_view name, text_span name_at, const char*) {
  scan_frame& frame = innermost();
  frame.directive_include = static_cast<int>(result().includes.size());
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
  frame.open_region = static_cast<int>(result().regions.size());
  result().regions.push_back(
      {kinds[static_cast<int>(kind)], original_span(frame.file, at, at), static_cast<std::uint32_t>(output_at)});
}

void region_closes(const source_place&, std::uint64_t at) {
  scan_frame& frame = innermost();
  if (frame.open_region < 0) return;
  result().regions[static_cast<std::size_t>(frame.open_region)].span = original_span(frame.file, frame.region_at, at);
  frame.open_region = -1;
}

// The '$' characters and the keyword of the directive under way.
file_span directive_word(const scan_frame& frame) {
  const std::string& text = result().files[static_cast<std::size_t>(frame.file)].text;
  const file_span start = original_span(frame.file, frame.directive_at, frame.directive_at);
  std::uint32_t end = start.begin;
  while (end < text.size() && text[end] == '$') ++end;
  while (end < text.size() && is_identifier_byte(static_cast<unsigned char>(text[end]))) ++end;
  return {frame.file, start.begin, end};
}

// The text after the value of the frame's last definition, to the last
// byte of its line that is no blank or tab.
file_span text_after_value(const scan_frame& frame, file_span fallback) {
  const auto& definitions = result().definitions;
  const auto last = std::find_if(definitions.rbegin(), definitions.rend(),
                                 [&](const definition_record& definition) { return definition.directive.file == frame.file; });
  if (last == definitions.rend()) return fallback;
  const std::string& text = result().files[static_cast<std::size_t>(frame.file)].text;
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
      return frame.directive_include >= 0 ? result().includes[static_cast<std::size_t>(frame.directive_include)].name_span
                                          : line;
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
    if (kind == message_kind::redefinition) frame.redefinition_message = static_cast<int>(result().messages.size());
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
};

template <typename Record>
void settle(std::vector<Record>& records, const std::vector<std::uint32_t>& line_ends) {
  for (Record& record : records) {
    const auto before = std::lower_bound(line_ends.begin(), line_ends.end(), record.output_at) - line_ends.begin();
    record.output_at += static_cast<std::uint32_t>(before);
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

void settle_output_offsets(const std::string& output_as_scanned) {
  std::vector<std::uint32_t> line_ends;
  const std::string& output = output_as_scanned;
  for (std::size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1)) {
    line_ends.push_back(static_cast<std::uint32_t>(at));
  }
  document_analysis& analysis = result();
  settle(analysis.definitions, line_ends);
  settle(analysis.includes, line_ends);
  settle(analysis.replacements, line_ends);
  settle(analysis.regions, line_ends);
}
