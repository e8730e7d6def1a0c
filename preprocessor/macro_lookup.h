// The lookup of the macro store: the value in force for a name.
//
// Who answers what:
// - The name pass (name_pass.cc) asks the name tables (name_tables.h) for
//   every name of 1 to 32 bytes, where it lies in the input buffer or in
//   token_buffer; with macros defined the tables hold every name in force,
//   so nearly every lookup of a run ends there (300 sources of a tree
//   sharing a header of 200 definitions: all of them).
// - A name of 33 to 255 bytes goes to find_macro_value only when its bit in
//   the tables' filter is set (10 MB of code with 4000 macros: 448 times;
//   without the filter every such name is hashed and probed, 1.5% more
//   instructions there, 1.8% with 200 macros). find_macro (the directives'
//   check of a name defined otherwise) and substitute_token ask it too.
// - find_macro_value follows the name's probe chain in macro_index and
//   compares the copies that define_macro made (macro_store.h); it reads
//   the store file (read_record) only for a record number on the chain that
//   is not below next_record, which no run puts there: a run writes the
//   store file and never reads it.
#pragma once

#include <cstddef>

#include "preprocessor/macro_store.h"

// The value of a definition: its bytes (no terminator) and their number.
// Its bytes may be read block_read_slack bytes from their start, past a
// shorter value.
struct macro_value {
  const char* bytes = nullptr;  // nullptr: no definition; else valid until the next define_macro or lookup
  std::size_t length = 0;
};

// The value of the first definition of the name given by its bytes, or a
// macro_value without bytes; while the index keeps a header's definitions
// for the next source (header_definitions_kept), none. A record that has
// to come from the store file and cannot be read ends the run through
// fatal_exit(10).
macro_value find_macro_value(const unsigned char* name, std::size_t length);

// True when the first definition of the name given by its bytes is found;
// record then holds it. Answered by find_macro_value.
bool find_macro(const unsigned char* name, std::size_t length, macro_record& record);
// Puts into out (staging_size bytes) the value of the token in token_buffer
// followed by its delimiter, or the token unchanged when no macro names it;
// token_length becomes the number of bytes put. Answered by
// find_macro_value; the scanner, which finds its names in the input buffer,
// asks the name tables itself.
void substitute_token(unsigned char* out);
