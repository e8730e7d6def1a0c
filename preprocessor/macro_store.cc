// The macro store. Definitions are appended to the store file as 320-byte
// records (name field of 256 bytes, value field of 64, both zero-terminated),
// record n at offset n * 320, so the first 320 bytes are never used. The
// index, macro_index, has 8000 slots of record numbers, 0 for an empty slot.
//
// A name's home slot comes from macro_hash: h starts at 1, and each byte b
// (signed) makes h = h * 128 + b + (upper half of h as a signed 16-bit
// number); at the end h is multiplied by 4, bit 31 is cleared, and the slot
// is h modulo 8000 ("A" lands in 772, "BUFSIZE" in 584). A definition takes
// the first empty slot from its home slot on, wrapping from 7999 to 0; a
// lookup (macro_lookup.cc) follows the same chain and stops at the first
// record whose name matches, so the first definition of a name wins, or at
// an empty slot. Since a file holds at most 8000 definitions, no chain is
// longer than 8000 slots and every lookup ends.
//
// Every record's name and value is also copied, packed in record order in
// definition_bytes, and its name entered in the name tables (name_tables.h),
// so that lookups are answered from memory and a normal run writes the
// store file and never reads it back. Records reach the file in batches:
// they wait in pending_records and go out in one seek and one write when
// the batch is full, before any record is read back, and when the driver
// finishes a source file (write_pending_records), so each is on disk before
// the output of its source is closed. A failed seek or write ends the run
// with "temp file write error" whenever it happens.
//
// The driver keeps one store file for the whole run, so a source file does
// not pay for creating and deleting a file of its own: each source's
// records overwrite those of the source before from record 1 on, and when
// the source is finished (finish_store_records) the file is cut after its
// last record, so that it then holds that source's records and nothing else,
// as a file of its own would. The copies of records 1 to records_copied are
// what the file holds, byte for byte, so a source whose first definitions
// are those of the source before, as when every source includes the same
// header, writes only from its first record that differs. All store file
// access goes through read_record, write_pending_records and
// finish_store_records, the one place where records meet the platform.
//
// Emptying the index clears all 8000 slots (16 KB: no time that a tree of
// sources shows). When a source's definitions were exactly those of the
// header of definitions it read first (header_reuse.h), the driver's
// finish_macro_index does not empty the index at all: the index, the name
// tables, the copies and the store file's records stay as they are (kept),
// in force for no source, until the next source either reads the same
// header first and takes them up again (restore_header_definitions:
// next_record moves past them, and the records are on disk already), or
// defines first or starts a store file, which empties the index. A lookup
// meanwhile passes them by (find_macro_value).
#include "preprocessor/macro_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"
#include "preprocessor/source_place.h"
#include "platform/stream.h"
#include "preprocessor/name_tables.h"
#include "preprocessor/header_reuse.h"
#include "preprocessor/run_end.h"

namespace {

long record_offset(int record_number) {
  return static_cast<long>(static_cast<std::int32_t>(record_number) * record_size);
}

[[noreturn]] void report_store_write_failure() {
  located_printf(message_kind::store_failed, dos_standard_output(), "temp file write error\n");
  fatal_exit(10);
}

// Records defined but not yet written, numbered on from first_pending_record.
constexpr int records_per_write = 204;  // 65,280 bytes: one write of under 64 KiB
std::array<macro_record, records_per_write> pending_records;
int pending_count = 0;
int first_pending_record = 0;
// The highest record number written to the store file since it was made
// or last cut; records above the current source's last are an earlier
// source's.
int records_in_file = 0;

// The names and values of the records, packed in record order: those of
// the current source below next_record, then what is left of the source
// before. Records 1 to records_copied are as the store file holds them;
// the current source's first records_on_disk were found there already (0
// when it began with a record the file did not hold).
struct copy_place {
  std::uint32_t offset = 0;  // of the name in definition_bytes; the value follows it
  std::uint8_t name_length = 0;
  std::uint8_t value_length = 0;
};
char definition_bytes[definition_limit * (staging_size - 1 + value_size - 1) + block_read_slack];
std::array<copy_place, definition_limit + 1> copy_places;  // entry n for record n
int records_copied = 0;
int records_on_disk = 0;

// The definitions of a header read first (header_reuse.h): records 1 to
// header_records. While header_in_force, the current source has them and
// perhaps more; while index_kept, the index, the name tables and the store
// file still hold them and nothing else, though no source has them in force.
int header_records = 0;
bool header_in_force = false;
bool index_kept = false;

// Copies the name and value of record record_number just after the copy of
// the record before it.
void copy_definition(int record_number, std::string_view name, std::string_view value) {
  const copy_place& before = copy_places[record_number - 1];
  const std::uint32_t offset = record_number == 1 ? 0 : before.offset + before.name_length + before.value_length;
  std::memcpy(definition_bytes + offset, name.data(), name.size());
  std::memcpy(definition_bytes + offset + name.size(), value.data(), value.size());
  copy_places[record_number] = {offset, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(value.size())};
}

// True when the store file holds record_number with this name and value.
bool file_holds(int record_number, std::string_view name, std::string_view value) {
  if (record_number > records_copied) return false;
  const definition_copy copy = copy_of_definition(record_number);
  return copy.name == name && copy.value == value;
}

}  // namespace

