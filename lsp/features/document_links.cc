// Document links: the name of each $include of the document leads to the
// file zpp opens for it, found as zpp finds it ("." first, then each -I);
// an $include that opened nothing has no link.
#include "lsp/analysis/analysed_document.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

json answer_document_links(server_state& state, const analysed_document& analysed, const json&) {
  const document_analysis& analysis = analysed.analysis;
  json links = json::array();
  for (const include_record& include : analysis.includes) {
    if (include.name_span.file != 0 || include.opened_file < 0 ||
        static_cast<std::size_t>(include.opened_file) >= analysis.files.size())
      continue;
    const scanned_file& opened = analysis.files[static_cast<std::size_t>(include.opened_file)];
    links.push_back({{"range", range_of(analysed, include.name_span, state.encoding)},
                     {"target", analysed.uris[static_cast<std::size_t>(include.opened_file)]},
                     {"tooltip", escape_non_utf8(opened.path)}});
  }
  return links;
}
