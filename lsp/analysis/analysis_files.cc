// The files an analysis reads, and where their bytes lie. Every plain
// read-only open of the scan asks serve_analysis_file first (the platform's
// memory files): the document's path gets the document's text, a path the
// editor holds gets the editor's text, any other the disk's file read whole
// (through the platform), and the scan reads that text through its usual
// stream, in text mode. Only regular files are read: the open of a path
// where the disk has none fails, with ENOENT where nothing is there (the
// include search goes on) and EINVAL for a device, a FIFO or the like
// (the search ends: "cannot open", where zpp would read it, since its read
// could wait for ever or never end). A disk file is read again only when
// its size or modification time changed since an analysis last read it
// (disk_cache). The first text given for a path serves every later open of
// it in the analysis, so a file included twice is read the same both times
// and is one file.
//
// The scan sees a file as its stream delivers it: CR LF as LF, nothing from
// a Ctrl-Z on. Offsets as read go back to bytes of the text through the LFs
// whose CR was dropped: the byte at offset t as read is at t plus the
// number of those LFs at or before t.
#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>

#include "lsp/analysis/analysis_state.h"
#include "platform/host_files.h"
#include "platform/host_path.h"
#include "platform/memory_files.h"

analysis_state* current_analysis = nullptr;

namespace {

constexpr char ctrl_z = 0x1a;

// The bytes of the document between the reads that may end at a checkpoint.
constexpr std::size_t checkpoint_spacing = 8192;

// The disk's files as the last analysis that read them found them, by host
// path: a file whose size and modification time are as they were is taken
// from here, for the price of a look at its path. Emptied whole when it
// holds more than cache_room bytes.
struct cached_file {
  host_path_status status;
  std::string text;
};
std::unordered_map<std::string, cached_file> disk_cache;
std::size_t cached_bytes = 0;
constexpr std::size_t cache_room = std::size_t{64} << 20;

bool same_file_version(const host_path_status& a, const host_path_status& b) {
  return a.regular && b.regular && a.size == b.size && a.modified == b.modified;
}

// The disk's text of the regular file at host_path, from the cache while it
// did not change; false with errno set for anything else: no file there
// (ENOENT), or no regular file (EINVAL: a device, a FIFO, a directory whose
// read would never end or would wait for ever), which is never opened.
bool read_disk_file(const char* host_path, const std::string& key, std::string& bytes) {
  host_path_status status;
  if (!host_look_at_path(host_path, status)) return false;
  if (!status.regular) {
    errno = EINVAL;
    return false;
  }
  if (const auto found = disk_cache.find(key); found != disk_cache.end()) {
    if (same_file_version(found->second.status, status)) {
      bytes = found->second.text;
      return true;
    }
    cached_bytes -= found->second.text.size();
    disk_cache.erase(found);
  }
  if (!read_host_file(host_path, bytes)) return false;
  if (cached_bytes + bytes.size() > cache_room) {
    disk_cache.clear();
    cached_bytes = 0;
  }
  if (bytes.size() <= cache_room) {
    cached_bytes += bytes.size();
    disk_cache[key] = {status, bytes};
  }
  return true;
}

}  // namespace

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
    text = found->second->bytes;
    return true;
  }
  std::string bytes;
  if (path == state.document_path) {
    // Read where the request holds it: the analysis ends before the request.
    held_text& held = state.texts.emplace_back(held_text{path, {}, state.request->document_text, {}});
    state.document_text = held.bytes;
    state.texts_by_path.emplace(std::move(path), &held);
    text = held.bytes;
    return true;
  }
  if (auto editor = state.request->editor_text ? state.request->editor_text(path) : std::nullopt) {
    bytes = std::move(*editor);
  } else if (!read_disk_file(host_path, path, bytes)) {
    return false;  // the open fails with errno
  }
  held_text& held = state.texts.emplace_back(held_text{path, std::move(bytes), {}, {}});
  held.bytes = held.text;
  state.texts_by_path.emplace(std::move(path), &held);
  text = held.bytes;
  return true;
}

std::size_t bound_analysis_read(std::string_view text, std::size_t position, std::size_t wanted) {
  const analysis_state& state = *current_analysis;
  if (text.data() != state.document_text.data() || text.size() != state.document_text.size()) return wanted;
  const std::size_t stop = std::min(text.size(), position + wanted);
  // After a piece whose end left no checkpoint (the scan was in a literal
  // or comment there) the next piece is shorter, so that one comes soon.
  const std::size_t checkpoints = state.result->checkpoints.size();
  const std::size_t spacing = checkpoints != state.checkpoints_at_last_read ? checkpoint_spacing : checkpoint_spacing / 8;
  current_analysis->checkpoints_at_last_read = checkpoints;
  std::size_t piece_end = stop;
  if (position + spacing < stop) {
    const std::size_t line_feed = text.find('\n', position + spacing - 1);
    if (line_feed != std::string_view::npos && line_feed + 1 < stop) piece_end = line_feed + 1;
  }
  // A piece also ends after the line of an $include, so that an edit below
  // it goes on from the state after the included file's scan.
  const std::size_t include = text.substr(0, piece_end).find("\n$include", position == 0 ? 0 : position - 1);
  const std::size_t first_include = position == 0 && text.starts_with("$include") ? 0 : include;
  if (first_include != std::string_view::npos) {
    const std::size_t line_feed = text.find('\n', first_include + 1);
    if (line_feed != std::string_view::npos && line_feed + 1 < piece_end) piece_end = line_feed + 1;
  }
  if (const change_scan* change = state.change; change != nullptr) {
    // The next checkpoint of the analysis before in the text after the
    // change, so that the scan stops there too and may meet it.
    const auto& points = change->before->checkpoints;
    const std::int64_t after = std::max(static_cast<std::int64_t>(position) + 1, std::int64_t{change->edit_end}) - change->shift;
    const auto next = std::lower_bound(points.begin(), points.end(), after,
                                       [](const scan_checkpoint& point, std::int64_t at) { return point.at < at; });
    if (next != points.end()) {
      piece_end = std::min(piece_end, static_cast<std::size_t>(next->at + change->shift));
    }
  }
  return piece_end - position;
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
  map.end = end;
  map.plain = end == text.size() && text.find('\r') == std::string_view::npos;
  return map;
}

text_map plain_text_map(std::string_view text) {
  text_map map;
  map.size_as_read = map.end = text.size();
  map.plain = true;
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
  const std::string_view text = current_analysis->file_texts[static_cast<std::size_t>(file)];
  text_map& map = current_analysis->maps[static_cast<std::size_t>(file)];
  const auto end = static_cast<std::size_t>(map.end);
  long at_line = 1;
  std::size_t start = 0;
  if (line >= map.last_line) {
    at_line = map.last_line;
    start = static_cast<std::size_t>(map.last_line_start);
  }
  for (; at_line < line && start < end; ++at_line) {
    const std::size_t line_feed = text.find('\n', start);
    start = line_feed < end ? line_feed + 1 : end;
  }
  map.last_line = at_line;
  map.last_line_start = start;
  std::size_t stop = std::min(text.find('\n', start), end);
  if (stop > start && stop < end && text[stop - 1] == '\r') --stop;  // a CR LF ends the line as one LF
  return {file, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop)};
}
