// The state of one activation of scan_stream, shared by the scanner
// (scanner.cc) and its pass over the names of code (name_pass.cc), and the
// two ways both write output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/stream.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "preprocessor/source_place.h"

// The scan is always in one region: none can begin while another holds.
enum class region : unsigned char { code, string_literal, character_literal, comment };

// The token of code under way, tracked while macros are defined. Its bytes
// in the buffer run from start to the byte being looked at; when it began
// in an earlier buffer, its bytes from there are in token_buffer (carried)
// or, once it outgrew token_buffer, already written (spilled).
struct code_token {
  unsigned char* start;     // its first byte in the buffer (the buffer's start if it began earlier)
  std::size_t carried = 0;  // its bytes from earlier buffers, held in token_buffer
  bool spilled = false;     // it outgrew token_buffer and what came of it is written
  bool began_earlier() const { return carried > 0 || spilled; }
};

struct scanner {
  dos_stream* stream;
  source_place place;           // the file name and, while watched, its lines
  region where = region::code;
  int previous = '\n';          // the previous character, for the first byte a scan call looks at
  bool escape_pending = false;  // a backslash was the last byte: the next one is taken as it is
  bool star_pending = false;    // in a comment, the last byte was a '*' that a '/' would close
  bool at_directive = false;    // a '$' in the first column was just read
  bool macros_defined = false;  // tokens are looked up (and so tracked) only when a definition exists
  unsigned char* copy_from;     // the first byte of the buffer not yet written
  code_token token;             // the token of code under way
  // For a file included while nothing is defined, whose first buffer may
  // be a header of definitions read before (header_reuse.h).
  bool header_unread = false;             // its first buffer is still to come
  unsigned char* header_start = nullptr;  // the first byte of its first buffer
  // While that buffer has been define lines alone from its first byte, each
  // read in one pass: the end of the last; else nullptr.
  unsigned char* definitions_end = nullptr;
  // Only while ZPP_DIAGNOSTICS is set (the scan is watched).
  bool watching = false;                 // lines are counted
  long opened_at_line = 0;               // where the literal or comment now open began
  long define_tail_line = 0;             // a define on this line had its value ended by a blank or tab
  std::uint32_t marked_file = 0;         // the file's number for line markers, 0 without them
  bool marker_pending = false;           // a marker check waits for the next buffer
  unsigned char* marker_stop = nullptr;  // the byte after an LF where a marker check waits
  std::uint64_t directive_end = 0;       // offset_at the end of the last directive (it consumed the bytes before)
};

// Writes size bytes from anywhere to output_stream; a failed write ends the
// run through report_write_failure.
inline void write_output(const void* bytes, std::size_t size) {
  if (size > 0 && dos_stream_write(output_stream, bytes, size) < 0) report_write_failure();
}

// Writes the bytes of the input buffer from copy_from to to, which becomes
// copy_from; a failed write ends the run through report_write_failure.
inline void write_up_to(scanner& s, unsigned char* to) {
  const auto size = static_cast<std::size_t>(to - s.copy_from);
  if (size > 0 && dos_stream_write_span(output_stream, s.copy_from, size) < 0) report_write_failure();
  s.copy_from = to;
}
