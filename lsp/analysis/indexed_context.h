// A header the editor holds that no open source includes, read in the
// context of a source of the workspace index that includes it.
#pragma once

#include <memory>
#include <string>

#include "lsp/analysis/analysed_document.h"
#include "lsp/protocol/server.h"

// Returns the path of the indexed source that gives the document its
// context now: the first of find_includers (its own workspace folder
// first, then path order) that the editor does not hold; "" when the
// document is itself a source of the index or no such source includes it.
std::string indexed_context_source(const server_state& state, const open_document& document);

// Returns the analysis of the document's current text in the context of
// that source at its first inclusion, the source read from disk and every
// file the editor holds from the editor's text; the document's last
// analysis when it came from the same source and no file that run read
// from disk changed since. When the source's run no longer includes the
// document (the index has not scanned it again yet), the next includer is
// tried. Null when no includer gives a context.
std::shared_ptr<analysed_document> analyse_in_indexed_context(server_state& state, open_document& document);

// Makes due for a look at its diagnostics every open document whose
// indexed context moved: another source would give it now, or a file its
// context's run read from disk changed.
void mark_moved_index_contexts_due(server_state& state);
