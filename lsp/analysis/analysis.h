// What one scan of a document tells the language server: the document is
// run as zpp would run it as a source (the same scanner, store and include
// search, watched), and the analysis keeps every file the scan read, every
// definition and include, every name that was replaced, every comment and
// literal, the messages zpp would give and the output it would write.
//
// Places are byte offsets into a file's text as the editor or the disk holds
// it, before CR LF is read as LF; the server turns them into protocol
// positions. A file included twice by one name is one entry of files, and
// each scan of it adds its own records, in the order of the scan; opened by
// another name ("main.c" and "./main.c"), it is another entry, as zpp's
// messages name it so.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preprocessor/message_kind.h"

// A stretch of one file's text: [begin, end) in its bytes. Records also
// carry output_at, the number of output bytes written before the record's
// place was scanned, which orders records of different files as the scan met
// them.
struct macro_store_copy;

struct file_span {
  int file = -1;            // index into document_analysis::files; -1 for none
  std::uint32_t begin = 0;  // first byte
  std::uint32_t end = 0;    // one past the last byte
};

struct scanned_file {
  std::string name;  // as zpp opened it: the document's name, or the include path ("./defs.h", "inc/defs.h")
  std::string path;  // the host path that was read (absolute, normal spelling; "" for a file that is no regular one)
  std::string text;  // the bytes that were read: the editor's text when it holds the file, else the disk's
};

struct definition_record {
  std::string name;      // the macro name, as read
  std::string value;     // the value, as read
  file_span directive;   // the directive line, from its '$' to before its LF
  file_span name_span;   // the name's bytes
  file_span value_span;  // the value's bytes
  int winner = -1;       // index into definitions of the definition in force for this name (itself when it wins)
  std::uint32_t output_at = 0;
};

// How many records of each kind an analysis held at one moment of its scan.
struct record_counts {
  std::uint32_t definitions = 0, includes = 0, replacements = 0, regions = 0, messages = 0;
};

struct include_record {
  file_span directive;       // the directive line, from its '$' to before its LF
  file_span name_span;       // the file name between the quotes
  std::string written_name;  // the name as written
  int opened_file = -1;      // index into files of the file zpp opened, -1 when none was
  int includer = -1;         // index into includes of the include that read the file holding this one, -1 in the document
  std::uint32_t output_at = 0;
  // The records that the scan of the included file made, its own includes
  // among them: from scan_begin up to scan_end (the counts at the end of the
  // analysis when a fatal end cut the scan).
  record_counts scan_begin;
  record_counts scan_end;
};

// A name that zpp replaced, and the definition whose value took its place.
struct replacement_record {
  file_span name_span;
  int definition = -1;  // index into definitions
  std::uint32_t output_at = 0;  // where the value stands in output (an analysis that ended early has none)
};

enum class region_kind { comment, double_quoted, single_quoted, directive };

// A stretch zpp scans as a comment, a literal or a directive line. A region
// still open at the end of its file ends there. A literal's span runs from
// its opening quote through its closing one, a comment's from "/*" through
// "*/"; a directive's holds every byte the directive consumed, from its '$'
// through the delimiter of its last word (an LF included, as it leaves
// nothing of the line in the output; an include's ends with its quote).
struct region_record {
  region_kind kind = region_kind::comment;
  file_span span;
  std::uint32_t output_at = 0;
};

// A message zpp would give. Its subject is the stretch of place's file that
// it is about: the name of a definition, the quote or "/*" that opened a
// literal or comment, the $ and keyword of a directive, the file name of an
// $include; the line zpp names when nothing narrower is known. A
// definition that is ignored names the definition in force as its cause.
struct message_record {
  std::string text;         // zpp's own text, without "FILE:LINE: " and the LF ("invalid include")
  message_kind kind = message_kind::read_failed;
  bool warning = false;     // a ZPP_DIAGNOSTICS warning, else an error zpp would give
  file_span place;          // the line zpp names (a directive's, or the line a read had reached)
  file_span subject;        // the bytes the message is about, in place's file (file -1 with no place)
  file_span cause;          // the second place that explains it (the definition in force), file -1 for none
  int include = -1;         // index into includes of the innermost include that read place's file, -1 in the document
  int line = 0;             // the line zpp names in place's file, from 1; 0 for a message that names no place
};

