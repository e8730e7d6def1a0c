// The macro store: definitions of one source file as fixed records in the
// store file, an in-memory index of their record numbers, and one copy of
// each record's name and value. Lookups are macro_lookup.h's, on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "preprocessor/run_state.h"

// One record of the store file; record n lies at offset n * record_size.
struct macro_record {
  char name[staging_size];  // the name's bytes and a zero byte
  char value[value_size];   // the value's bytes and a zero byte
};
static_assert(sizeof(macro_record) == record_size);

// The length of the zero-terminated text in a field of size bytes (size when
// no zero byte is there).
inline std::size_t field_length(const char* field, std::size_t size) {
  const void* terminator = std::memchr(field, '\0', size);
  return terminator == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(terminator) - field);
}

// The hash of a name, built a byte at a time: start from macro_hash_start,
// take each byte with macro_hash_step, then macro_hash_key (macro_name_key
// does all three). The key picks the home slot (key % index_slots) and also
// tells most different names apart at a glance.
inline constexpr std::uint32_t macro_hash_start = 1;
inline std::uint32_t macro_hash_step(std::uint32_t h, unsigned char byte) {
  // Unsigned arithmetic gives the wrapping of 32-bit two's complement.
  const auto signed_byte = static_cast<std::int32_t>(static_cast<std::int8_t>(byte));
  const auto upper = static_cast<std::int32_t>(static_cast<std::int16_t>(h >> 16));
  return h * 128u + static_cast<std::uint32_t>(signed_byte) + static_cast<std::uint32_t>(upper);
}
inline std::uint32_t macro_hash_key(std::uint32_t h) { return (h * 4u) & 0x7fffffffu; }
inline std::uint32_t macro_name_key(const unsigned char* bytes, std::size_t length) {
  std::uint32_t h = macro_hash_start;
  for (std::size_t i = 0; i < length; ++i) h = macro_hash_step(h, bytes[i]);
  return macro_hash_key(h);
}

// The index slot 0-7999 of a name given by its bytes.
int macro_hash(const unsigned char* bytes, std::size_t length);
inline int macro_hash(std::string_view name) {
  return macro_hash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

// The slot after slot along a probe chain, from 7999 back to 0.
inline int next_slot(int slot) { return slot + 1 == index_slots ? 0 : slot + 1; }

// Bytes that may be read from the start of a name or a value, whatever its
// length: a name in a stream's buffer or in token_buffer, and a value copied
// or read here, has them.
inline constexpr std::size_t block_read_slack = 16;
static_assert(block_read_slack <= stream_buffer_slack && block_read_slack <= staging_size);

// The name and value of a record as define_macro copied them.
struct definition_copy {
  std::string_view name;
  std::string_view value;  // may be read block_read_slack bytes from its start
};
// The copy of record record_number, valid for a record number below
// next_record until the next source's definitions; the store owns its bytes.
definition_copy copy_of_definition(int record_number);

// Appends a record for name (under staging_size bytes) and value (under
// value_size bytes), indexes it, copies it and enters its name in the name
// tables (name_tables.h); the 8001st definition of a file, or a failed seek
// or write of the store, ends the run through fatal_exit(10). The record
// may wait for write_pending_records.
void define_macro(const char* name, const char* value);
// As above, for a name and value given by their bytes, which hold no zero
// byte (the record's fields end at the first).
void define_macro(std::string_view name, std::string_view value);
// Writes every record defined and not yet in the store file, in one seek
// and one write; a failure of either ends the run through fatal_exit(10)
// with "temp file write error".
void write_pending_records();
// Tells the store that store_handle is a new, empty store file.
void start_store_file();
// For the driver, when a source file is finished and before its output is
// closed: writes the waiting records and cuts the store file after the
// source's last record (to nothing without one), dropping what an earlier
// source left beyond it. A failure ends the run as write_pending_records does.
void finish_store_records();
// Reads record number record_number from the store file into record; a
// failed seek or a short read ends the run through fatal_exit(10).
void read_record(int record_number, macro_record& record);

// Empties macro_index and the name tables, and numbers records from 1
// again; records still waiting to be written are dropped, the copies stay
// as the store file's.
void clear_macro_index();
// Forgets the store file and every record of it, the kept header's
// definitions included, as a process starts (reset_run_state).
void forget_store_file();
// Makes the name tables hold the first definitions of records 1 to
// next_record - 1, from the copies, when they hold other records (as after
// records were numbered anew without a definition yet).
void make_name_tables_current();

// For the driver, when a source is finished: empties the index as
// clear_macro_index does, unless the source's definitions are exactly those
// of the header it read first (mark_header_definitions); then the index, the
// name tables and the store file keep them for the next source, which may
// read that header again (restore_header_definitions). Kept, they are in
// force for no one: the next definition or store file empties the index
// first, and a lookup (find_macro_value) passes them by.
void finish_macro_index();
// The definitions so far, records 1 to next_record - 1, are those that a
// header read first with nothing defined made, from its first byte on.
void mark_header_definitions();
// True while the index keeps the definitions of a header for the next source.
bool header_definitions_kept();
// When the index keeps the definitions of a header and nothing is defined
// yet: puts them in force again, as reading that header would, and returns
// true; the store file holds their records already.
bool restore_header_definitions();

// The store as it stands after some definitions, for a caller that makes
// the same first definitions run after run (the language server goes on
// from a point of an earlier scan): putting it back costs a few copies
// instead of a definition each. It holds the index, the copies of names
// and values, the name tables, the records waiting to be written and the
// store file's bytes.
struct macro_store_copy;
struct macro_store_copy_deleter {
  void operator()(macro_store_copy* copy) const;
};
using macro_store_copy_ptr = std::unique_ptr<macro_store_copy, macro_store_copy_deleter>;
// Copies the store of the run as it stands; a failed read of the store
// file ends the run as read_record's does.
macro_store_copy_ptr copy_macro_store();
// Puts the store back as copy has it, into a run whose store file is the
// one made for it (create_store) with nothing defined yet; a failed write
// ends the run as write_pending_records's does.
void restore_macro_store(const macro_store_copy& copy);
