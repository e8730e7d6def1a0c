// The workspace index: for every source of the workspace folders, what one
// scan of it found (the files it read, its definitions and the places zpp
// replaced a name), not the text. Files and names are kept once each, as
// numbers into two tables. What a scan found in a header is kept once for
// every source whose read of it found the same (the same text read with
// the same definitions in force and the same run give the same records),
// so a header read by many sources costs each of them a number.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/analysis/analysis.h"
#include "lsp/documents/workspace.h"

// A stretch of bytes of one file: [begin, end), file into workspace_index::paths.
struct index_span {
  std::uint32_t file = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool operator==(const index_span&) const = default;
};

struct indexed_definition {
  std::uint32_t name = 0;   // into workspace_index::names
  std::uint32_t value = 0;  // into workspace_index::names
  index_span name_span;
  bool wins = false;        // in force from here on; else ignored, as the name was defined already
  bool operator==(const indexed_definition&) const = default;
};

struct indexed_replacement {
  std::uint32_t name = 0;  // the name zpp replaced, into workspace_index::names
  index_span span;
  bool operator==(const indexed_replacement&) const = default;
};

// What a source's scan found in one file other than itself: the
// definitions and replaced places there, in the order of the scan. Kept
// once in workspace_index::header_records for every source whose scan
// found the same there.
struct header_record_list {
  std::uint64_t key = 0;      // the hash of the records (records_key)
  std::uint32_t readers = 0;  // sources that hold it; 0 for a free slot
  std::vector<indexed_definition> definitions;
  std::vector<indexed_replacement> replacements;
};

struct indexed_source {
  std::string folder;                        // the workspace folder it lies in
  std::vector<std::uint32_t> files_read;     // into paths; the source itself first
  // The records of the source's own text; once kept in the index (keep_source),
  // only those, and those of each other file it read in headers.
  std::vector<indexed_definition> definitions;
  std::vector<indexed_replacement> replacements;
  std::vector<std::uint32_t> headers;        // into workspace_index::header_records
  std::uint64_t output_hash = 0;             // of the output the scan gave (output_hash_of)
};

// Where the index stands against the folders: how many sources are known
// and how many of them have been scanned since they were found or changed.
struct index_progress {
  std::size_t sources = 0;
  std::size_t pending = 0;
};

struct workspace_index {
  std::vector<std::string> folders;          // absolute, lexically normal
  std::vector<std::string> source_patterns;  // which file names are sources
  std::vector<std::string> paths;            // every file a scan read, absolute and lexically normal
  std::unordered_map<std::string, std::uint32_t> path_numbers;
  std::vector<std::string> names;            // every name and value a scan found
  std::unordered_map<std::string, std::uint32_t> name_numbers;
  std::map<std::string, indexed_source> sources;  // by path; a source still to scan has none
  std::vector<header_record_list> header_records;     // shared by the sources; slots with no reader are free
  std::vector<std::uint32_t> free_header_records;  // the free slots
  std::unordered_multimap<std::uint64_t, std::uint32_t> header_records_by_key;
  std::set<std::string> known_sources;            // every source of the folders
  std::deque<std::string> pending;                // sources to scan, in order
  std::set<std::string> pending_set;              // the same, to queue each once
  // Open documents edited since the index last took their edits, with the
  // time of the last edit (note_file_edited).
  std::map<std::string, std::chrono::steady_clock::time_point> edited;
  std::size_t in_flight = 0;                      // sources taken to be scanned elsewhere, not yet back
  std::uint64_t changes = 0;                      // files noted as changed so far
  std::unordered_map<std::string, std::uint64_t> changed_at;  // by path: the value of changes after its last change
};

// The editor's text of a file it holds (by absolute path), nullopt to read the disk.
using editor_texts = std::function<std::optional<std::string>(const std::string& path)>;

// Makes folders the index's folders: the sources of a new folder are queued
// for a scan, those of a folder no longer there are forgotten.
void set_index_folders(workspace_index& index, const std::vector<std::string>& folders);

// Returns how far the index is.
index_progress progress_of(const workspace_index& index);

