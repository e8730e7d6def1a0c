// The scanner's pass over the names of code while macros are defined: where
// names start and end, 64 bytes at a time, and the token under way
// (scanner::token) across buffer refills.
#pragma once

#include "preprocessor/scan_state.h"

// Passes names and the delimiters after them from p, ending (and looking
// up) each name at its delimiter, up to the next byte that opens a literal
// or a comment, begins an escape or a directive, which it returns with the
// name before it ended; or to end, which it returns with a name perhaps
// under way in s.token. previous is the character before p. What it passed
// is written, but for the token under way; p may be read up to
// stream_buffer_slack bytes past end. Watched, it also tells the scan's
// watcher, if one is set, of each name it replaces.
template <bool watched>
unsigned char* pass_names(scanner& s, unsigned char* p, unsigned char* end, int previous);

// Before the buffer that ends at end is refilled: writes the bytes before
// the token under way, and moves the token's bytes to token_buffer while it
// can still name a macro, or writes them as they stand once it cannot.
void carry_token(scanner& s, unsigned char* end);

// At end of stream: the token under way has no delimiter and is looked up
// whole, then written as its value or as it stands (and, watched, told to
// the scan's watcher when replaced).
void finish_token(const scanner& s);
