// The state of the analysis under way, shared by its files: analysis.cc
// runs the scan, analysis_files.cc serves the files it reads and maps their
// offsets, analysis_watch.cc turns what the watched scan tells into the
// records of document_analysis. One analysis runs at a time (the scan's run
// state is the process's), so the state is one object, current while
// analyse_document runs.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/analysis/analysis.h"
#include "platform/memory_files.h"
#include "platform/path_spelling.h"
#include "platform/stream.h"
#include "preprocessor/scanner.h"

// A text the scan may read, by the absolute host path it was opened as.
struct held_text {
  std::string path;  // absolute, in its normal spelling (normal_host_path)
  std::string text;  // the editor's bytes or the disk's; empty for the document, whose bytes are the request's
  std::string_view bytes;  // what the scan reads: text, or the request's text of the document
  // Indexes into document_analysis::files of the names the scan opened it
  // by: one file, included twice by one name, is one entry; by another name
  // ("main.c", "./main.c") it is another, for zpp names it so.
  std::map<std::string, int> files_by_name;
};

// How a file's text as read (CR LF as LF, nothing from a Ctrl-Z on) lies in
// its bytes: the offsets, as read, of each LF whose CR was dropped.
struct text_map {
  std::vector<std::uint64_t> shortened_line_ends;
  std::uint64_t size_as_read = 0;
  std::uint64_t end = 0;  // the bytes of the text that are read: all, or those before a Ctrl-Z
  bool plain = false;     // the text holds no CR and no Ctrl-Z: every byte is read as it is
  // The start of the line a message last named, so that the next one, most
  // often further down, is found from there (line_span).
  long last_line = 1;
  std::uint64_t last_line_start = 0;
};

// One file whose scan is under way, innermost last. Offsets "as read" are
// those the scan gives, before they become bytes of the file's text.
struct scan_frame {
  int file = -1;
  int include = -1;                 // index into includes of the include that read it, -1 for the document
  std::uint64_t directive_at = 0;   // as read: the '$' of the directive under way
  int directive_region = -1;        // index into regions of the directive under way, -1 for none
  int directive_definition = -1;    // index into definitions of what the directive defined, -1 for none
  int directive_include = -1;       // index into includes of what the directive included, -1 for none
  std::uint64_t region_at = 0;      // as read: where the literal or comment under way opened
  int open_region = -1;             // index into regions of the literal or comment under way, -1 for none
  int redefinition_message = -1;    // index into messages of a warning waiting for the name it is about, -1 for none
};

// The analysis of a changed text (analyse_document_change): it starts at
// before's checkpoint from, and meets before at one of its checkpoints
// after edit_end, where the texts are the same but moved by shift.
struct change_scan {
  const document_analysis* before = nullptr;
  std::size_t from = 0;           // into before->checkpoints
  bool from_top = false;          // the scan starts at the top, before any checkpoint (from is then none)
  // The checkpoints of before ahead of the scan, which the analysis keeps.
  std::size_t head_checkpoints() const { return from_top ? 0 : from + 1; }
  std::uint32_t edit_begin = 0;   // the first byte of the new text that changed
  std::uint32_t edit_end = 0;     // the first byte of the new text after the changed ones
  std::int64_t shift = 0;         // the new text's size less the old one's
};

// Thrown at a checkpoint of the analysis before (its index) where the scan
// of a changed text is back in the state it had there.
struct scan_met {
  std::size_t checkpoint = 0;
  std::uint32_t at_as_read = 0;    // where the new text has it, as read
  std::uint32_t lines_before = 0;  // and the LFs before it there
};
// Thrown at a checkpoint past the request's needed_to: the analysis is
// partial.
struct scan_paused {};
// Thrown where the analysis of a changed text cannot go on from a
// checkpoint; the whole document is scanned instead.
struct change_impossible {};

