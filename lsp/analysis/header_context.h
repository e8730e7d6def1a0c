// A header as zpp reads it when a source includes it: the analysis of the
// source, turned so that the header is its document.
#pragma once

#include <optional>
#include <string>

#include "lsp/analysis/analysis.h"

// Returns the analysis of the header at header_path (a host path in its
// normal spelling, as the analysis gives its files' paths) as the source's
// scan met it at its first inclusion: files[0] is the header, the records
// of that scan of it are the document's, and the source and the other files
// keep their records, so names the header uses stand for the source's
// definitions made before the $include. The messages are those given while
// that scan ran. Returns nullopt when the source's scan did not include the
// header.
std::optional<document_analysis> analysis_in_context(const document_analysis& source, const std::string& header_path);
