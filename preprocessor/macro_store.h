// The macro store: definitions of one source file as fixed records in the
// store file, found through an in-memory index of record numbers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "preprocessor/run_state.h"

// One record of the store file; record n lies at offset n * record_size.
struct macro_record {
  char name[staging_size];  // the name's bytes and a zero byte
  char value[value_size];   // the value's bytes and a zero byte
};
static_assert(sizeof(macro_record) == record_size);

inline constexpr int definition_limit = index_slots;  // definitions one source file may make

// The length of the zero-terminated text in a field of size bytes (size when
// no zero byte is there).
inline std::size_t field_length(const char* field, std::size_t size) {
  const void* terminator = std::memchr(field, '\0', size);
  return terminator == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(terminator) - field);
}

// The index slot 0-7999 of a name given by its bytes.
int macro_hash(const unsigned char* bytes, std::size_t length);
inline int macro_hash(std::string_view name) {
  return macro_hash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

// Appends a record for name (under staging_size bytes) and value (under
// value_size bytes) and indexes it; the 8001st definition of a file, or a
// failed seek or write of the store, ends the run through fatal_exit(10).
void define_macro(const char* name, const char* value);
// Reads record number record_number into record; a failed seek or a short
// read ends the run through fatal_exit(10).
void read_record(int record_number, macro_record& record);
// True when the first definition of the name given by its bytes is found;
// record then holds it.
bool find_macro(const unsigned char* name, std::size_t length, macro_record& record);
// Puts into out (staging_size bytes) the value of the token in token_buffer
// followed by its delimiter, or the token unchanged when no macro names it;
// token_length becomes the number of bytes put.
void substitute_token(unsigned char* out);
// Empties every slot of macro_index.
void clear_macro_index();
