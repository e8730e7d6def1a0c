// Ending a run: close every tracked file, return to the start-up drive and
// directory, point standard error at the error log, exit; and the version line.
#pragma once

// Does not return.
[[noreturn]] void cleanup_exit(int status);
// Returns unless the command line is exactly "-version"; then prints the
// version line and ends the run with status 0.
void report_version(int argument_count, char** arguments);
