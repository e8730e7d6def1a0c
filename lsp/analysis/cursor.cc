// Records of the document are found by a walk over the records in scan
// order, keeping those of file 0, from the checkpoint before the place to
// the one after it for replaced names; an editor asks about one place at a
// time, so no index is built. A cursor just after a word (at its delimiter) still
// means that word, as editors place it there after a double click.
#include "lsp/analysis/cursor.h"

#include "lsp/analysis/record_window.h"
#include "lsp/documents/document_sync.h"

using nlohmann::json;

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

namespace {

bool holds(const file_span& span, std::uint32_t offset) {
  return span.file == 0 && span.begin <= offset && offset < span.end;
}

}  // namespace

cursor_target find_cursor_target(const analysed_document& analysed, const json& params, position_encoding encoding) {
  const document_analysis& analysis = analysed.analysis;
  const std::string& text = analysis.files[0].text;
  const json& position = params.at("position");
  cursor_target target;
  target.offset = offset_of(text, analysed.lines[0], position_from(position), encoding);
  std::uint32_t at = target.offset;
  if ((at >= text.size() || !is_identifier_byte(text[at])) && at > 0 && is_identifier_byte(text[at - 1])) --at;
  if (at < text.size() && is_identifier_byte(text[at])) {
    std::uint32_t begin = at, end = at;
    while (begin > 0 && is_identifier_byte(text[begin - 1])) --begin;
    while (end < text.size() && is_identifier_byte(text[end])) ++end;
    target.word = text.substr(begin, end - begin);
    target.word_span = {0, begin, end};
  }
  std::uint32_t probe = target.word.empty() ? target.offset : target.word_span.begin;
  const record_window window = records_around(analysis, probe, probe + 1);
  for (std::uint32_t i = window.from.replacements; i < window.to.replacements; ++i)
    if (holds(analysis.replacements[i].name_span, probe)) target.replacement = static_cast<int>(i);
  // A directive's line runs to its LF; the cursor on that LF still means it.
  auto on_line = [&](const file_span& line) {
    return line.file == 0 && line.begin <= target.offset && target.offset <= line.end;
  };
  for (std::size_t i = 0; i < analysis.definitions.size(); ++i)
    if (on_line(analysis.definitions[i].directive)) target.definition = static_cast<int>(i);
  // A word after the defined name that names a definition of its own
  // ("LATER" in "$define B 2 LATER") means that name, not the line's.
  if (target.definition >= 0 && !target.word.empty() &&
      target.word_span.begin >= analysis.definitions[target.definition].name_span.end &&
      target.word != analysis.definitions[target.definition].name && first_definition_of(analysis, target.word) >= 0)
    target.definition = -1;
  for (std::size_t i = 0; i < analysis.includes.size(); ++i)
    if (on_line(analysis.includes[i].directive)) target.include = static_cast<int>(i);
  return target;
}

bool target_needs_no_later_records(const document_analysis& analysis, const cursor_target& target) {
  if (target.replacement >= 0 || target.include >= 0) return true;
  if (target.definition < 0) return false;
  return target.word.empty() || target.word == "define" ||
         target.word == analysis.definitions[static_cast<std::size_t>(target.definition)].name;
}

int first_definition_of(const document_analysis& analysis, const std::string& name) {
  for (std::size_t i = 0; i < analysis.definitions.size(); ++i)
    if (analysis.definitions[i].name == name) return static_cast<int>(i);
  return -1;
}

int named_winner(const analysed_document& analysed, const cursor_target& target) {
  const document_analysis& analysis = analysed.analysis;
  auto winner_of = [&](int definition) {
    int winner = analysis.definitions[definition].winner;
    return winner >= 0 && static_cast<std::size_t>(winner) < analysis.definitions.size() ? winner : definition;
  };
  if (target.replacement >= 0) {
    int definition = analysis.replacements[target.replacement].definition;
    if (definition >= 0 && static_cast<std::size_t>(definition) < analysis.definitions.size())
      return winner_of(definition);
  }
  if (target.definition >= 0) return winner_of(target.definition);
  if (target.word.empty()) return -1;
  int first = first_definition_of(analysis, target.word);
  return first < 0 ? -1 : winner_of(first);
}

int document_include_of(const document_analysis& analysis, int include) {
  // The includer chain only goes outwards, so it ends; the bound guards a
  // malformed chain all the same.
  for (std::size_t steps = 0; include >= 0 && steps <= analysis.includes.size(); ++steps) {
    if (static_cast<std::size_t>(include) >= analysis.includes.size()) return -1;
    int outer = analysis.includes[include].includer;
    if (outer < 0) return include;
    include = outer;
  }
  return -1;
}
