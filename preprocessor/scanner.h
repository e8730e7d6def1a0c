// The source scanner: copies a source stream to output_stream, consuming
// '$' directives and replacing identifiers that name macros.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/stream.h"
#include "preprocessor/source_place.h"

// Scans stream (named stream_name in messages) to its end, writing to
// output_stream; a read error or a faulty directive ends the run through
// fatal_exit(10).
void scan_stream(dos_stream* stream, const char* stream_name);

struct token_read {
  int delimiter;  // the delimiter that ended the word, or end_of_stream
  bool too_long;  // the word did not fit: the buffer holds its first size - 1 bytes
};

// Reads one word from the place's stream: skips bytes of delimiters, then
// stores the word in buffer (zero-terminated, at most size - 1 bytes kept)
// up to the next delimiter, which is consumed. A read error ends the run
// through fatal_exit(10).
token_read read_token(source_place& place, char* buffer, std::size_t size, std::string_view delimiters);
