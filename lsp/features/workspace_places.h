// Places in files of the workspace, found by the index or by a document's
// own scan, and their protocol locations. The index keeps no text, so a
// place's line and character are counted on the file's text as it is now:
// the editor's for a file it holds, else the disk's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/analysis/analysed_document.h"
#include "lsp/protocol/server.h"

struct text_place {
  std::string path;  // absolute, lexically normal
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool operator<(const text_place& other) const {
    return std::tie(path, begin, end) < std::tie(other.path, other.begin, other.end);
  }
  bool operator==(const text_place&) const = default;
};

// Returns the place of an index span.
text_place place_of_span(const workspace_index& index, const index_span& span);

// Returns the place of a span of a document's analysis; false for a span in no regular file.
bool place_of_analysis_span(const analysed_document& analysed, const std::string& document_path,
                            const file_span& span, text_place& place);

// Returns the text of the file at path: the editor's, else the disk's ("" when it cannot be read).
std::string current_text(server_state& state, const std::string& path);

// Returns the URI of path: the one the editor uses when it holds the file, else one made from the path.
std::string uri_of_path(const server_state& state, const std::string& path);

// Returns the editor's texts, for the index's scans.
editor_texts open_texts(server_state& state);

// Returns the texts of every document the editor holds, for the index's
// workers: a stamp of the documents' opens and changes, and (path, text)
// of each when asked.
held_texts_source held_texts(server_state& state);

// Brings the index up to date with every change it was told of and scans
// what it has not scanned yet (with the index's workers where there are
// enough sources to share), so that a query over it sees the workspace as
// it is; without watchers, with the changes on disk that a look at the
// index's files and folders finds (at most one look a second, of at most
// 4,096 files).
void complete_index(server_state& state);

// Returns a protocol location for each place, in their order.
nlohmann::json locations_of_places(server_state& state, const std::vector<text_place>& places);

// Returns the protocol range of [begin, end) in text.
nlohmann::json range_in_text(const std::string& text, const line_index& lines, std::uint32_t begin, std::uint32_t end,
                             position_encoding encoding);

struct cursor_target;

// Returns the macro the cursor names: the winner's name, or a word the
// index knows as defined; "" for none.
std::string macro_name_at(server_state& state, const analysed_document& analysed, const cursor_target& target);

// Returns every place zpp replaced name: in the index and in the document's own scan, each once.
std::vector<text_place> replaced_places_of(server_state& state, const analysed_document& analysed,
                                           const std::string& name);

// Returns every $define of name: in the index and in the document's own scan, each once.
std::vector<text_place> definition_places_of(server_state& state, const analysed_document& analysed,
                                             const std::string& name);
