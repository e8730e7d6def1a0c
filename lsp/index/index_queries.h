// Lookups over the workspace index: where a name was replaced or defined in
// any source, and the definitions that match a query.
#pragma once

#include <string>
#include <vector>

#include "lsp/index/workspace_index.h"

// A definition found in the index.
struct defined_place {
  index_span name_span;
  std::uint32_t value = 0;  // into names
  bool wins = false;        // in force where it stands, else ignored
};

// Returns every place a scan replaced name, each once (a header read by
// several sources gives its places once), in the order of path and offset.
std::vector<index_span> find_replaced_places(const workspace_index& index, const std::string& name);

// Returns every $define of name, each once; a $define that wins in one
// source and is ignored in another counts as winning.
std::vector<defined_place> find_definitions(const workspace_index& index, const std::string& name);

// Returns whether any scan met a $define of name.
bool is_defined_in_index(const workspace_index& index, const std::string& name);

// Returns the sources whose last scan read the file at path through an
// $include (the file itself is no source of the list), those in folder
// first, each group in path order: the includers a header may take its
// context from, the first of them preferred.
std::vector<std::string> find_includers(const workspace_index& index, const std::string& path,
                                        const std::string& folder);

// A definition that matches a query, with how well.
struct matched_definition {
  std::uint32_t name = 0;
  defined_place place;
  int score = 0;  // higher is better
};

// Returns the $defines (each once) whose name holds the query's characters
// in order, ignoring case, best first; an empty query matches every one.
// At most limit of them.
std::vector<matched_definition> match_definitions(const workspace_index& index, const std::string& query,
                                                  std::size_t limit);

// Returns the score of name for query: -1 when it does not match; else
// more for a match that starts the name, keeps its case and runs in one
// piece.
int fuzzy_score(const std::string& name, const std::string& query);
