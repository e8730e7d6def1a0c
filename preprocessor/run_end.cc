// The fatal ends of a run. fatal_exit is the one way a run is abandoned. It
// removes only what this run made: the output file once it was opened for
// writing and until it was closed complete, and the store file once it was
// created exclusively, so neither an existing file that could not be opened
// nor anything planted at the store file's name is touched. Then the run
// end handler takes over: for the zpp program, cleanup_exit, which closes
// every file and ends the process; a host that runs scans of its own (the
// language server's analysis) sets one that leaves the scan instead, and
// closes what the scan opened itself.
#include "preprocessor/run_end.h"

#include "platform/stream.h"
#include "preprocessor/run_state.h"
#include "preprocessor/source_place.h"
#include "support/program_exit.h"
#include "support/tracked_files.h"

namespace {

run_end_handler end_handler = nullptr;

}  // namespace

run_end_handler set_run_end_handler(run_end_handler handler) {
  const run_end_handler before = end_handler;
  end_handler = handler;
  return before;
}

void fatal_exit(int status) {
  if (output_created) tracked_remove(output_name);
  if (store_created) tracked_remove(temp_name);
  output_created = store_created = false;
  if (end_handler != nullptr) end_handler(status);
  cleanup_exit(status);  // also after a handler that came back
}

void report_read_failure(const char* stream_name) {
  located_printf(message_kind::read_failed, dos_standard_output(), "cannot read %s\n", stream_name);
  fatal_exit(10);
}

void report_write_failure() {
  unplaced_printf(message_kind::output_write_failed, dos_standard_output(), "cannot write %s\n", output_name);
  fatal_exit(10);
}