// Scans the next queued source; false when none was queued.
bool scan_next_source(workspace_index& index, const client_run_settings& settings, const editor_texts& texts);

// Scans again every queued source that had been scanned before (its text or
// that of a file it read changed), leaving the first scans of the others to
// scan_next_source.
void rescan_changed_sources(workspace_index& index, const client_run_settings& settings, const editor_texts& texts);

// Scans every queued source.
void scan_all_sources(workspace_index& index, const client_run_settings& settings, const editor_texts& texts);

// Notes that the file at path (absolute) changed, appeared or went away:
// every source that read it is queued again, and a source is added or
// forgotten as the file is there or not.
void note_file_changed(workspace_index& index, const std::string& path);

// Notes that the editor changed the text of the file at path (absolute).
// The index takes the edit (as note_file_changed) once typing there has
// paused for a while, so that a scan of a long document between two
// keystrokes does not hold up the answer to the second; or at once when an
// answer needs the whole index (scan_all_sources).
void note_file_edited(workspace_index& index, const std::string& path);

// Takes the edits of files not edited again for quiet (note_file_changed);
// false when edits younger than that wait still.
bool take_edits(workspace_index& index, std::chrono::steady_clock::duration quiet);

// How long typing in a document pauses before the index scans it again.
inline constexpr std::chrono::milliseconds edit_pause{750};
// Takes up to count sources from the front of the queue, to be scanned
// elsewhere (another process): each counts as in flight until
// accept_scanned_source or return_unscanned_source is called for it.
std::vector<std::string> take_pending_sources(workspace_index& index, std::size_t count);

// Turns a scan of a source into its records, adding its files and names to
// the index's tables.
indexed_source record_analysis(workspace_index& index, const std::string& folder, const document_analysis& analysis);

// Keeps source as the records of the source at path, in place of those it
// had: what the scan found in other files than the source goes to shared
// header records, each kept once for all the sources that found the same.
void keep_source(workspace_index& index, const std::string& path, indexed_source source);

// Calls each(definitions, replacements) once for the records of every
// source's own text and once for every header records kept, each a list
// of the scan's order; each scan's records are met once, those of a header
// as many times as its reads found different records.
void for_each_record_list(const workspace_index& index,
                          const std::function<void(const std::vector<indexed_definition>&,
                                                   const std::vector<indexed_replacement>&)>& each);

// Calls each(definitions, replacements) for the records of the source's
// own text, then for those of each header as it read it.
void for_each_record_list_of(const workspace_index& index, const indexed_source& source,
                             const std::function<void(const std::vector<indexed_definition>&,
                                                      const std::vector<indexed_replacement>&)>& each);

// Keeps the records of a source scanned elsewhere, from a scan that began
// when the index's changes count stood at since; a source forgotten
// meanwhile is dropped, and one that read a file changed since is queued
// again. A source that could not be read comes as nullopt and is forgotten.
void accept_scanned_source(workspace_index& index, const std::string& path, std::optional<indexed_source> source,
                           std::uint64_t since);

// Puts back in the queue a source taken but not scanned (its scan failed).
void return_unscanned_source(workspace_index& index, const std::string& path);

// Returns the number of a path or a name in its table, nullopt when no scan met it.
// number_of_path and number_of_name add it when it is not there.
std::optional<std::uint32_t> find_path_number(const workspace_index& index, const std::string& path);
std::optional<std::uint32_t> find_name_number(const workspace_index& index, const std::string& name);
std::uint32_t number_of_path(workspace_index& index, const std::string& path);
std::uint32_t number_of_name(workspace_index& index, const std::string& name);

// Returns the scan of the source at path with its run, reading the files
// the editor holds from texts; nullopt when the source cannot be read or
// lies in none of the index's folders.
std::optional<document_analysis> analyse_source(const workspace_index& index, const std::string& path,
                                                const client_run_settings& settings, const editor_texts& texts);

// Returns the hash the index keeps of an output (64-bit FNV-1a), so that a
// later scan can tell whether it gives the same output.
std::uint64_t output_hash_of(const std::string& output);

// Returns the folder of the index that holds path, "" for none.
std::string folder_holding(const workspace_index& index, const std::string& path);
