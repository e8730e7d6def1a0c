// The output rebuilt from an analysis's records alone, for the analysis
// tests and its fuzz target.
#pragma once

#include <string>

#include "lsp/analysis/analysis.h"

// Each file's text with CR LF read as LF and nothing from a Ctrl-Z on,
// without its directives, with each replaced name's definition value in
// its place and each include's file, rebuilt the same way, after its
// directive; each LF as CR LF.
std::string rebuilt_output(const document_analysis& analysis);
