// The '$' directives: define stores a macro, include scans a file in place.
#pragma once

#include "platform/stream.h"
#include "preprocessor/source_place.h"

enum class directive_kind { define, include, other };

// Handles the directive whose keyword and delimiter are the token_length
// bytes of token_buffer, reading its operands from the place's stream;
// previous becomes the character the scan goes on from. Other keywords do
// nothing. Faults end the run through fatal_exit(10).
directive_kind handle_directive(source_place& place, int& previous);

// Handles the define directive whose keyword begins at the stream's next
// byte (just after the '$') as handle_directive would, when all of it, the
// keyword, the name, the value and the delimiter after each, lies in the
// stream's buffer and the words fit their fields; previous becomes the
// value's delimiter. Returns false, having read nothing, for any other
// directive and wherever the byte rules have to decide (a refill, a zero
// byte, a word too long).
bool define_in_buffer(source_place& place, int& previous);

// Opens the included file name: as it stands when it starts with '/', else
// "dir/name" for each include directory in order, going on to the next only
// when no file is at a candidate; the output file being written is never
// taken. Returns the stream (its path in path, path_size bytes) or nullptr
// when the search ends without one.
dos_stream* open_include(const char* name, char* path);
