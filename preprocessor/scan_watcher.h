// What a watched scan tells a host that follows it, such as the language
// server's analysis: each file it begins and ends, each directive, stored
// definition and include, each name it replaces and each literal or
// comment it enters and leaves. Places are offsets into the text of the
// place's file as its stream delivered it (after text mode). Only the
// watched scan (ZPP_DIAGNOSTICS set) calls the watcher, and only while one
// is set; the zpp program never sets one, and the plain scan never looks.
#pragma once

#include <cstdint>
#include <string_view>

#include "preprocessor/source_place.h"

// Bytes [begin, end) of the text of a place's file.
struct text_span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

enum class watched_region { comment, double_quoted, single_quoted };

// Every entry is called; none may be nullptr.
struct scan_watcher {
  // The scan of the place's file begins (place.includer is the place of the
  // file that includes it, nullptr for a source).
  void (*file_begins)(const source_place& place);
  // The scan of the place's file reached its end; at is the offset of the end.
  void (*file_ends)(const source_place& place, std::uint64_t at);
  // A directive begins at its '$'.
  void (*directive_begins)(const source_place& place, std::uint64_t at);
  // The directive under way ends before the byte at offset at: it consumed
  // every byte up to there, the delimiter of its last word included.
  void (*directive_ends)(const source_place& place, std::uint64_t at);
  // The directive under way stored the definition of name as value.
  void (*definition_stored)(const source_place& place, std::string_view name, std::string_view value,
                            text_span name_at, text_span value_at);
  // The directive under way names the file name (the bytes before its
  // closing quote, at name_at), found as path, or nullptr when none opens;
  // when found, the included file's scan follows.
  void (*include_read)(const source_place& place, std::string_view name, text_span name_at, const char* path);
  // The name ending at offset name_end was replaced; its value stands at
  // output_at in the output, as the scan writes it (before text mode).
  void (*name_replaced)(const source_place& place, std::string_view name, std::uint64_t name_end,
                        std::uint64_t output_at);
  // A literal or a comment opens at offset at (its quote, or the '/' of
  // "/*"), which stands at output_at in the output (or would: a quote that
  // ended a directive's keyword vanished with it).
  void (*region_opens)(const source_place& place, watched_region kind, std::uint64_t at, std::uint64_t output_at);
  // The literal or comment under way ends before offset at (after its
  // quote or its "*/").
  void (*region_closes)(const source_place& place, std::uint64_t at);
  // The scan has used every byte before offset at, which begins a line in
  // code (the LF before it ends no literal, comment or directive, and no
  // backslash escapes it), and has written all it made of them; the
  // stream's buffer ends there and is filled next. The scan's state here is
  // that of a scan that starts at at with the same definitions and
  // warnings given (scan_stream's start), so a host may note it, to go on
  // from here later, or stop the scan by throwing.
  void (*line_start_read)(const source_place& place, std::uint64_t at);
};

// The watcher of every watched scan, nullptr for none.
extern const scan_watcher* scan_watch;
