// Ending a run. cleanup_exit closes every tracked file, goes back to the
// start-up drive and directory when they were recorded, closes standard
// error and looks for an existing errlog along "$DBPATH:" (the DBPATH
// directory, then the current one). A log that opens is put on handle 2
// explicitly and positioned at its end, so whatever the run still writes to
// standard error is appended to it; without a log standard error stays
// closed. The platform's exit then flushes and closes the remaining streams.
#include "support/program_exit.h"

#include <cstring>

#include "platform/handles.h"
#include "platform/stream.h"
#include "platform/system.h"
#include "support/path_list.h"
#include "support/spool.h"
#include "support/tracked_files.h"

namespace {

constexpr int standard_error_handle = 2;

// Makes the error log standard error; false when none was found.
bool attach_error_log() {
  const int log = open_on_path("$DBPATH:", "errlog", open_read_write, TF_TEXT);
  if (log < 0) return false;
  if (log != standard_error_handle) {
    const int moved = dos_duplicate_onto(log, standard_error_handle);
    tracked_close(log);
    if (moved != standard_error_handle) return false;
  }
  dos_seek(standard_error_handle, 0, seek_from_end);
  return true;
}

}  // namespace

void cleanup_exit(int status) {
  close_all_tracked();
  if (startup_slot.recorded) restore_drive_dir(startup_slot);
  dos_close(standard_error_handle);
  attach_error_log();
  dos_exit(status);
}

void report_version(int argument_count, char** arguments) {
  if (argument_count != 2 || std::strcmp(arguments[1], "-version") != 0) return;
  dos_printf(dos_standard_output(), "%s %s %s %s %s\n", "3.2-860623", "RARIROR", "", "", "MULTI-USR 01");
  cleanup_exit(0);
}
