// The zpp program's entry: reads the command line and runs every named
// source through the scanner into its own output file. The driver also owns
// the fatal end of a run, which the scanner and the macro store call.
#pragma once

// Runs the whole command line; returns the exit status of a run that reaches
// its end (fatal ends do not return: they leave through fatal_exit).
int zpp_main(int argument_count, char** arguments);

// Removes the current output file and the store file (only those this run
// created) and ends the run through cleanup_exit(status).
[[noreturn]] void fatal_exit(int status);
// Prints "cannot read" with the name of a stream whose read failed, then fatal_exit(10).
[[noreturn]] void report_read_failure(const char* stream_name);
// Prints "cannot write" with output_name, then fatal_exit(10).
[[noreturn]] void report_write_failure();
