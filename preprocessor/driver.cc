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
// may take up again (finish_macro_index). Which sources are refused, and
// the store file, are run_files.h's, which the language server's analysis
// shares.
//
// The output and the store file are marked as this run's own (run_end.h)
// from their creation, so that a fatal end removes them. The same two files
// are named to the interrupt handler while they exist, so a signal that
// ends the run (platform/interrupt.h) removes them as well; each is created
// and named with those signals held, so none can end the run in between
// and leave the new file behind.
#include "preprocessor/driver.h"


#include "platform/handles.h"
#include "platform/interrupt.h"
#include "preprocessor/dependency_file.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_files.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scanner.h"
#include "preprocessor/source_place.h"
#include "support/program_exit.h"
#include "support/temp_name.h"
#include "support/tracked_files.h"
#include "support/wildcard.h"

namespace {

constexpr int output_cleanup_slot = 0;  // interrupt cleanup slot of the partial output

bool is_include_option(const char* argument) { return pattern_match(argument, "-I*") == 1; }

// Runs one source file; false when it was skipped.
bool process_file(const char* source) {
  dos_stream* input = admit_source(source);
  if (input == nullptr) return false;
  hold_interrupts();
  output_stream = open_output(TF_TEXT);
  if (output_stream == nullptr) {
    release_interrupts();
    report_cannot_create_output();
  }
  output_created = true;
  set_interrupt_cleanup_path(output_cleanup_slot, output_name);
  release_interrupts();
  dos_stream_write_behind(output_stream);
  if (!store_created) create_store();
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
    add_include_path(arguments[i] + 2);
  }

  if (file_count > 0) start_dependency_file();
  bool skipped = false;
  for (int i = 1; i < argument_count; ++i) {
    if (is_include_option(arguments[i])) continue;
    if (file_count > 1) dos_put_line(dos_standard_output(), arguments[i]);
    if (!process_file(arguments[i])) skipped = true;
  }
  if (store_created) remove_store();
  dos_release_kept_file();
  return skipped ? 1 : 0;
}
