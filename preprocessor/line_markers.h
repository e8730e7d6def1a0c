// C line markers for ZPP_DIAGNOSTICS=lines: "#line N "FILE"" lines in the
// output wherever a compiler reading it would otherwise lose track of the
// file and line its text came from. This keeps what the compiler's view of
// the output is; the scanner tells it where the next output line comes
// from.
#pragma once

#include <cstdint>

// A new output: the compiler's view follows no file yet.
void begin_marked_output();
// A file's scan begins; returns the number that stands for it in the view.
// When the output is in mid-line the view is lost: the file's first bytes
// join a line that the view puts elsewhere.
std::uint32_t begin_marked_file();
// The file numbered file consumed count LFs that did not reach the output.
void note_lines_dropped(std::uint32_t file, long count);
// True unless the compiler's view already puts the next output line at
// the line of the file numbered file that the next byte comes from.
bool marker_needed(std::uint32_t file);
// Writes "#line line "file_name"" as an output line; the view then follows
// the file numbered file.
void write_line_marker(std::uint32_t file, long line, const char* file_name);
// True when nothing was written to output_stream yet or its last byte is an LF.
bool output_at_line_start();
// Forgets the view and the file numbers given, as a process starts
// (reset_run_state).
void forget_line_markers();
