// The files of a run that the driver and the language server's analysis
// both make: the source admitted as input with its output's name, and the
// store file. Whatever refuses a source, and with which message, is decided
// here once, so a scan in the server refuses what zpp refuses.
#pragma once

#include "platform/stream.h"

// Opens source as the run's input (text mode) and puts its output's name in
// output_name: the source's name with its last byte replaced by 'p'. Returns
// the input stream, the caller's to close; or nullptr when the source is
// refused, after its message went out through unplaced_printf on standard
// output: "cannot open SOURCE" for a name that is empty, does not fit
// output_name or cannot be opened; "will not overwrite SOURCE" when the
// output would be the source itself, by its name (a source ending in 'p')
// or as another name or link of the very file open as the input. The last
// is told by the file's identity (device and inode), without opening the
// output, so a refused source's output is never touched.
dos_stream* admit_source(const char* source);

// Opens output_name for writing, emptied (flags as tracked_fopen takes them:
// TF_TEXT for zpp's output), as output_stream will hold it; nullptr when it
// cannot be had. Call it only for a source admit_source admitted.
dos_stream* open_output(int flags);
// Gives "cannot creat OUTPUT" on standard output and fatal_exit(10).
[[noreturn]] void report_cannot_create_output();

// Puts the -I directory directory after those of include_paths; with all
// of them taken, "Too many include paths, limit is 16" on standard error
// and fatal_exit(6).
void add_include_path(const char* directory);

// Creates the store file at temp_name, under a new name from make_temp_name
// while the name is taken (a hundred tries), and opens it read/write as
// store_handle for start_store_file. Any other failure, or a hundred taken
// names, gives "cannot creat temp file" on standard output and
// fatal_exit(10). The file is store_created and named to the interrupt
// cleanup from its creation on.
void create_store();
// Closes store_handle and removes the store file.
void remove_store();
