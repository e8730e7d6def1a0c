// The run state shared by the driver, the source scanner and the macro store.
//
// Who calls what: the driver (driver.h) runs each source through
// scan_stream; fatal_exit and the report_*_failure ends are in run_end.h. The
// scanner calls define_macro (macro_store.h) for each define directive, but
// looks names up in the name tables (name_tables.h), or for a name of more
// than 32 bytes with find_macro_value (macro_lookup.h), on their bytes where
// they lie in the input buffer, so it neither stages tokens in token_buffer
// nor calls substitute_token. substitute_token (for a token in
// token_buffer, called by the tests) and find_macro (giving a record, called
// by the directives) answer the same lookups through find_macro_value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/stream.h"
#include "support/temp_name.h"

inline constexpr int include_path_limit = 16;   // -I options accepted
inline constexpr std::size_t name_size = 4096;  // room for any path the system accepts, terminator included
inline constexpr std::size_t staging_size = 256;  // a token, a define name or an include name, terminator included
inline constexpr std::size_t value_size = 64;     // a define value, terminator included
inline constexpr std::size_t path_size = name_size;  // one candidate path of an include, as long as the system accepts
inline constexpr int index_slots = 8000;
inline constexpr int definition_limit = index_slots;  // definitions one source file may make
inline constexpr int record_size = 320;

// Set by the driver before the first file and fixed for the run: entry 0 is
// "."; entries 1-16 point into the -I arguments, two bytes in, in
// command-line order. include_count is the number of entries in use.
extern std::array<const char*, include_path_limit + 1> include_paths;
extern std::int16_t include_count;
// The path of the store file, made by make_temp_name at the start of the
// run and made anew when a store file cannot be created under it. The names
// zpp makes fit temp_name_size; the room is larger for a host that puts its
// store files in a directory of its own (the language server's analysis).
extern char temp_name[path_size];
// The path of the current output file: the source's name with its last
// character replaced by 'p'.
extern char output_name[name_size];
// Set while the output file (output_name) was opened for writing by this
// run and is not yet closed complete; a fatal end (run_end.h) removes it then.
extern bool output_created;
// Set while the store file (temp_name) was created by this run and is not
// yet removed; a fatal end removes it then.
extern bool store_created;
// The current output file (text mode), written by the scanner at every
// include level; nullptr between files.
extern dos_stream* output_stream;
// The store file (binary, read/write) of the current source file, -1 between
// files: define_macro writes its records, read_record alone reads them.
extern int store_handle;

// Not the token being read: the scanner finds its tokens where they lie in
// the input buffer. token_buffer holds the bytes of a token of code cut by a
// buffer refill, from the earlier buffers, until the token ends; or the
// keyword of a directive and its delimiter, while the directive is handled;
// or the token given to substitute_token. token_length counts the bytes of
// the keyword or of the token given to substitute_token (the scanner counts
// a cut token's bytes itself), and is 0 between tokens.
extern unsigned char token_buffer[staging_size];
extern int token_length;

// Owned by the macro store: record numbers of the store file by hash slot,
// 0 for an empty slot, filled by define_macro and emptied by
// clear_macro_index after each source file; next_record is the number the
// next definition receives, set to 1 by the driver for each source file.
extern std::array<std::int16_t, index_slots> macro_index;
extern std::int16_t next_record;

// Puts the whole run state back as a process starts with it, for a host
// that runs one scan after another in one process (the language server's
// analysis): the names above, the index and the store's bookkeeping, the
// name tables, the warnings given, the line markers' numbering, the files
// named to the interrupt cleanup. Every static a run changes is put back
// here or by a call made here, so a scan never sees what the scan before
// it left. Closes no file: those a run opened are its host's to close.
void reset_run_state();
