// Running a program and collecting what it writes, for tools that ask
// another program about the tree (the language server asks git which files
// a work tree holds).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Runs arguments[0], searched along PATH, with the rest as its arguments;
// its standard input is empty and its standard error discarded, and what
// it writes on standard output is appended to output. Returns its exit
// status once it ended, or -1 when it could not be started (or ended by a
// signal).
int dos_run_for_output(const std::vector<std::string>& arguments, std::string& output);

// A program started with a pipe on each of its standard input and output,
// for a conversation in which the caller writes a request and reads the
// answer as it comes (the language server's index workers). Its standard
// error is discarded. The fields are the host's handles, -1 once closed.
struct running_program {
  long long process = -1;  // the process id on POSIX, the process handle on Windows
  long long input = -1;    // the write end of its standard input
  long long output = -1;   // the read end of its standard output
};

// Starts arguments[0] (a path, or a name searched along PATH) with the
// rest as its arguments; false when it could not be started, with program
// left closed. Only the two pipe ends the child uses are inherited.
bool dos_start_program(const std::vector<std::string>& arguments, running_program& program);

// Writes all of data to the program's standard input; false when it
// cannot (the program ended, or closed it). Never raises SIGPIPE.
bool dos_write_program_input(running_program& program, const char* data, std::size_t size);

// Closes the program's standard input, which it reads as its end.
void dos_close_program_input(running_program& program);

// Reads what one read of the program's standard output gives; returns the
// count, 0 at its end, -1 when it cannot be read. Interrupted reads are
// retried.
long dos_read_program_output(running_program& program, char* buffer, std::size_t size);

// Ends the program at once (SIGKILL on POSIX, TerminateProcess on
// Windows), for a caller that will not read what it says; its pipes stay
// open and it is still to be waited for. Only for a program not yet
// waited for.
void dos_end_program(const running_program& program);

// Closes both pipes that are still open and waits for the program to end;
// returns its exit status, or -1 when it was ended by a signal or cannot
// be waited for.
int dos_wait_program(running_program& program);

// Ends this process at once (status 1) when the process process_id ends,
// watched by a thread of its own: for a program another starts, that must
// not outlive it even where something holds its pipes open. The process
// is to be this one's parent on POSIX. Returns false when it cannot be
// watched (it has ended already, say).
bool dos_end_with_process(long process_id);

// Returns the absolute path of the program running now, "" when the host
// cannot tell.
std::string dos_own_program_path();
