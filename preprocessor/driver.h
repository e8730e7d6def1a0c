// The zpp program's entry: reads the command line and runs every named
// source through the scanner into its own output file.
#pragma once

// Runs the whole command line; returns the exit status of a run that reaches
// its end (fatal ends do not return: they leave through fatal_exit, run_end.h).
int zpp_main(int argument_count, char** arguments);

