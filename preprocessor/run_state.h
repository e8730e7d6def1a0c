// The run state shared by the driver, the source scanner and the macro store.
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
inline constexpr std::size_t path_size = 384;     // one candidate path of an include
inline constexpr int index_slots = 8000;
inline constexpr int record_size = 320;

// Entry 0 is "."; entries 1-16 point into the -I arguments, two bytes in.
extern std::array<const char*, include_path_limit + 1> include_paths;
extern std::int16_t include_count;
extern char temp_name[temp_name_size];
extern char output_name[name_size];
extern dos_stream* output_stream;
extern int store_handle;

// The token being read: identifier bytes and the delimiter that ended it.
extern unsigned char token_buffer[staging_size];
extern int token_length;

// Record numbers of the store file by hash slot; 0 marks an empty slot.
extern std::array<std::int16_t, index_slots> macro_index;
extern std::int16_t next_record;

// Removes the current output file and the store file (only those this run
// created) and ends the run through cleanup_exit(status).
[[noreturn]] void fatal_exit(int status);
// Prints "cannot read" with the name of a stream whose read failed, then fatal_exit(10).
[[noreturn]] void report_read_failure(const char* stream_name);
// Prints "cannot write" with output_name, then fatal_exit(10).
[[noreturn]] void report_write_failure();
