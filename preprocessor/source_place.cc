// Line numbers cost nothing unless ZPP_DIAGNOSTICS is set: the scanner
// never looks at line ends itself. A place keeps the number of LFs before
// a point of the stream's buffer (counted_to); asking for the line of a
// later byte counts the LFs in between, sixteen bytes at a time, and moves
// the point there. Before the buffer is filled again the rest of it is
// counted, so every LF is counted once, whichever part of the scanner read
// it. Text mode has made each CR LF one LF already, so lines are ended by
// LF alone (a lone CR ends none).
#include "preprocessor/source_place.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "platform/byte_block.h"
#include "preprocessor/diagnostics.h"

source_place* current_place = nullptr;

namespace {

long line_feeds_between(const unsigned char* from, const unsigned char* to) {
  long count = 0;
  while (to - from >= 16) {
    count += std::popcount(mask_of(static_cast<byte_block>(load_block(from) == '\n')));
    from += 16;
  }
  for (; from < to; ++from) count += *from == '\n';
  return count;
}

std::string formatted(const char* format, std::va_list arguments) {
  std::va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string place_prefix(const char* file_name, long line) {
  return std::string(file_name) + ':' + std::to_string(line) + ": ";
}

// The warnings given in this run, so that each is given once.
std::set<std::string> warnings_given;

// A warning as standard error shows it, which also tells it from the others.
std::string warning_text(const char* file_name, long line, std::string_view message) {
  std::string text = place_prefix(file_name, line);
  text.append("warning: ").append(message).push_back('\n');
  return text;
}

message_taker active_taker = nullptr;

// Hands a formatted message to the taker: the text without its LF.
void hand_to_taker(message_kind kind, std::string text, bool warning, const source_place* place, long line) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  active_taker(kind, text.c_str(), warning, place, line);
}

}  // namespace

long line_at(source_place& place, const unsigned char* position) {
  if (place.counted_to != nullptr && position > place.counted_to) {
    place.lines_counted += line_feeds_between(place.counted_to, position);
    place.counted_to = position;
  }
  return place.lines_counted + 1;
}

void count_to_buffer_end(source_place& place) {
  line_at(place, place.stream->end);
  if (place.buffer_start != nullptr) place.read_before += static_cast<std::uint64_t>(place.stream->end - place.buffer_start);
}

int located_printf(message_kind kind, dos_stream* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string message = formatted(format, arguments);
  va_end(arguments);
  if ((diagnostics.locations || active_taker != nullptr) && current_place != nullptr) {
    source_place& place = *current_place;
    const long line = place.message_line != 0 ? place.message_line : line_at(place, place.stream->next);
    if (active_taker != nullptr) {
      hand_to_taker(kind, std::move(message), false, &place, line);
      return 0;
    }
    message.insert(0, place_prefix(place.file_name, line));
  }
  if (active_taker != nullptr) {
    hand_to_taker(kind, std::move(message), false, nullptr, 0);
    return 0;
  }
  return dos_printf(stream, "%s", message.c_str());
}

int unplaced_printf(message_kind kind, dos_stream* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string message = formatted(format, arguments);
  va_end(arguments);
  if (active_taker != nullptr) {
    hand_to_taker(kind, std::move(message), false, nullptr, 0);
    return 0;
  }
  return dos_printf(stream, "%s", message.c_str());
}

message_taker set_message_taker(message_taker taker) {
  const message_taker before = active_taker;
  active_taker = taker;
  return before;
}

void forget_warnings_given() { warnings_given.clear(); }

void note_warning_given(const char* file_name, long line, std::string_view message) {
  warnings_given.insert(warning_text(file_name, line, message));
}

void warn_at(message_kind kind, const source_place& place, long line, const char* format, ...) {
  if (!diagnostics.warnings) return;
  std::va_list arguments;
  va_start(arguments, format);
  const std::string message = formatted(format, arguments);
  va_end(arguments);
  const std::string text = warning_text(place.file_name, line, message);
  if (!warnings_given.insert(text).second) return;
  if (active_taker != nullptr) {
    hand_to_taker(kind, message, true, &place, line);
    return;
  }
  dos_printf(dos_standard_error(), "%s", text.c_str());
}
