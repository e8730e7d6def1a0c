// Process, environment, drives, directories and the command interpreter.
//
// Drives are numbered from 0 for a:. Selecting a drive that does not exist
// leaves the current drive as it was, as DOS does. The current directory is
// reported as DOS reports it: without the drive and without a leading
// separator ("home/user" for /home/user, "" for the root). The host files
// (posix_system.cc, windows_system.cc) say which drives there are.
#pragma once

#include <cstddef>

// The value of an environment variable, or nullptr when it is not set.
const char* dos_getenv(const char* name);
// The process identifier.
long dos_getpid();

// The current drive number (0 for a:).
int dos_current_drive();
// Makes a drive current; a drive that does not exist changes nothing.
void dos_select_drive(int drive);
// Writes the current directory of the current drive into buffer, without a
// leading separator; 0, or -1 when it does not fit or cannot be read.
int dos_current_directory(char* buffer, std::size_t size);
// Changes the current directory (path rules as for dos_open); 0 or -1.
int dos_change_directory(const char* path);

// Writes argument into out as one word of a command line for the host's
// interpreter, quoted so that no byte of it can change the command that
// runs (on POSIX in single quotes, a quote inside as '\''; on Windows in
// double quotes). Returns the length written, or 0 when it does not fit
// out_size with its terminator or when a byte of it has no safe quoting
// (on Windows '"', '%', '!' and control bytes).
int dos_quote_argument(const char* argument, char* out, std::size_t out_size);
// Runs a command line through the command interpreter: the program named by
// COMSPEC when it is set, else the host's own: /bin/sh with "-c" and the
// line on POSIX; on Windows "/c" and the line, or for cmd.exe "/s /c" and
// the line in quotes, which cmd.exe takes off. Streams are flushed first.
// Returns the interpreter's exit status, or -1 when it could not be started.
int dos_run_interpreter(const char* line);

// Flushes and closes every stream still open, then ends the process.
[[noreturn]] void dos_exit(int status);