struct analysis_state {
  const analysis_request* request = nullptr;
  // What the scan makes: every file it has opened or that was open at its
  // start, and the records, checkpoints and output it made itself (for a
  // change, those after start's; they are joined to the analysis before
  // once the scan ends).
  document_analysis* result = nullptr;
  std::string document_path;                 // the document's absolute host path
  std::deque<held_text> texts;               // stays put: handles read them in place
  std::map<std::string, held_text*> texts_by_path;
  std::vector<text_map> maps;                // by file index
  // The text of each file of result by file index, while the analysis
  // runs; when it ends the texts become the files' own.
  std::vector<std::string_view> file_texts;
  std::unordered_map<std::string, int> winner_by_name;  // the first definition of each name
  std::vector<scan_frame> frames;
  std::shared_ptr<written_file> output;      // the output, written to memory; nullptr before it is opened
  std::string_view document_text;            // the document's text the scan reads, empty before it is opened
  const change_scan* change = nullptr;       // for the analysis of a changed text, else nullptr
  // For a changed text: the messages of the analysis before, from the
  // start on, that are warnings about other files than the document; and
  // those of the new scan.
  std::vector<std::uint32_t> old_header_warnings;
  std::vector<std::uint32_t> new_header_warnings;
  scan_checkpoint start;                     // where this scan started: the document's start, or change's checkpoint
  std::optional<scan_met> met;               // where a change's scan met the analysis before, if it did
  // The store copy that serves the analysis of a change, and the
  // definitions it holds (document_analysis::store).
  std::shared_ptr<const macro_store_copy> store;
  std::uint32_t store_definitions = 0;
  std::size_t output_as_scanned = 0;         // the bytes of output the scan wrote, LF line ends
  // The output's bytes and LFs counted for the last checkpoint, and the
  // document's LFs before it.
  std::size_t output_counted = 0;
  std::uint32_t output_line_feeds = 0;
  std::uint32_t lines_counted_to = 0;
  std::uint32_t lines_counted = 0;
  std::size_t checkpoints_at_last_read = SIZE_MAX;  // how many checkpoints there were at the last read of the document
};

// Thrown from the scan's watcher when the request's stop flag is set.
struct analysis_stopped {};

// The analysis under way, nullptr between analyses.
extern analysis_state* current_analysis;

// --- analysis_files.cc

// The text at the host path of a program path the scan named, or nullptr
// when the scan read none there.
held_text* held_text_of(const char* program_path);
// The source of memory files while an analysis runs.
bool serve_analysis_file(const char* host_path, std::string_view& text);
// The map of a file's text.
text_map map_text(std::string_view text);
// The map of a text that holds no CR and no Ctrl-Z.
text_map plain_text_map(std::string_view text);
// The byte offset in text of the byte at offset as_read of its text as read.
std::uint32_t original_offset(const text_map& map, std::uint64_t as_read);
// The span of the bytes [begin, end) as read, in bytes of the text.
file_span original_span(int file, std::uint64_t begin, std::uint64_t end);
// The span of line (from 1) of a file's text, without its line end.
file_span line_span(int file, long line);

// Bounds the reads of the document's text so that its buffers end after an
// LF every few KiB, where the scan may leave a checkpoint; and, for a
// changed text, at before's checkpoints after the change.
std::size_t bound_analysis_read(std::string_view text, std::size_t position, std::size_t wanted);

// --- analysis_change.cc

// Notes the warnings about other files than the document that the analysis
// before gave from its message first on, which a meeting compares.
void note_old_header_warnings(analysis_state& state, std::uint32_t first);
// Puts the run state as the scan of the changed text needs it at the
// checkpoint it starts from: the definitions before it in the store, the
// warnings given, the files read (by the same names and with the same
// texts, so that a file opened again is the same file), the document's
// stream at the checkpoint's line. The records before it stay the analysis
// before's until the scan ends. Returns where the scan starts.
scan_start resume_at(analysis_state& state, dos_stream* input);
// The analysis of a changed text from the records the scan made (made) and
// those of the analysis before: those ahead of the checkpoint the scan
// started at, and, when it met before, those from the checkpoint it met
// on, moved to where the changed text has them. Taken, before's records
// are moved into the result (taken is before); else they are copied.
document_analysis join_change(const analysis_state& state, document_analysis& made, document_analysis* taken);

// --- analysis_watch.cc

// Sets the watcher and the message taker of the scan to those that fill
// current_analysis->result; stop_watching puts none back.
void start_watching();
void stop_watching();
// A message that no scan place names (before the scan, or after it).
void add_unplaced_message(message_kind kind, std::string text);
// Turns the offsets in output that the scan gave (LF line ends) into those
// of the output with CR LF, once the output is complete, for the records
// the scan made; line_ends are the offsets of the LFs of the output it
// wrote, after base bytes of the output with CR LF (those before the
// checkpoint a change's scan started at).
void settle_output_offsets(const std::vector<std::uint32_t>& line_ends, std::uint32_t base);
