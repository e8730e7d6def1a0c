// A hover tells what zpp did with the name under the cursor. A replaced
// name shows the value and the winning definition's place. A name that was
// left alone although a definition of it exists shows why: it stood in a
// comment or literal (and where that opened), or every definition of it
// comes further down. On a $define, the hover shows what it defines, or,
// when an earlier definition of the name won, that value and its place.
// A header analysed in a source's context names that source.
// Bytes that are not UTF-8 (a value read from a header on disk) are shown
// escaped, as the bytes zpp writes.
#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/analysis/record_window.h"
#include "lsp/analysis/scan_context.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

// A markdown code span that holds text whatever backticks it contains.
std::string code_span(const std::string& text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  bool pad = text.empty() || text.front() == '`' || text.back() == '`';
  return fence + (pad ? " " : "") + text + (pad ? " " : "") + fence;
}

std::string hover_of_replacement(const analysed_document& analysed, const replacement_record& replacement) {
  const definition_record& definition = analysed.analysis.definitions[replacement.definition];
  return "**" + definition.name + "** is replaced by " + code_span(definition.value) + "\n\ndefined at " +
         place_of(analysed, definition.directive);
}

std::string hover_of_definition(const analysed_document& analysed, int index) {
  const document_analysis& analysis = analysed.analysis;
  const definition_record& definition = analysis.definitions[index];
  int winner = definition.winner;
  if (winner < 0 || winner == index || static_cast<std::size_t>(winner) >= analysis.definitions.size())
    return "**" + definition.name + "** is defined as " + code_span(definition.value);
  const definition_record& won = analysis.definitions[winner];
  return "This definition of **" + definition.name + "** is ignored: " + code_span(won.value) + " from " +
         place_of(analysed, won.directive) + " is in force";
}

std::string hover_of_left_alone(const analysed_document& analysed, const cursor_target& target) {
  const document_analysis& analysis = analysed.analysis;
  int first = first_definition_of(analysis, target.word);
  if (first < 0) return {};
  // No checkpoint lies inside a comment or literal, so one that holds the
  // word lies between the checkpoints around it.
  const record_window window = records_around(analysis, target.word_span.begin, target.word_span.begin + 1);
  for (std::uint32_t i = window.from.regions; i < window.to.regions; ++i) {
    const region_record& region = analysis.regions[i];
    if (region.kind == region_kind::directive || region.span.file != 0) continue;
    if (region.span.begin <= target.word_span.begin && target.word_span.begin < region.span.end)
      return "**" + target.word + "** is not replaced here: it stands in " + region_name(region.kind) +
             " opened at " + place_of(analysed, region.span);
  }
  for (const definition_record& definition : analysis.definitions)
    if (definition.name == target.word && defined_before(analysis, definition, target.word_span.begin)) return {};
  return "**" + target.word + "** is not replaced here: it is defined only further down, at " +
         place_of(analysed, analysis.definitions[first].directive);
}

}  // namespace

json answer_hover(server_state& state, const analysed_document& analysed, const json& params) {
  cursor_target target = find_cursor_target(analysed, params, state.encoding);
  const document_analysis& analysis = analysed.analysis;
  std::string text;
  file_span span = target.word_span;
  if (target.replacement >= 0) {
    const replacement_record& replacement = analysis.replacements[target.replacement];
    if (replacement.definition >= 0 && static_cast<std::size_t>(replacement.definition) < analysis.definitions.size())
      text = hover_of_replacement(analysed, replacement);
    span = replacement.name_span;
  } else if (target.definition >= 0) {
    text = hover_of_definition(analysed, target.definition);
    span = analysis.definitions[target.definition].name_span;
  } else if (!target.word.empty()) {
    text = hover_of_left_alone(analysed, target);
  }
  if (text.empty()) return nullptr;
  if (!analysed.context_name.empty()) text += "\n\nas " + analysed.context_name + " includes this file";
  return {{"contents", {{"kind", "markdown"}, {"value", escape_non_utf8(text)}}}, {"range", range_of(analysed, span, state.encoding)}};
}
