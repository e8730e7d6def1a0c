// The source scanner: copies a source stream to output_stream, consuming
// '$' directives and replacing identifiers that name macros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/stream.h"
#include "preprocessor/source_place.h"

// Where a scan starts in its file. A watched scan may start at a line
// start that a line_start_read of the watcher told (scan_watcher.h), its
// stream positioned there, with the same definitions in the store and the
// same warnings given: it then goes on as the scan it starts from would,
// with the same offsets and line numbers.
struct scan_start {
  std::uint64_t read_before = 0;  // the offset, as read, of the stream's first byte
  long lines_before = 0;          // the LFs of the file before it
};

// Scans stream (named stream_name in messages) to its end, writing to
// output_stream; a read error or a faulty directive ends the run through
// fatal_exit(10).
void scan_stream(dos_stream* stream, const char* stream_name, const scan_start& start = {});

struct token_read {
  int delimiter;  // the delimiter that ended the word, or end_of_stream
  bool too_long;  // the word did not fit: the buffer holds its first size - 1 bytes
  // While watched: the word's bytes in the file's text as read (offset_at).
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The bytes that end a word of read_token, as a table of 256 bits; made
// once, at compile time, from the bytes listed.
struct delimiter_set {
  std::array<std::uint64_t, 4> bits{};
  constexpr explicit delimiter_set(std::string_view bytes) {
    for (const char d : bytes) {
      const auto byte = static_cast<unsigned char>(d);
      bits[byte / 64] |= std::uint64_t{1} << (byte % 64);
    }
  }
  constexpr bool holds(unsigned char byte) const { return ((bits[byte / 64] >> (byte % 64)) & 1) != 0; }
};

// Reads one word from the place's stream: skips bytes of delimiters, then
// stores the word in buffer (zero-terminated, at most size - 1 bytes kept)
// up to the next delimiter, which is consumed. A read error ends the run
// through fatal_exit(10).
token_read read_token(source_place& place, char* buffer, std::size_t size, const delimiter_set& delimiters);
