// Running a program and collecting what it writes, for tools that ask
// another program about the tree (the language server asks git which files
// a work tree holds).
#pragma once

#include <string>
#include <vector>

// Runs arguments[0], searched along PATH, with the rest as its arguments;
// its standard input is empty and its standard error discarded, and what
// it writes on standard output is appended to output. Returns its exit
// status once it ended, or -1 when it could not be started (or ended by a
// signal).
int dos_run_for_output(const std::vector<std::string>& arguments, std::string& output);
