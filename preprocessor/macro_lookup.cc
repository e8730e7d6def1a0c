// The lookup of the macro store. A lookup follows a name's probe chain in
// macro_index exactly as the store lays it out: from the home slot on to
// the first empty slot, the first record whose name matches winning. A
// record below next_record is one of this source's definitions, compared
// in its copy; any other record number on a chain would be read from the
// store file with read_record.
//
// While the index keeps a header's definitions for the next source, they
// are in force for no one, and their records are in the store file: the
// lookup then answers nothing without looking, so no source can see a
// value it never defined.
#include "preprocessor/macro_lookup.h"

#include <cstring>
#include <string_view>

namespace {

// A record read from the store file, for a record number not defined here.
macro_record record_from_file;

}  // namespace

macro_value find_macro_value(const unsigned char* name, std::size_t length) {
  if (header_definitions_kept()) return {};
  if (length >= sizeof(macro_record::name)) return {};  // longer than any stored name
  const std::string_view wanted(reinterpret_cast<const char*>(name), length);
  int slot = macro_hash(name, length);
  for (int probes = 0; probes < index_slots; ++probes, slot = next_slot(slot)) {
    const int record_number = macro_index[slot];
    if (record_number == 0) return {};
    if (record_number < next_record) {
      const definition_copy copy = copy_of_definition(record_number);
      if (copy.name == wanted) return {copy.value.data(), copy.value.size()};
      continue;
    }
    read_record(record_number, record_from_file);
    if (std::string_view(record_from_file.name, field_length(record_from_file.name, sizeof record_from_file.name)) ==
        wanted) {
      return {record_from_file.value, field_length(record_from_file.value, sizeof record_from_file.value)};
    }
  }
  return {};
}

bool find_macro(const unsigned char* name, std::size_t length, macro_record& record) {
  const macro_value value = find_macro_value(name, length);
  if (value.bytes == nullptr) return false;
  // The name found is the name asked for.
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name, length);
  std::memmove(record.value, value.bytes, value.length);
  return true;
}

void substitute_token(unsigned char* out) {
  const int name_length = token_length - 1;
  if (name_length >= 0) {
    const macro_value value = find_macro_value(token_buffer, static_cast<std::size_t>(name_length));
    if (value.bytes != nullptr) {
      std::memcpy(out, value.bytes, value.length);
      out[value.length] = token_buffer[name_length];
      token_length = static_cast<int>(value.length) + 1;
      return;
    }
  }
  std::memcpy(out, token_buffer, static_cast<std::size_t>(token_length));
}
