// The driver. A first pass over the arguments collects the -I directories
// (all of them apply to every file) and counts the file names; a second pass
// runs each file name through the scanner into its own output, named like
// the source with its last character replaced by 'p', with an empty index.
// The store file is made when the first source gets that far and serves
// every source of the run: when a source is finished, before its output is
// closed, the store cuts the file after that source's records, so that it
// holds them alone, as a fresh file would; the run removes it at its end.
// The index is emptied after each source, unless it holds just the
// definitions of the header the source read first, which the next source
// may take up again (finish_macro_index). A source whose output is the
// source itself, by its name or through a link, is refused: the output is
// opened without truncation first and emptied only once the opens have
// shown that it is another file (tracked_fopen_unless_open), so a new output
// costs its open alone.
//
// The output and the store file are marked as this run's own (run_end.h)
// from their creation, so that a fatal end removes them. The same two files
// are named to the interrupt handler while they exist, so a signal that
// ends the run (platform/interrupt.h) removes them as well; each is created
// and named with those signals held, so none can end the run in between
// and leave the new file behind.
#include "preprocessor/driver.h"

#include <cerrno>
#include <cstring>

#include "platform/handles.h"
#include "platform/interrupt.h"
#include "preprocessor/dependency_file.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scanner.h"
#include "preprocessor/source_place.h"
#include "support/program_exit.h"
#include "support/temp_name.h"
#include "support/tracked_files.h"
#include "support/wildcard.h"

namespace {

constexpr int store_name_attempts = 100;  // names tried before the store file is given up
constexpr int output_cleanup_slot = 0;    // interrupt cleanup slot of the partial output
constexpr int store_cleanup_slot = 1;     // interrupt cleanup slot of the store file

bool is_include_option(const char* argument) { return pattern_match(argument, "-I*") == 1; }

void say_cannot_create_store() { dos_printf(dos_standard_output(), "cannot creat temp file\n"); }

[[noreturn]] void report_cannot_create_store() {
  say_cannot_create_store();
  fatal_exit(10);
}

// Creates the store file under a name nothing else uses yet and opens it
// read/write as store_handle. Only a name that is taken sends the create on
// to the next name; any other failure (a missing or unwritable ZIRVOTMP, a
// full disk) would fail for every name alike.
void open_store() {
  int handle = -1;
  hold_interrupts();
  for (int attempt = 0; attempt < store_name_attempts; ++attempt) {
    handle = tracked_create(temp_name, permission_owner_only, TF_BINARY | TF_EXCLUSIVE);
    if (handle >= 0 || errno != EEXIST) break;
    make_temp_name(temp_name);
  }
  if (handle < 0) {
    // The reason goes out before a signal held meanwhile ends the run.
    say_cannot_create_store();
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

void close_store() {
  tracked_close(store_handle);
  store_handle = -1;
  set_interrupt_cleanup_path(store_cleanup_slot, nullptr);
  tracked_remove(temp_name);
  store_created = false;
}

// Puts the output name of source into output_name; false when it is the
// source's own name.
bool name_output(const char* source) {
  const std::size_t length = std::strlen(source);
  std::memcpy(output_name, source, length + 1);
  if (output_name[length - 1] == 'p') return false;
  output_name[length - 1] = 'p';
  return true;
}

// Opens output_name for writing and empties it, unless it is the file open
// as input (by whatever name or link), which is then left as it was and
// is_source set; nullptr when the output cannot be had. A new output costs
// no call beyond its open: the check uses what the opens learnt.
dos_stream* open_output(const dos_stream* input, bool& is_source) {
  dos_stream* output = tracked_fopen_unless_open(output_name, TF_TEXT, input->handle);
  // One that failed to open may still be the source, which keeps its message.
  is_source = output == nullptr && (errno == EEXIST || dos_names_open_file(output_name, input->handle));
  return output;
}

// Skips source, whose output would be the source itself; false.
bool refuse_to_overwrite(const char* source, dos_stream* input) {
  dos_printf(dos_standard_output(), "will not overwrite %s\n", source);
  tracked_fclose(input);
  return false;
}

// Runs one source file; false when it was skipped.
bool process_file(const char* source) {
  const std::size_t length = std::strlen(source);
  // A name that does not fit output_name is no name the system accepts.
  dos_stream* input = length == 0 || length >= name_size ? nullptr : tracked_fopen(source, "r", TF_TEXT);
  if (input == nullptr) {
    dos_printf(dos_standard_output(), "cannot open %s\n", source);
    return false;
  }
  if (!name_output(source)) return refuse_to_overwrite(source, input);
  hold_interrupts();
  bool is_source = false;
  output_stream = open_output(input, is_source);
  if (output_stream == nullptr) {
    release_interrupts();
    if (is_source) return refuse_to_overwrite(source, input);
    dos_printf(dos_standard_output(), "cannot creat %s\n", output_name);
    fatal_exit(10);
  }
  output_created = true;
  set_interrupt_cleanup_path(output_cleanup_slot, output_name);
  release_interrupts();
  dos_stream_write_behind(output_stream);
  if (!store_created) open_store();
  next_record = 1;
  begin_dependency_rule();

  scan_stream(input, source);
  finish_store_records();  // the store file holds this source's records before its output is finished

  tracked_fclose(input);
  const int output_closed = tracked_fclose(output_stream);
  output_stream = nullptr;
  if (output_closed < 0) report_write_failure();
  output_created = false;
  set_interrupt_cleanup_path(output_cleanup_slot, nullptr);
  finish_macro_index();
  write_dependency_rule(output_name, source);
  return true;
}

}  // namespace

int zpp_main(int argument_count, char** arguments) {
  report_version(argument_count, arguments);
  install_interrupt_cleanup();
  dos_on_failed_write_behind(report_write_failure);
  read_diagnostics_words();
  make_temp_name(temp_name);
  include_paths[0] = ".";
  include_count = 1;

  int file_count = 0;
  for (int i = 1; i < argument_count; ++i) {
    if (!is_include_option(arguments[i])) {
      ++file_count;
      continue;
    }
    if (include_count > include_path_limit) {
      dos_printf(dos_standard_error(), "Too many include paths, limit is %d\n", include_path_limit);
      fatal_exit(6);
    }
    include_paths[include_count++] = arguments[i] + 2;
  }

  if (file_count > 0) start_dependency_file();
  bool skipped = false;
  for (int i = 1; i < argument_count; ++i) {
    if (is_include_option(arguments[i])) continue;
    if (file_count > 1) dos_put_line(dos_standard_output(), arguments[i]);
    if (!process_file(arguments[i])) skipped = true;
  }
  if (store_created) close_store();
  dos_release_kept_file();
  return skipped ? 1 : 0;
}