// A point of the document where the scan stood at a line start in code,
// with the same definitions and warnings given as any scan that reaches it
// in that state: the analysis of a changed text goes on from the last one
// before the change, and stops at the first one after it where the scan is
// back in the state it had there, taking the rest from the analysis before.
// One every few KiB of the document.
struct scan_checkpoint {
  std::uint32_t at = 0;          // the byte of the document's text that begins the line
  std::uint32_t at_as_read = 0;  // its offset as read (CR LF as LF)
  std::uint32_t lines_before = 0;  // the LFs before it
  record_counts counts;          // the records made before it
  std::uint32_t files = 0;       // the files opened before it
  std::uint32_t output_as_scanned = 0;  // the output written before it, LF line ends
  std::uint32_t output = 0;             // the same in the output with CR LF
};

struct document_analysis {
  std::vector<scanned_file> files;  // files[0] is the document
  std::vector<definition_record> definitions;   // in the order of the scan
  std::vector<include_record> includes;         // in the order of the scan
  std::vector<replacement_record> replacements; // in the order of the scan
  std::vector<region_record> regions;           // in the order of the scan
  std::vector<message_record> messages;         // in the order zpp gives them
  std::string output;  // the bytes zpp would write to the output file (CR LF line ends)
  bool ended_early = false;  // a fatal end stopped the scan (its message is the last of messages)
  bool stopped = false;      // the request's stop flag ended the scan: the analysis is incomplete, and ended early
  bool refused = false;      // zpp would not run the document as a source (its message is the last of messages)
  // The scan ended at its last checkpoint, past the request's needed_to:
  // the records, messages and output after it are still to come (an
  // analysis of the same text from this one makes them).
  bool partial = false;
  // The document's text holds no CR and no Ctrl-Z, so that the text of a
  // change needs no look for them outside the bytes that changed.
  bool document_plain = false;
  std::vector<scan_checkpoint> checkpoints;  // in the order of the document
  // The bytes of the document this analysis scanned, [scanned_from,
  // scanned_to); what lies outside was taken from the analysis before.
  std::uint32_t scanned_from = 0;
  std::uint32_t scanned_to = 0;
  // The macro store after the first store_definitions definitions, which
  // the analysis of a changed text that starts past them puts back rather
  // than making each again; null for none.
  std::shared_ptr<const macro_store_copy> store;
  std::uint32_t store_definitions = 0;
};

// The first and last bytes two texts have in common, or at least.
struct text_ends {
  std::size_t before = 0;
  std::size_t after = 0;
};

struct analysis_request {
  std::string directory;                  // the run's current directory (absolute): zpp's "."
  std::vector<std::string> include_dirs;  // the -I directories, in order, as written
  std::string document_name;              // the document as named on zpp's command line, relative to directory
  std::string document_text;              // the editor's text of the document
  // The editor's text of a file it holds, by absolute host path in its
  // normal spelling (normal_host_path: "dir/./a.h" is asked as "dir/a.h",
  // on Windows "c:\dir\a.h" as "C:/dir/a.h"); nullopt to read the file
  // from disk. Asked for the paths the include search tries; a text given
  // for a path serves the whole analysis.
  std::function<std::optional<std::string>(const std::string& path)> editor_text;
  // Set (from any thread) while the analysis runs, it ends the analysis soon
  // after, stopped: a newer text of the document supersedes it. nullptr for
  // none.
  const std::atomic<bool>* stop = nullptr;
  // The byte of the document an answer needs the scan to pass: the analysis
  // may end at the first checkpoint after it, partial. UINT32_MAX for all.
  std::uint32_t needed_to = UINT32_MAX;
  // For the analysis of a change: bytes at the start and the end of
  // document_text known to be as they were in the text the analysis before
  // was made of (an editor's changes tell); the texts are compared when
  // nullopt. Fewer than there are is no harm, more would be.
  std::optional<text_ends> same_as_before;
};

// Runs the document through the scan. Never ends the process: a fatal end
// of the scan ends this analysis with its message. One analysis runs at a
// time in a process (the scan's run state is the process's); each starts
// from the same state, whatever the analyses before it did.
document_analysis analyse_document(const analysis_request& request);

// Returns what analyse_document(request) returns, for a request that
// differs from the one that gave before only in the document's text: the
// scan starts at the last checkpoint of before ahead of the first changed
// byte, and the rest of before is taken from the first checkpoint after
// the change where the scan is back in the state it had there, its places
// moved. Where no checkpoint serves, the whole document is scanned.
document_analysis analyse_document_change(const analysis_request& request, const document_analysis& before);

// As analyse_document_change, but the records, output and files of before
// become the result's instead of being copied, so that the time of a small
// change does not grow with the document: before is left empty, unless the
// result is partial or stopped, or a fatal end cut the scan of the change
// (its text was then scanned whole); before is then as it was.
document_analysis analyse_document_change_taking(const analysis_request& request, document_analysis& before);
