// The watched parts of the scanner, which run only while ZPP_DIAGNOSTICS is
// set: line markers, the warnings of the scan itself, and what the scan
// tells its watcher (scan_watcher.h). The scanner (scanner.cc) calls them
// from the watched form of its scan alone.
#pragma once

#include "preprocessor/directives.h"
#include "preprocessor/scan_state.h"

// The scan of the scanner's file begins watched: lines are counted, line
// markers begin, the watcher hears of the file.
void begin_watching(scanner& s);
// At the end of the file: warns of what is still open there, which
// swallowed the rest, and tells the watcher where that and the file end.
void end_watching(const scanner& s);

// A directive begins at its '$' at dollar: its line is the one messages name.
void begin_watched_directive(scanner& s, const unsigned char* dollar);
// The directive just run (of kind) has ended at the stream's next byte.
void end_watched_directive(scanner& s, directive_kind kind);
// The directive under way met the end of the stream.
void end_directive_at_stream_end(scanner& s);

// A literal or comment has opened at the byte at p (its quote, or the '*'
// of "/*"); the scan is in it now.
void note_opening(scanner& s, const unsigned char* p);
// The literal or comment under way closed before p.
void note_closing(scanner& s, const unsigned char* p);
// Tells the watcher that the scan used the buffer up at a line start in
// code (line_start_read), before the buffer is filled again.
void tell_line_start_read(const scanner& s);

// The scan has reached marker_stop, just after an LF: a line marker may go
// before the next line.
void reach_marker_stop(scanner& s);
// After a refill: a marker check or a define's tail that waited for the
// next buffer goes on.
void look_on_after_refill(scanner& s);
