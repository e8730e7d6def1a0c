// The compiler's view of the output is the file of the last marker and a
// line count that moves on with every output line. While the scan copies
// a file, output lines and file lines move on together, so the view stays
// right; it goes wrong only where a directive consumed LFs (dropped), where
// another file's text came in between, and at the start of the output. The
// view is therefore kept as the number of the file it follows (0 for
// none) and the LFs that file dropped since its marker; a marker is needed
// exactly when the file the next line comes from is another or has dropped
// lines.
//
// The name in a marker is a C string literal: '"' and '\' get a backslash,
// and control bytes are written as octal escapes, so that any file name
// reads back as itself.
#include "preprocessor/line_markers.h"

#include <cstdio>
#include <string>

#include "platform/stream.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"

namespace {

std::uint32_t view_file = 0;    // the file the compiler's view follows, 0 for none
long view_lines_dropped = 0;    // LFs view_file dropped since its marker
std::uint32_t last_file_number = 0;

std::string c_string_literal(const char* text) {
  std::string literal = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      literal += '\\';
      literal += *c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    } else {
      literal += *c;
    }
  }
  return literal + '"';
}

}  // namespace

void begin_marked_output() {
  view_file = 0;
  view_lines_dropped = 0;
}

void forget_line_markers() {
  begin_marked_output();
  last_file_number = 0;
}

std::uint32_t begin_marked_file() {
  if (!output_at_line_start()) view_file = 0;
  return ++last_file_number;
}

void note_lines_dropped(std::uint32_t file, long count) {
  if (file == view_file) view_lines_dropped += count;
}

bool marker_needed(std::uint32_t file) { return file != view_file || view_lines_dropped != 0; }

void write_line_marker(std::uint32_t file, long line, const char* file_name) {
  const std::string marker = "#line " + std::to_string(line) + ' ' + c_string_literal(file_name) + '\n';
  if (dos_stream_write(output_stream, marker.data(), marker.size()) < 0) report_write_failure();
  view_file = file;
  view_lines_dropped = 0;
}

bool output_at_line_start() {
  const int last = dos_stream_last_put(output_stream);
  return last == end_of_stream || last == '\n';
}
