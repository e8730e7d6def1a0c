// What the scan was doing at a place of the document: whether it stood in a
// comment, a literal or a directive line, and which names were in force
// there, so that a feature offers a name only where zpp would replace it.
#pragma once

#include <cstdint>
#include <vector>

#include "lsp/analysis/analysis.h"

// Returns the index into regions of the region of the document that holds
// offset: one that opened before it and had not closed by it. A region
// still open at the end of the document (or a directive cut by it) holds
// the end too, where the user types on.
int region_around(const document_analysis& analysis, std::uint32_t offset);

// Returns whether the scan read definition before the document's byte
// offset: one of the document by its place, one of an included file by the
// place of the $include in the document that read it.
bool defined_before(const document_analysis& analysis, const definition_record& definition, std::uint32_t offset);

// Returns the indexes into definitions of the definitions in force at the
// document's byte offset: each name's winner, read before offset, in the
// order of the scan.
std::vector<int> definitions_in_force(const document_analysis& analysis, std::uint32_t offset);
