// The fatal ends of a run, which the scanner, the directives, the macro
// store, the line markers and the dependency file call, and what they
// remove: the output file and the store file while this run made them.
#pragma once

#include "preprocessor/run_state.h"  // output_created, store_created

// What a fatal end does once the run's files are removed; it must not
// return. The default, nullptr, ends the process through cleanup_exit.
using run_end_handler = void (*)(int status);
// Makes handler the end of every later fatal end (nullptr for the default);
// returns the handler it replaces.
run_end_handler set_run_end_handler(run_end_handler handler);

// Removes the current output file and the store file (only those this run
// created), then ends the run through the run end handler with status.
[[noreturn]] void fatal_exit(int status);
// Prints "cannot read" with the name of a stream whose read failed, then fatal_exit(10).
[[noreturn]] void report_read_failure(const char* stream_name);
// Prints "cannot write" with output_name, then fatal_exit(10).
[[noreturn]] void report_write_failure();
