// The files an analysis reads, and where their bytes lie. Every plain
// read-only open of the scan asks serve_analysis_file first (the platform's
// memory files): the document's path gets the document's text, a path the
// editor holds gets the editor's text, any other the disk's file read whole
// (through the platform), and the scan reads that text through its usual
// stream, in text mode. A path the disk has no regular file at is left to
// the open, which fails (or reads a device) as it would for zpp. The first
// text given for a path serves every later open of it in the analysis, so
// a file included twice is read the same both times and is one file.
//
// The scan sees a file as its stream delivers it: CR LF as LF, nothing from
// a Ctrl-Z on. Offsets as read go back to bytes of the text through the LFs
// whose CR was dropped: the byte at offset t as read is at t plus the
// number of those LFs at or before t.
#include <algorithm>
#include <filesystem>
#include <string>

#include "lsp/analysis/analysis_state.h"
#include "platform/host_path.h"
#include "platform/memory_files.h"

analysis_state* current_analysis = nullptr;

namespace {

constexpr char ctrl_z = 0x1a;

}  // namespace

std::string normal_host_path(std::string_view path) {
  return std::filesystem::path(path).lexically_normal().string();
}

held_text* held_text_of(const char* program_path) {
  char host[host_path_size];
  if (!host_path(program_path, host, sizeof host)) return nullptr;
  const auto found = current_analysis->texts_by_path.find(normal_host_path(host));
  return found != current_analysis->texts_by_path.end() ? found->second : nullptr;
}


bool serve_analysis_file(const char* host_path, std::string_view& text) {
  analysis_state& state = *current_analysis;
  std::string path = normal_host_path(host_path);
  if (const auto found = state.texts_by_path.find(path); found != state.texts_by_path.end()) {
    text = found->second->text;
    return true;
  }
  std::string bytes;
  if (path == state.document_path) {
    bytes = state.request->document_text;
  } else if (auto editor = state.request->editor_text ? state.request->editor_text(path) : std::nullopt) {
    bytes = std::move(*editor);
  } else if (!read_host_file(host_path, bytes)) {
    return false;
  }
  held_text& held = state.texts.emplace_back(held_text{path, std::move(bytes), {}});
  state.texts_by_path.emplace(std::move(path), &held);
  text = held.text;
  return true;
}

text_map map_text(std::string_view text) {
  text_map map;
  const std::size_t end = std::min(text.find(ctrl_z), text.size());
  std::uint64_t dropped = 0;
  for (std::size_t at = text.find('\r'); at < end; at = text.find('\r', at + 1)) {
    if (at + 1 < end && text[at + 1] == '\n') {
      ++dropped;
      map.shortened_line_ends.push_back(at + 1 - dropped);
    }
  }
  map.size_as_read = end - dropped;
  return map;
}

std::uint32_t original_offset(const text_map& map, std::uint64_t as_read) {
  const auto& ends = map.shortened_line_ends;
  const auto before = std::upper_bound(ends.begin(), ends.end(), as_read) - ends.begin();
  return static_cast<std::uint32_t>(std::min(as_read, map.size_as_read) + static_cast<std::uint64_t>(before));
}

file_span original_span(int file, std::uint64_t begin, std::uint64_t end) {
  const text_map& map = current_analysis->maps[static_cast<std::size_t>(file)];
  const std::uint32_t first = original_offset(map, begin);
  const std::uint32_t last = end > begin ? original_offset(map, end - 1) + 1 : first;
  return {file, first, last};
}

file_span line_span(int file, long line) {
  const std::string& text = current_analysis->result->files[static_cast<std::size_t>(file)].text;
  const std::size_t end = std::min(text.find(ctrl_z), text.size());
  std::size_t start = 0;
  for (long skipped = 1; skipped < line && start < end; ++skipped) {
    const std::size_t line_feed = text.find('\n', start);
    start = line_feed < end ? line_feed + 1 : end;
  }
  std::size_t stop = std::min(text.find('\n', start), end);
  if (stop > start && stop < end && text[stop - 1] == '\r') --stop;  // a CR LF ends the line as one LF
  return {file, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop)};
}
