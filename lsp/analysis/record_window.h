// The records of a document's analysis near a stretch of the document,
// found from its checkpoints: an answer about a few lines looks at the
// records of those lines, not at every record of the document.
#pragma once

#include <cstdint>

#include "lsp/analysis/analysis.h"

// Records [from, to) of each kind, in scan order.
struct record_window {
  record_counts from;
  record_counts to;
};

// Returns the records from the last checkpoint at or before begin to the
// first at or after end (from the first record, to the last, where there
// is none): every record of the document whose span overlaps [begin, end)
// is among them, as at a checkpoint no comment, literal or directive is
// open and every record made before it lies before it.
record_window records_around(const document_analysis& analysis, std::uint32_t begin, std::uint32_t end);
