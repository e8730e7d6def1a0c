// An open document's analysis with what the features need beside it: each
// scanned file's line index and URI. A document that an open source
// includes is analysed in that source's context (header_context.h), else
// alone, as a source of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsp/analysis/analysis.h"
#include "lsp/documents/positions.h"
#include "lsp/protocol/server.h"

// A file an analysis read from disk, as it stood then.
struct disk_stamp {
  std::string path;
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type changed{};
  bool operator==(const disk_stamp&) const = default;
};

struct analysed_document {
  document_analysis analysis;
  std::vector<line_index> lines;  // one per analysis.files
  std::vector<std::string> uris;  // one per analysis.files; uris[0] is the document's own
  std::uint64_t serial = 0;       // distinct for each analysis the server makes
  std::string context_name;       // the source that gave the context, as zpp names it; empty when alone
  std::shared_ptr<analysed_document> context;  // that source's analysis alone, null when alone
  bool context_indexed = false;   // that source is one of the index's, which the editor does not hold
  run_setup run;                  // the run the document was analysed in
  std::vector<disk_stamp> disk_files;  // of a run alone: the files read from disk, zpp_flags.txt among them
  // A hash of what the output preview shows of analysis, made when a
  // client follows the output (output_preview.cc), once for the analysis.
  std::optional<std::size_t> output_fingerprint;
};

// Returns a serial no analysis made before had (analysed_document::serial).
std::uint64_t new_analysis_serial();

// Returns the line index of scanned, a file of an analysis made from that of
// from (a header's in its source's context): the index from holds of the same
// file, else a new one.
line_index lines_of_file(const scanned_file& scanned, const analysed_document& from);

// Returns the stamp of the file at path as it stands now.
disk_stamp stamp_of(const std::string& path);

// Returns whether a file the analysis read from disk changed since.
bool disk_changed(const analysed_document& analysed);

// Returns the analysis of the document's current text as zpp reads it: in
// the context of the open source that includes it (directly or through
// other headers) that was opened or changed last, at its first inclusion;
// else in that of an indexed source that includes it (indexed_context.h);
// else alone. The document keeps it until its text, or that of a file it
// read, changes, or another source gives the context.
std::shared_ptr<analysed_document> analyse_open_document(server_state& state, open_document& document);

// Returns the analysis of the document's current text run as a source of its
// own, scanning it when it is stale.
std::shared_ptr<analysed_document> analyse_alone(server_state& state, open_document& document);

// As analyse_alone, but the scan may end at the first checkpoint after byte
// needed_to of the document: the analysis is then partial and not the
// document's; when it scanned from the top, the next analysis of the
// document goes on from it.
std::shared_ptr<analysed_document> analyse_alone_to(server_state& state, open_document& document,
                                                    std::uint32_t needed_to);

// Returns the analysis analyse_open_document returns, or, for a document
// that no open source includes and that has no analysis yet, one that may
// be partial past byte needed_to (analyse_alone_to): an answer about a place
// near the top of a long document needs no scan of the rest.
std::shared_ptr<analysed_document> analyse_open_document_to(server_state& state, open_document& document,
                                                            std::uint32_t needed_to);

// Returns the URI the client knows the file at path by, when the analysis
// of document read it: the editor's when it holds the file, else one
// spelled as document's own URI.
std::string uri_of_file(const server_state& state, const std::string& path, const open_document& document);

// Returns whether the editor holds the file at path (open and in step): an
// analysis reads the editor's text of it, not the disk's.
bool held_by_editor(const server_state& state, const std::string& path);

// Returns whether the scan read the file at host path, or its run was found
// in it (zpp_flags.txt).
bool analysis_read(const analysed_document& analysed, const std::string& path);

// Returns the protocol range of span ({"start", "end"}).
nlohmann::json range_of(const analysed_document& analysed, const file_span& span, position_encoding encoding);

// Returns the protocol location of span ({"uri", "range"}).
nlohmann::json location_of(const analysed_document& analysed, const file_span& span, position_encoding encoding);

// Returns "FILE:LINE" for the place span starts, FILE as zpp opened it and
// LINE counted as zpp counts lines.
std::string place_of(const analysed_document& analysed, const file_span& span);

// The lines of places in one analysis's files, each counted on from the
// place asked before when it lies further down the same file: a feature
// that names many places in scan order reads each file once, not once a
// place.
struct place_counter {
  const analysed_document& analysed;
  int file = -1;                 // the file of the place counted last, -1 for none
  std::uint32_t at = 0;          // its offset
  std::uint32_t lines_before = 0;  // the LFs before it
};

// Returns place_of(counter.analysed, span), and keeps its line in counter.
std::string place_of(place_counter& counter, const file_span& span);

// Returns what a region of kind is called where a feature tells why a name
// there is not replaced ("a comment", "a double-quoted literal").
const char* region_name(region_kind kind);
