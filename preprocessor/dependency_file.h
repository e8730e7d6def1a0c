// The dependency file for build tools: when ZPP_DEPFILE names a file, every
// finished output adds one make rule naming the output, its source and every
// file the source included.
#pragma once

// Empties the file ZPP_DEPFILE names, if it is set; "cannot creat %s" and
// fatal_exit(10) when it cannot be written.
void start_dependency_file();
// Forgets the included files of the previous source.
void begin_dependency_rule();
// Remembers a file that the current source included, once, under the path it
// was opened by.
void note_included_file(const char* path);
// Appends "output: source included..." to the file, if it is set; "cannot
// write %s" and fatal_exit(10) when that fails.
void write_dependency_rule(const char* output, const char* source);
