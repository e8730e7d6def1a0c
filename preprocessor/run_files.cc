// The admission of a source and the store file. A source is refused before
// anything is written: its output is the source itself when the output's
// name is the source's own, or when that name reaches the file open as the
// input (a hard link, a symbolic link, another spelling), which the
// platform tells from the file's identity with one look at the output's
// name (dos_names_open_file), not by opening it. The store file is created
// exclusively, so nothing that already exists at its name is ever taken
// for it or removed with it.
#include "preprocessor/run_files.h"

#include <cerrno>
#include <cstring>

#include "platform/handles.h"
#include "platform/interrupt.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "preprocessor/source_place.h"
#include "support/temp_name.h"
#include "support/tracked_files.h"

namespace {

constexpr int store_name_attempts = 100;  // names tried before the store file is given up
constexpr int store_cleanup_slot = 1;     // interrupt cleanup slot of the store file

[[noreturn]] void report_cannot_create_store() {
  unplaced_printf(message_kind::store_failed, dos_standard_output(), "cannot creat temp file\n");
  fatal_exit(10);
}

dos_stream* refuse_to_overwrite(const char* source, dos_stream* input) {
  unplaced_printf(message_kind::source_refused, dos_standard_output(), "will not overwrite %s\n", source);
  tracked_fclose(input);
  return nullptr;
}

}  // namespace

dos_stream* admit_source(const char* source) {
  const std::size_t length = std::strlen(source);
  // A name that does not fit output_name is no name the system accepts.
  dos_stream* input = length == 0 || length >= name_size ? nullptr : tracked_fopen(source, "r", TF_TEXT);
  if (input == nullptr) {
    unplaced_printf(message_kind::source_not_found, dos_standard_output(), "cannot open %s\n", source);
    return nullptr;
  }
  std::memcpy(output_name, source, length + 1);
  if (output_name[length - 1] == 'p') return refuse_to_overwrite(source, input);
  output_name[length - 1] = 'p';
  if (dos_names_open_file(output_name, input->handle)) return refuse_to_overwrite(source, input);
  return input;
}

dos_stream* open_output(int flags) { return tracked_fopen(output_name, "w", flags); }

void report_cannot_create_output() {
  unplaced_printf(message_kind::output_not_created, dos_standard_output(), "cannot creat %s\n", output_name);
  fatal_exit(10);
}

void add_include_path(const char* directory) {
  if (include_count > include_path_limit) {
    unplaced_printf(message_kind::too_many_include_paths, dos_standard_error(), "Too many include paths, limit is %d\n",
                    include_path_limit);
    fatal_exit(6);
  }
  include_paths[include_count++] = directory;
}

void create_store() {
  int handle = -1;
  hold_interrupts();
  for (int attempt = 0; attempt < store_name_attempts; ++attempt) {
    handle = tracked_create(temp_name, permission_owner_only, TF_BINARY | TF_EXCLUSIVE);
    if (handle >= 0 || errno != EEXIST) break;
    make_temp_name(temp_name);
  }
  if (handle < 0) {
    // The reason goes out before a signal held meanwhile ends the run.
    unplaced_printf(message_kind::store_failed, dos_standard_output(), "cannot creat temp file\n");
    release_interrupts();
    fatal_exit(10);
  }
  store_created = true;
  set_interrupt_cleanup_path(store_cleanup_slot, temp_name);
  release_interrupts();
  tracked_close(handle);
  store_handle = tracked_open(temp_name, open_read_write, TF_BINARY | TF_NO_FOLLOW);
  if (store_handle < 0) report_cannot_create_store();
  start_store_file();
}

void remove_store() {
  tracked_close(store_handle);
  store_handle = -1;
  set_interrupt_cleanup_path(store_cleanup_slot, nullptr);
  tracked_remove(temp_name);
  store_created = false;
}
