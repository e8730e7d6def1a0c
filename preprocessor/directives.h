// The '$' directives: define stores a macro, include scans a file in place.
#pragma once

#include <string_view>

#include "platform/stream.h"
#include "preprocessor/scan_watcher.h"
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
// stream's buffer within 64 bytes of the keyword; previous becomes the
// value's delimiter. Returns false, having read nothing, for any other
// directive and wherever the byte rules have to decide (a refill, a zero
// byte, a longer line).
bool define_in_buffer(source_place& place, int& previous);

// Stores the definition of name (under staging_size bytes) as value (under
// value_size bytes), neither holding a zero byte, as a define directive at
// the place's message line does; with ZPP_DIAGNOSTICS warnings, warns first
// when an earlier definition of the name with another value wins. The
// scan's watcher, if one is set, hears of it with where the words were
// (name_at, value_at).
void store_definition(const source_place& place, std::string_view name, std::string_view value, text_span name_at,
                      text_span value_at);

// Opens the included file name: as it stands when it is an absolute path
// (is_absolute_path: a leading '/', and on Windows also '\\' or a drive
// prefix), else "dir/name" for each include directory in order, going on to
// the next only when no file is at a candidate; the output file being
// written is never taken. Returns the stream (its path in path, path_size
// bytes) or nullptr when the search ends without one.
dos_stream* open_include(const char* name, char* path);
