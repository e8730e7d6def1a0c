// A region's span runs through its closing bytes, so a place inside it lies
// after its first byte and before its end. Whether a region that ends with
// the document was closed there is read from its last bytes: "*/" for a
// comment ("/*/" closes too, as zpp reads it), the opening quote again,
// unescaped, for a literal. A directive whose line the document cut off has
// an empty span.
//
// Which $include of the document read a definition of another file comes
// from the output positions: the last $include of the document whose
// position is not past the definition's. Each $include leaves at least the
// LF after it in the output, so two of them never share a position.
#include "lsp/analysis/scan_context.h"

#include "lsp/analysis/record_window.h"

namespace {

bool closed_at_its_end(const std::string& text, const region_record& region) {
  const std::uint32_t begin = region.span.begin, end = region.span.end;
  switch (region.kind) {
    case region_kind::comment: return end - begin >= 3 && text[end - 2] == '*' && text[end - 1] == '/';
    case region_kind::double_quoted:
    case region_kind::single_quoted:
      return end - begin >= 2 && text[end - 1] == text[begin] && text[end - 2] != '\\';
    case region_kind::directive: return end > begin;
  }
  return true;
}

}  // namespace

int region_around(const document_analysis& analysis, std::uint32_t offset) {
  if (analysis.files.empty()) return -1;
  const std::string& text = analysis.files[0].text;
  int found = -1;
  // No checkpoint lies inside a region, nor after one left open at the end,
  // so one that holds offset lies between the checkpoints around it.
  const record_window window = records_around(analysis, offset, offset + 1);
  for (std::size_t i = window.from.regions; i < window.to.regions && i < analysis.regions.size(); ++i) {
    const region_record& region = analysis.regions[i];
    if (region.span.file != 0 || region.span.end > text.size() || region.span.begin >= offset) continue;
    const bool at_open_end = region.span.end == text.size() && offset == text.size() && !closed_at_its_end(text, region);
    const bool cut_directive = region.kind == region_kind::directive && region.span.end == region.span.begin;
    if (offset < region.span.end || at_open_end || cut_directive) found = static_cast<int>(i);
  }
  return found;
}

bool defined_before(const document_analysis& analysis, const definition_record& definition, std::uint32_t offset) {
  if (definition.directive.file == 0) return definition.directive.begin < offset;
  const include_record* reader = nullptr;
  for (const include_record& include : analysis.includes)
    if (include.includer < 0 && include.directive.file == 0 && include.output_at <= definition.output_at)
      reader = &include;
  return reader && reader->directive.begin < offset;
}

std::vector<int> definitions_in_force(const document_analysis& analysis, std::uint32_t offset) {
  std::vector<int> in_force;
  for (std::size_t i = 0; i < analysis.definitions.size(); ++i) {
    const definition_record& definition = analysis.definitions[i];
    if (definition.winner == static_cast<int>(i) && defined_before(analysis, definition, offset))
      in_force.push_back(static_cast<int>(i));
  }
  return in_force;
}
