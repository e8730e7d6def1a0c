// The walk copies the document's text up to the next replaced name or the
// next directive, taking the records in the order the scan made them: the
// next region and the next replaced name are the walk's when they lie in
// the file being walked, at or after the walk's place, and their output_at
// is where the walk's output stands once the text before them is copied
// (so the records of a file included twice fall to the scan that made
// them). An include's directive sends the walk into the file it opened,
// whose records come next, before the walk goes on after the directive. A
// record that does not fit the walk is passed over, so the stretches then
// differ from the output the analysis holds; a test or the caller sees it.
#include "lsp/analysis/output_walk.h"

#include <algorithm>
#include <string>

namespace {

constexpr char ctrl_z = 0x1a;
// The scan nests includes only so deep; the bound keeps records that name
// their own file from walking for ever.
constexpr int depth_limit = 64;

struct walk_state {
  const document_analysis& analysis;
  const std::function<void(const output_piece&)>& take;
  std::size_t next_region = 0;
  std::size_t next_replacement = 0;
  std::uint32_t written = 0;  // output bytes of the stretches taken so far

  void copy(int file, const std::string& text, std::uint32_t from, std::uint32_t to, std::uint32_t end) {
    if (from >= to) return;
    take({file, from, to, -1});
    written += copied_size(text, from, to, end);
  }

  // Whether a record of the walked file at begin, whose output stands at
  // output_at, is there once the text from place to begin is copied.
  bool comes_next(const std::string& text, std::uint32_t end, std::uint32_t place, std::uint32_t begin,
                  std::uint32_t output_at) const {
    if (begin > end) return false;
    return output_at == written + (begin > place ? copied_size(text, place, begin, end) : 0);
  }

  const region_record* region_here(int file, const std::string& text, std::uint32_t end, std::uint32_t place) const {
    if (next_region >= analysis.regions.size()) return nullptr;
    const region_record& region = analysis.regions[next_region];
    // A literal may open at the delimiter that a directive consumed.
    const bool in_walk = region.span.begin >= place || region.kind != region_kind::directive;
    return region.span.file == file && in_walk && comes_next(text, end, place, region.span.begin, region.output_at)
               ? &region
               : nullptr;
  }

  const replacement_record* replacement_here(int file, const std::string& text, std::uint32_t end,
                                             std::uint32_t place) const {
    if (next_replacement >= analysis.replacements.size()) return nullptr;
    const replacement_record& replacement = analysis.replacements[next_replacement];
    return replacement.name_span.file == file && replacement.name_span.begin >= place &&
                   comes_next(text, end, place, replacement.name_span.begin, replacement.output_at)
               ? &replacement
               : nullptr;
  }

  // The file the include whose directive is region opened, or -1.
  int opened_by(const region_record& region) const {
    for (const include_record& include : analysis.includes)
      if (include.directive.file == region.span.file && include.directive.begin == region.span.begin)
        return include.opened_file;
    return -1;
  }

  void walk(int file, int depth) {
    const std::string& text = analysis.files[static_cast<std::size_t>(file)].text;
    const auto end = static_cast<std::uint32_t>(std::min(text.find(ctrl_z), text.size()));
    std::uint32_t place = 0;
    for (;;) {
      const region_record* region = region_here(file, text, end, place);
      const replacement_record* replacement = replacement_here(file, text, end, place);
      if (replacement && (!region || replacement->name_span.begin < region->span.begin)) {
        copy(file, text, place, replacement->name_span.begin, end);
        const int definition = replacement->definition;
        if (definition >= 0 && static_cast<std::size_t>(definition) < analysis.definitions.size()) {
          take({file, replacement->name_span.begin, replacement->name_span.end, definition});
          const std::string& value = analysis.definitions[static_cast<std::size_t>(definition)].value;
          written += static_cast<std::uint32_t>(value.size());
        }
        place = std::max(place, std::min(replacement->name_span.end, end));
        ++next_replacement;
        continue;
      }
      if (!region) break;
      ++next_region;
      if (region->kind != region_kind::directive) continue;  // comments and literals are output as they stand
      copy(file, text, place, region->span.begin, end);
      place = std::max(place, std::min(region->span.end, end));
      const int opened = opened_by(*region);
      if (opened >= 0 && static_cast<std::size_t>(opened) < analysis.files.size() && depth < depth_limit)
        walk(opened, depth + 1);
    }
    copy(file, text, place, end, end);
  }
};

}  // namespace

std::uint32_t copied_size(const std::string& text, std::uint32_t from, std::uint32_t to, std::uint32_t end) {
  std::uint32_t size = 0;
  for (std::uint32_t at = from; at < to; ++at) {
    if (text[at] == '\r' && at + 1 < end && text[at + 1] == '\n') continue;
    size += text[at] == '\n' ? 2 : 1;
  }
  return size;
}

void walk_output(const document_analysis& analysis, const std::function<void(const output_piece&)>& take) {
  if (analysis.files.empty()) return;
  walk_state state{.analysis = analysis, .take = take};
  state.walk(0, 0);
}