definition_copy copy_of_definition(int record_number) {
  const copy_place& place = copy_places[record_number];
  const char* const name = definition_bytes + place.offset;
  return {{name, place.name_length}, {name + place.name_length, place.value_length}};
}

void write_pending_records() {
  if (pending_count == 0) return;
  const long offset = record_offset(first_pending_record);
  const auto size = static_cast<std::size_t>(pending_count) * sizeof(macro_record);
  const int last_pending_record = first_pending_record + pending_count - 1;
  records_in_file = std::max(records_in_file, last_pending_record);
  // The copies of the waiting records join those the file holds when they
  // follow them. Counted before the calls: a failure ends the run, and with
  // it the file.
  if (records_copied >= first_pending_record - 1) records_copied = std::max(records_copied, last_pending_record);
  pending_count = 0;
  if (dos_seek(store_handle, offset, seek_from_start) != offset) report_store_write_failure();
  if (dos_write(store_handle, pending_records.data(), size) != static_cast<long>(size)) report_store_write_failure();
}

void start_store_file() {
  if (index_kept) clear_macro_index();  // the new file holds none of the kept records
  header_in_force = false;
  pending_count = 0;
  records_in_file = 0;
  records_copied = 0;
  records_on_disk = 0;
}

void finish_store_records() {
  write_pending_records();
  const int last_record = next_record - 1;
  if (records_in_file <= last_record) return;
  // A file of its own would be empty without definitions, and end with the
  // last record otherwise.
  const long size = last_record == 0 ? 0 : record_offset(last_record + 1);
  if (dos_set_file_size(store_handle, size) < 0) report_store_write_failure();
  records_in_file = last_record;
  records_copied = std::min(records_copied, last_record);
}

int macro_hash(const unsigned char* bytes, std::size_t length) {
  return static_cast<int>(macro_name_key(bytes, length) % index_slots);
}

void define_macro(const char* name, const char* value) {
  define_macro(std::string_view(name, field_length(name, sizeof(macro_record::name) - 1)),
               std::string_view(value, field_length(value, sizeof(macro_record::value) - 1)));
}

void define_macro(std::string_view name_bytes, std::string_view value_bytes) {
  if (index_kept) clear_macro_index();  // the source defines before reading the header again
  if (next_record > definition_limit) {
    located_printf(message_kind::too_many_defines, dos_standard_error(), "too many defines, limit is %d\n", definition_limit);
    fatal_exit(10);
  }
  const int record_number = next_record;
  if (record_number == 1) records_on_disk = 0;  // a new source
  // Waiting records are always the ones just before this one.
  if (pending_count > 0 && record_number != first_pending_record + pending_count) write_pending_records();
  if (records_on_disk == record_number - 1 && pending_count == 0 &&
      file_holds(record_number, name_bytes, value_bytes)) {
    records_on_disk = record_number;
  } else {
    if (pending_count == records_per_write) write_pending_records();
    if (pending_count == 0) first_pending_record = record_number;
    copy_definition(record_number, name_bytes, value_bytes);
    records_copied = std::min(records_copied, record_number - 1);  // the file holds another record there
    macro_record& record = pending_records[pending_count++];
    record = {};
    std::memcpy(record.name, name_bytes.data(), name_bytes.size());
    std::memcpy(record.value, value_bytes.data(), value_bytes.size());
  }

  const std::uint32_t key = macro_name_key(reinterpret_cast<const unsigned char*>(name_bytes.data()), name_bytes.size());
  int slot = static_cast<int>(key % index_slots);
  // At most 7999 slots are taken here, so an empty one is always found.
  for (int probes = 0; probes < index_slots && macro_index[slot] != 0; ++probes) slot = next_slot(slot);
  macro_index[slot] = static_cast<std::int16_t>(record_number);
  const definition_copy copy = copy_of_definition(record_number);
  add_table_name(record_number, copy.name, copy.value.data(), copy.value.size());
  ++next_record;
}

void read_record(int record_number, macro_record& record) {
  write_pending_records();  // a record is read as the file holds it
  const long offset = record_offset(record_number);
  if (dos_seek(store_handle, offset, seek_from_start) != offset ||
      dos_read(store_handle, &record, sizeof record) != static_cast<long>(sizeof record)) {
    located_printf(message_kind::store_failed, dos_standard_output(), "temp file read error\n");
    fatal_exit(10);
  }
}

