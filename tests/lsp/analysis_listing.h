// An analysis as text, to compare two of them: everything but its
// checkpoints and the stretch it scanned, one record a line, so that a
// difference shows where it is.
#pragma once

#include <string>

#include "lsp/analysis/analysis.h"

std::string analysis_listing(const document_analysis& analysis);
