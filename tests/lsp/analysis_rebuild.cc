// The output rebuilt from an analysis's records. The rebuild walks the
// document's text in order and takes the records in the order the scan
// made them: the next region and the next replaced name are the walk's
// when they lie in the file being walked, at or after the walk's place, and
// their output_at is where the walk's output stands once the text before
// them is copied (so output_at is checked too); an include's directive
// sends the walk into the file it opened, whose records come next, before
// the walk goes on after the directive. A record that does not fit the walk
// is left, so the rebuilt output differs from the analysis's.
#include "tests/lsp/analysis_rebuild.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char ctrl_z = 0x1a;

// The rebuild of the scans of the document and of what it includes, taking
// the regions and replaced names in the order the scan made them.
struct rebuild_walk {
  const document_analysis& analysis;
  std::size_t next_region = 0;
  std::size_t next_replacement = 0;
  std::string output;

  // The file's bytes from..to as output: CR LF read as LF, each LF as CR LF.
  void copy(const std::string& text, std::size_t from, std::size_t to, std::size_t end) {
    for (std::size_t at = from; at < to; ++at) {
      if (text[at] == '\r' && at + 1 < end && text[at + 1] == '\n') continue;
      if (text[at] == '\n') output += '\r';
      output += text[at];
    }
  }

  // The number of bytes copy would put.
  static std::size_t copied_size(const std::string& text, std::size_t from, std::size_t to, std::size_t end) {
    std::size_t size = 0;
    for (std::size_t at = from; at < to; ++at) {
      if (text[at] == '\r' && at + 1 < end && text[at + 1] == '\n') continue;
      size += text[at] == '\n' ? 2 : 1;
    }
    return size;
  }

  // Whether a record of file at begin, whose output stands at output_at, is
  // the next of the walk at place: it is there in the output the walk has
  // made once the text before it is copied. A record of a later scan of the
  // same file stands further on.
  bool comes_next(const std::string& text, std::size_t end, std::uint32_t place, std::uint32_t begin,
                  std::uint32_t output_at) const {
    const std::size_t before = begin > place ? copied_size(text, place, begin, end) : 0;
    return output_at == output.size() + before;
  }

  const region_record* region_here(int file, const std::string& text, std::size_t end, std::uint32_t place) const {
    if (next_region >= analysis.regions.size()) return nullptr;
    // A literal may open at the delimiter that a directive consumed.
    const region_record& region = analysis.regions[next_region];
    const bool in_walk = region.span.begin >= place || region.kind != region_kind::directive;
    return region.span.file == file && in_walk && comes_next(text, end, place, region.span.begin, region.output_at)
               ? &region
               : nullptr;
  }

  const replacement_record* replacement_here(int file, const std::string& text, std::size_t end,
                                             std::uint32_t place) const {
    if (next_replacement >= analysis.replacements.size()) return nullptr;
    const replacement_record& replacement = analysis.replacements[next_replacement];
    return replacement.name_span.file == file && replacement.name_span.begin >= place &&
                   comes_next(text, end, place, replacement.name_span.begin, replacement.output_at)
               ? &replacement
               : nullptr;
  }

  // The include whose directive is region, if any.
  const include_record* include_at(const region_record& region) const {
    for (const include_record& include : analysis.includes) {
      if (include.directive.file == region.span.file && include.directive.begin == region.span.begin) return &include;
    }
    return nullptr;
  }

  void walk(int file) {
    const std::string& text = analysis.files[static_cast<std::size_t>(file)].text;
    const std::size_t end = std::min(text.find(ctrl_z), text.size());
    std::uint32_t place = 0;
    for (;;) {
      const region_record* region = region_here(file, text, end, place);
      const replacement_record* replacement = replacement_here(file, text, end, place);
      if (replacement != nullptr && (region == nullptr || replacement->name_span.begin < region->span.begin)) {
        copy(text, place, replacement->name_span.begin, end);
        if (replacement->definition >= 0 &&
            static_cast<std::size_t>(replacement->definition) < analysis.definitions.size()) {
          output += analysis.definitions[static_cast<std::size_t>(replacement->definition)].value;
        }
        place = replacement->name_span.end;
        ++next_replacement;
        continue;
      }
      if (region == nullptr) break;
      ++next_region;
      if (region->kind != region_kind::directive) continue;  // comments and literals are output as they stand
      copy(text, place, region->span.begin, end);
      place = region->span.end;
      const include_record* include = include_at(*region);
      if (include != nullptr && include->opened_file >= 0 &&
          static_cast<std::size_t>(include->opened_file) < analysis.files.size()) {
        walk(include->opened_file);
      }
    }
    copy(text, place, end, end);
  }
};

}  // namespace

std::string rebuilt_output(const document_analysis& analysis) {
  rebuild_walk rebuild{.analysis = analysis, .output = {}};
  if (!analysis.files.empty()) rebuild.walk(0);
  return rebuild.output;
}
