// What stands at a place in the document: a replaced name, a directive,
// or a word that names a definition but was left alone.
#pragma once

#include <cstdint>
#include <string>

#include "lsp/analysis/analysed_document.h"

struct cursor_target {
  std::uint32_t offset = 0;   // the byte in the document
  std::string word;           // the identifier at offset, empty when none
  file_span word_span;        // its bytes in the document
  int replacement = -1;       // index into replacements of the replaced name at offset
  int definition = -1;        // index into definitions of the $define whose line holds offset
  int include = -1;           // index into includes of the $include whose line holds offset
};

// Returns what stands at the protocol position params.position of the document.
cursor_target find_cursor_target(const analysed_document& analysed, const nlohmann::json& params,
                                 position_encoding encoding);

// Returns the index into definitions of the winner that the target names (a
// replacement, a $define's name, or any definition of the word), or -1.
int named_winner(const analysed_document& analysed, const cursor_target& target);

// Returns whether what the target names depends on no record made after
// its place, so that a partial analysis that reached it finds the same as
// the whole one: a replaced name, an $include line, or a $define's line at
// its name or keyword (a word after the name may be defined further down,
// and then means that definition).
bool target_needs_no_later_records(const document_analysis& analysis, const cursor_target& target);

// Returns whether c is one of the bytes zpp reads as part of a name: a-z, A-Z, 0-9 and '_'.
bool is_identifier_byte(char c);

// Returns the index of the first definition called name, or -1.
int first_definition_of(const document_analysis& analysis, const std::string& name);

// Returns the index into includes of the $include in the document through
// which record's file was read (record's own include when it is in the
// document), or -1 for a record of the document itself.
int document_include_of(const document_analysis& analysis, int include);
