// The reader is a small state machine fed with whatever each read of
// standard input returned, so a message may arrive in pieces or several in
// one read.
//
// header:    bytes gather until an empty line (LF or CR LF ends each line);
//            the lines are then checked and Content-Length read from them.
// body:      bytes go into a body of their own, given room for
//            Content-Length of them once, until all are there; the body is
//            then handed on whole, and pending never holds more than a read
//            and a header (a body gathered in pending and copied out would
//            leave a buffer of twice the largest message held for good).
// resyncing: after a header without a usable length, or with a length past
//            the limit, the body's end is unknown or not worth waiting for
//            (it may never come), so bytes are dropped up to the next
//            Content-Length line, which starts the next header. A client
//            writes a body and the next header without anything between
//            them, so the line may follow the end of a body as well as a
//            line end; it must be the field, a number and a line end, which
//            no JSON body holds (a string has no raw line end), so a body
//            that mentions the field cannot be taken for a header.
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

enum class line_match { no, yes, incomplete };

// Whether pending holds a Content-Length line at at: the field, a colon,
// blanks, one to nineteen digits, blanks and a line end.
line_match length_line_at(const std::string& pending, std::size_t at) {
  constexpr std::size_t longest_rest = 64;  // blanks and digits a real line has after the colon
  std::size_t next = at + length_field.size() + 1;
  while (next < pending.size() && (pending[next] == ' ' || pending[next] == '\t')) ++next;
  const std::size_t digits_at = next;
  while (next < pending.size() && pending[next] >= '0' && pending[next] <= '9') ++next;
  const std::size_t digits = next - digits_at;
  while (next < pending.size() && (pending[next] == ' ' || pending[next] == '\t')) ++next;
  if (next - at > length_field.size() + 1 + longest_rest || digits > 19) return line_match::no;
  if (next == pending.size()) return line_match::incomplete;
  if (digits == 0) return line_match::no;
  if (pending[next] == '\n') return line_match::yes;
  if (pending[next] != '\r') return line_match::no;
  if (next + 1 == pending.size()) return line_match::incomplete;
  return pending[next + 1] == '\n' ? line_match::yes : line_match::no;
}

// Drops what cannot start the next header, keeping a tail that might be the
// beginning of a Content-Length line cut by the read; false when more bytes
// are needed.
bool drop_to_length_line(message_reader& reader) {
  std::string& pending = reader.pending;
  for (std::size_t at = 0; at + length_field.size() < pending.size(); ++at) {
    if (!equal_ignoring_case(std::string_view(pending).substr(at, length_field.size()), length_field) ||
        pending[at + length_field.size()] != ':')
      continue;
    line_match match = length_line_at(pending, at);
    if (match == line_match::no) continue;
    pending.erase(0, at);
    if (match == line_match::incomplete) return false;
    reader.state = reader_state::header;
    return true;
  }
  std::size_t keep = std::min(pending.size(), length_field.size());
  pending.erase(0, pending.size() - keep);
  return false;
}

// Reads one step of the state machine from pending; false when more bytes are needed.
bool take_step(message_reader& reader, std::vector<framed_event>& events) {
  std::string& pending = reader.pending;
  switch (reader.state) {
    case reader_state::body: {
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(pending.size(), reader.remaining));
      reader.body.append(pending, 0, taken);
      pending.erase(0, taken);
      reader.remaining -= taken;
      if (reader.remaining > 0) return false;
      events.push_back({framed_kind::message, std::move(reader.body), {}});
      reader.body = std::string();
      reader.state = reader_state::header;
      return true;
    }
    case reader_state::resyncing:
      return drop_to_length_line(reader);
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
    // The next header may stand inside what was taken for this one (after
    // a body longer than its length said), so the search starts right here.
    pending.erase(0, 1);
    reader.state = reader_state::resyncing;
  } else if (header.length > max_body_length) {
    events.push_back({framed_kind::too_large, {},
                      "Content-Length " + std::to_string(header.length) + " is past the limit of 64 MiB"});
    pending.erase(0, end);
    reader.state = reader_state::resyncing;
  } else {
    pending.erase(0, end);
    reader.state = reader_state::body;
    reader.remaining = header.length;
    reader.body.reserve(static_cast<std::size_t>(header.length));
  }
  return true;
}

}  // namespace

void feed_bytes(message_reader& reader, std::string_view bytes, std::vector<framed_event>& events) {
  reader.pending.append(bytes);
  while (take_step(reader, events)) {
  }
}

bool nests_deeper_than(std::string_view body, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (in_string) {
      if (c == '\\') ++at;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}