void clear_macro_index() {
  pending_count = 0;  // records of the file whose index this was
  header_in_force = false;
  index_kept = false;
  macro_index.fill(0);
  next_record = 1;
  forget_table_names();
}

void forget_store_file() {
  clear_macro_index();
  first_pending_record = 0;
  records_in_file = 0;
  records_copied = 0;
  records_on_disk = 0;
  header_records = 0;
  forget_kept_header();
}

void make_name_tables_current() {
  if (name_tables_current()) return;
  forget_table_names();
  for (int record_number = 1; record_number < next_record; ++record_number) {
    const definition_copy copy = copy_of_definition(record_number);
    add_table_name(record_number, copy.name, copy.value.data(), copy.value.size());
  }
}

void finish_macro_index() {
  if (header_in_force && next_record - 1 == header_records) {
    pending_count = 0;
    header_in_force = false;
    index_kept = true;
    return;
  }
  clear_macro_index();
}

void mark_header_definitions() {
  header_records = next_record - 1;
  header_in_force = true;
}

bool header_definitions_kept() { return index_kept; }

bool restore_header_definitions() {
  if (!index_kept || next_record != 1) return false;
  index_kept = false;
  header_in_force = true;
  next_record = static_cast<std::int16_t>(header_records + 1);
  records_on_disk = header_records;  // the source before left the file holding them
  return true;
}

struct macro_store_copy {
  std::array<std::int16_t, index_slots> index{};
  std::int16_t next_record = 1;
  std::vector<macro_record> pending;
  int first_pending_record = 0;
  int records_in_file = 0;
  std::string definition_bytes;
  std::vector<copy_place> copy_places;  // entries 0 to next_record - 1
  int records_copied = 0;
  int records_on_disk = 0;
  int header_records = 0;
  bool header_in_force = false;
  bool index_kept = false;
  name_tables_copy tables;
  std::string file_bytes;
};

void macro_store_copy_deleter::operator()(macro_store_copy* copy) const { delete copy; }

namespace {

[[noreturn]] void report_store_read_failure() {
  located_printf(message_kind::store_failed, dos_standard_output(), "temp file read error\n");
  fatal_exit(10);
}

}  // namespace

macro_store_copy_ptr copy_macro_store() {
  macro_store_copy_ptr copy(new macro_store_copy);
  copy->index = macro_index;
  copy->next_record = next_record;
  copy->pending.assign(pending_records.begin(), pending_records.begin() + pending_count);
  copy->first_pending_record = first_pending_record;
  copy->records_in_file = records_in_file;
  const copy_place& last = copy_places[next_record - 1];
  const std::size_t used = next_record == 1 ? 0 : last.offset + last.name_length + last.value_length;
  copy->definition_bytes.assign(definition_bytes, used);
  copy->copy_places.assign(copy_places.begin(), copy_places.begin() + next_record);
  copy->records_copied = records_copied;
  copy->records_on_disk = records_on_disk;
  copy->header_records = header_records;
  copy->header_in_force = header_in_force;
  copy->index_kept = index_kept;
  copy_name_tables(copy->tables);
  const long size = dos_seek(store_handle, 0, seek_from_end);
  if (size < 0 || dos_seek(store_handle, 0, seek_from_start) != 0) report_store_read_failure();
  copy->file_bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && dos_read(store_handle, copy->file_bytes.data(), copy->file_bytes.size()) != size) report_store_read_failure();
  return copy;
}

void restore_macro_store(const macro_store_copy& copy) {
  macro_index = copy.index;
  next_record = copy.next_record;
  std::copy(copy.pending.begin(), copy.pending.end(), pending_records.begin());
  pending_count = static_cast<int>(copy.pending.size());
  first_pending_record = copy.first_pending_record;
  records_in_file = copy.records_in_file;
  std::memcpy(definition_bytes, copy.definition_bytes.data(), copy.definition_bytes.size());
  std::copy(copy.copy_places.begin(), copy.copy_places.end(), copy_places.begin());
  records_copied = copy.records_copied;
  records_on_disk = copy.records_on_disk;
  header_records = copy.header_records;
  header_in_force = copy.header_in_force;
  index_kept = copy.index_kept;
  restore_name_tables(copy.tables);
  const auto size = static_cast<long>(copy.file_bytes.size());
  if (dos_seek(store_handle, 0, seek_from_start) != 0 || dos_set_file_size(store_handle, 0) < 0) report_store_write_failure();
  if (size > 0 && dos_write(store_handle, copy.file_bytes.data(), copy.file_bytes.size()) != size) report_store_write_failure();
}
