// The reader is a small state machine fed with whatever each read of
// standard input returned, so a message may arrive in pieces or several in
// one read.
//
// header:    bytes gather until an empty line (LF or CR LF ends each line);
//            the lines are then checked and Content-Length read from them.
// body:      bytes gather until Content-Length of them are there.
// skipping:  a body too large to accept is counted off, never stored, and
//            the next header follows it.
// resyncing: after a header without a usable length the body's end is
//            unknown, so bytes are dropped up to the next "Content-Length:",
//            which starts the next header (a client writes a body and the
//            next header without anything between them).
#include "lsp/protocol/message_reader.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view length_field = "content-length";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Where the header's empty line ends in pending, or npos while it is incomplete.
std::size_t find_header_end(const std::string& pending) {
  for (std::size_t at = pending.find('\n'); at != std::string::npos; at = pending.find('\n', at + 1)) {
    if (at + 1 < pending.size() && pending[at + 1] == '\n') return at + 2;
    if (at + 2 < pending.size() && pending[at + 1] == '\r' && pending[at + 2] == '\n') return at + 3;
  }
  return std::string::npos;
}

struct header_result {
  bool usable = false;
  std::uint64_t length = 0;
  std::string fault;
};

// Reads Content-Length from the header's lines; any line that is not
// "Name: value" makes the header unusable.
header_result parse_header(std::string_view header) {
  header_result result;
  bool found = false;
  while (!header.empty()) {
    std::size_t line_end = header.find('\n');
    std::string_view line = header.substr(0, line_end);
    header.remove_prefix(line_end == std::string_view::npos ? header.size() : line_end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {false, 0, "header line without a colon"};
    if (!equal_ignoring_case(trim_blanks(line.substr(0, colon)), length_field)) continue;
    std::string_view digits = trim_blanks(line.substr(colon + 1));
    if (digits.empty() || digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {false, 0, "Content-Length is not a number"};
    std::uint64_t length = 0;
    for (char c : digits) length = length * 10 + static_cast<std::uint64_t>(c - '0');
    result.length = length;
    found = true;
  }
  if (!found) return {false, 0, "header without Content-Length"};
  result.usable = true;
  return result;
}

// Where the next "Content-Length:" begins in pending, or npos.
std::size_t find_length_field(const std::string& pending) {
  for (std::size_t at = 0; at + length_field.size() < pending.size(); ++at)
    if (equal_ignoring_case(std::string_view(pending).substr(at, length_field.size()), length_field) &&
        pending[at + length_field.size()] == ':')
      return at;
  return std::string::npos;
}

// Drops what cannot start the next header, keeping a tail that might be the
// beginning of a "Content-Length:" cut by the read.
void drop_to_length_field(message_reader& reader) {
  std::size_t at = find_length_field(reader.pending);
  if (at != std::string::npos) {
    reader.pending.erase(0, at);
    reader.state = reader_state::header;
    return;
  }
  std::size_t keep = std::min(reader.pending.size(), length_field.size());
  reader.pending.erase(0, reader.pending.size() - keep);
}

// Reads one step of the state machine from pending; false when more bytes are needed.
bool take_step(message_reader& reader, std::vector<framed_event>& events) {
  std::string& pending = reader.pending;
  switch (reader.state) {
    case reader_state::skipping: {
      std::uint64_t step = std::min<std::uint64_t>(reader.remaining, pending.size());
      pending.erase(0, static_cast<std::size_t>(step));
      reader.remaining -= step;
      if (reader.remaining > 0) return false;
      reader.state = reader_state::header;
      return true;
    }
    case reader_state::body: {
      if (pending.size() < reader.remaining) return false;
      std::size_t length = static_cast<std::size_t>(reader.remaining);
      events.push_back({framed_kind::message, pending.substr(0, length), {}});
      pending.erase(0, length);
      reader.state = reader_state::header;
      return true;
    }
    case reader_state::resyncing:
      drop_to_length_field(reader);
      return reader.state != reader_state::resyncing;
    case reader_state::header:
      break;
  }
  // Line ends between messages are not a header.
  pending.erase(0, std::min(pending.find_first_not_of("\r\n"), pending.size()));
  if (pending.empty()) return false;
  std::size_t end = find_header_end(pending);
  if (end == std::string::npos) {
    if (pending.size() <= max_header_length) return false;
    events.push_back({framed_kind::bad_header, {}, "header longer than 8192 bytes"});
    pending.erase(0, 1);  // so the same line is not taken again as the next header
    reader.state = reader_state::resyncing;
    return true;
  }
  header_result header = parse_header(std::string_view(pending).substr(0, end));
  if (!header.usable) {
    events.push_back({framed_kind::bad_header, {}, header.fault});
    pending.erase(0, end);
    reader.state = reader_state::resyncing;
  } else if (header.length > max_body_length) {
    events.push_back({framed_kind::too_large, {},
                      "Content-Length " + std::to_string(header.length) + " is past the limit of 64 MiB"});
    pending.erase(0, end);
    reader.state = reader_state::skipping;
    reader.remaining = header.length;
  } else {
    pending.erase(0, end);
    reader.state = reader_state::body;
    reader.remaining = header.length;
  }
  return true;
}

}  // namespace

void feed_bytes(message_reader& reader, std::string_view bytes, std::vector<framed_event>& events) {
  if (reader.state == reader_state::skipping) {
    // A skipped body is never stored, whatever its length.
    std::uint64_t step = std::min<std::uint64_t>(reader.remaining, bytes.size());
    bytes.remove_prefix(static_cast<std::size_t>(step));
    reader.remaining -= step;
    if (reader.remaining == 0) reader.state = reader_state::header;
  }
  reader.pending.append(bytes);
  while (take_step(reader, events)) {
  }
}
