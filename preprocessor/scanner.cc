// The source scanner. scan_stream reads its stream one byte at a time and
// runs a small state machine: the previous character, three flags for being
// inside a double-quoted literal, a single-quoted literal or a comment, and
// a flag for a directive keyword being read after a '$' in the first column.
//
// Bytes collect in token_buffer until a delimiter (any byte but a letter, a
// digit or '_') ends the token together with that delimiter. A finished
// token outside literals and comments is looked up and written as its
// macro's value plus the delimiter, or unchanged; a finished keyword is
// handed to the directive code and writes nothing. A quote flips its literal
// only when the byte after it arrives, so an opening quote ends the token
// before it outside the literal and a closing quote ends the last token
// inside it. A backslash makes the next byte part of a new token without
// touching any state: that byte never becomes the previous character.
//
// A token that outgrows token_buffer is longer than any name a definition
// can hold, so it can never match: its bytes so far are written at once and
// the rest follows unchanged. At end of stream the pending token (which has
// no delimiter) is written too, replaced when it names a macro.
#include "preprocessor/scanner.h"

#include <array>

#include "preprocessor/directives.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"

namespace {

enum : unsigned char {
  identifier_byte = 1,  // letters, digits and '_': the token grows
  marker_byte = 2,      // '$', '*' and '/': may start a directive or open or close a comment
  deferred_byte = 4,    // '"', '\'' and '\\': act when the next byte arrives
};

constexpr std::array<unsigned char, 256> byte_classes = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = identifier_byte;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = identifier_byte;
  for (int c = '0'; c <= '9'; ++c) classes[c] = identifier_byte;
  classes['_'] = identifier_byte;
  classes['$'] = classes['*'] = classes['/'] = marker_byte;
  classes['"'] = classes['\''] = classes['\\'] = deferred_byte;
  return classes;
}();

void write_bytes(const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) dos_putc(bytes[i], output_stream);
}

void check_output() {
  if (dos_stream_failed(output_stream)) report_write_failure();
}

int next_byte(dos_stream* stream, const char* stream_name) {
  const int c = dos_getc(stream);
  if (c == end_of_stream && dos_stream_failed(stream)) report_read_failure(stream_name);
  return c;
}

}  // namespace

void scan_stream(dos_stream* stream, const char* stream_name) {
  unsigned char staging_buffer[staging_size];
  int previous = '\n';
  bool in_string = false;
  bool in_character = false;
  bool in_comment = false;
  bool at_directive = false;
  int length = 0;        // bytes of the token held in token_buffer
  bool spilled = false;  // the token outgrew token_buffer and its head is written
  token_length = 0;

  // A keyword is told by its first bytes, so a long one just stops growing.
  auto append = [&](int c) {
    if (length == static_cast<int>(staging_size)) [[unlikely]] {
      if (at_directive) return;
      write_bytes(token_buffer, length);
      spilled = true;
      length = 0;
    }
    token_buffer[length++] = static_cast<unsigned char>(c);
  };

  for (;;) {
    const int c = dos_getc(stream);
    if (c == end_of_stream) break;

    if (byte_classes[previous] & deferred_byte) [[unlikely]] {
      if (previous == '\\') {
        append(c);
        previous = ' ';
        continue;
      }
      if (previous == '"') {
        if (!in_comment && !in_character) in_string = !in_string;
      } else if (!in_comment && !in_string) {
        in_character = !in_character;
      }
    }

    if (byte_classes[c] & marker_byte) [[unlikely]] {
      if (c == '$') {
        if (previous == '\n' && !in_comment && !in_string && !in_character) at_directive = true;
        // Every '$' of a directive goes, and the previous character stays.
        if (at_directive) continue;
      } else if (c == '*') {
        if (previous == '/' && !in_string && !in_character) in_comment = true;
      } else if (previous == '*') {
        in_comment = false;
      }
    }

    append(c);
    previous = c;
    if (byte_classes[c] & identifier_byte) continue;

    if (at_directive) {
      at_directive = false;
      token_length = length;
      handle_directive(stream, stream_name, previous);
      length = 0;
      token_length = 0;
      continue;
    }

    if (spilled) {
      write_bytes(token_buffer, length);
      spilled = false;
    } else if (length == 1) {
      dos_putc(c, output_stream);
    } else if (!in_comment && !in_string && !in_character) {
      token_length = length;
      substitute_token(staging_buffer);
      write_bytes(staging_buffer, token_length);
    } else {
      write_bytes(token_buffer, length);
    }
    check_output();
    length = 0;
  }

  if (dos_stream_failed(stream)) report_read_failure(stream_name);
  // The last token has no delimiter; a keyword still writes nothing.
  if (!at_directive && length > 0) {
    macro_record record;
    if (!spilled && !in_comment && !in_string && !in_character &&
        find_macro(token_buffer, static_cast<std::size_t>(length), record)) {
      write_bytes(reinterpret_cast<const unsigned char*>(record.value),
                  static_cast<int>(field_length(record.value, sizeof record.value)));
    } else {
      write_bytes(token_buffer, length);
    }
    check_output();
  }
  token_length = 0;
}

token_read read_token(dos_stream* stream, const char* stream_name, char* buffer, std::size_t size,
                      std::string_view delimiters) {
  auto is_delimiter = [&](int c) { return delimiters.find(static_cast<char>(c)) != std::string_view::npos; };
  std::size_t length = 0;
  bool too_long = false;
  buffer[0] = '\0';
  int c;
  do {
    c = next_byte(stream, stream_name);
    if (c == end_of_stream) return {end_of_stream, false};
  } while (is_delimiter(c));
  for (;;) {
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    } else {
      too_long = true;
    }
    c = next_byte(stream, stream_name);
    if (c == end_of_stream || is_delimiter(c)) break;
  }
  buffer[length] = '\0';
  return {c, too_long};
}
