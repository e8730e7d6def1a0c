// Code actions, each offered only where its claim about zpp's output holds:
//
// - Replace a name by its value, here or at every place of the document
//   where zpp replaces it: the output stays the same. The value then stands
//   in the text and is scanned, so it must change nothing as scanned text:
//   no quote, backslash, '/', '*' or '$' (which could open a literal or a
//   comment, escape a byte or start a directive), no control byte, and no
//   name in it that is in force at the place (zpp would replace it there).
// - Rewrite a "//" comment in which an apostrophe opened a literal (zpp
//   knows only "/* */" comments) as "/* */": the literal no longer opens,
//   so the names after it are replaced, and the only other change in the
//   output is the comment's own text. Offered when the "//" stands in code,
//   after neither '/' nor '*', and the comment holds no "*/".
// - For a name used above its $define in the document, move that $define
//   (the first of the name, whose value ends at its line's LF, so the line
//   leaves nothing in the output) to the start of the line of the use: the
//   name is then replaced from there on, and nothing else in the output
//   changes, since the scan is in the same state before and after the line
//   in both places. Offered when a directive can start there (in code,
//   after an LF no backslash escaped).
#include <algorithm>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/analysis/scan_context.h"
#include "lsp/documents/document_sync.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

bool scans_as_plain_text(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '/' || c == '*' || c == '$';
  });
}

// Returns whether the value, written at the document's byte offset, would be copied by zpp unchanged.
bool value_stays_as_written(const document_analysis& analysis, const std::string& value, std::uint32_t offset) {
  if (value.empty() || !scans_as_plain_text(value)) return false;
  std::vector<int> in_force = definitions_in_force(analysis, offset);
  for (std::size_t at = 0; at < value.size();) {
    if (!is_identifier_byte(value[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < value.size() && is_identifier_byte(value[end])) ++end;
    const std::string_view word = std::string_view(value).substr(at, end - at);
    for (int index : in_force)
      if (analysis.definitions[static_cast<std::size_t>(index)].name == word) return false;
    at = end;
  }
  return true;
}

json edit_of(const analysed_document& analysed, const file_span& span, const std::string& text,
             position_encoding encoding) {
  return {{"range", range_of(analysed, span, encoding)}, {"newText", text}};
}

json action(const std::string& title, const char* kind, const std::string& uri, json edits) {
  return {{"title", escape_non_utf8(title)}, {"kind", kind}, {"edit", {{"changes", {{uri, std::move(edits)}}}}}};
}

void add_replacements(const analysed_document& analysed, const cursor_target& target, position_encoding encoding,
                      json& actions) {
  const document_analysis& analysis = analysed.analysis;
  if (target.replacement < 0) return;
  const replacement_record& here = analysis.replacements[static_cast<std::size_t>(target.replacement)];
  if (here.definition < 0 || static_cast<std::size_t>(here.definition) >= analysis.definitions.size()) return;
  const definition_record& definition = analysis.definitions[static_cast<std::size_t>(here.definition)];
  // A value that is not UTF-8 cannot be written by the editor as zpp reads it.
  if (escape_non_utf8(definition.value) != definition.value) return;
  const std::string& uri = analysed.uris[0];
  if (!value_stays_as_written(analysis, definition.value, here.name_span.begin)) return;
  actions.push_back(action("Replace " + definition.name + " by its value " + definition.value, "refactor.inline", uri,
                           json::array({edit_of(analysed, here.name_span, definition.value, encoding)})));
  json edits = json::array();
  for (const replacement_record& replacement : analysis.replacements) {
    if (replacement.name_span.file != 0 || replacement.definition != here.definition) continue;
    if (!value_stays_as_written(analysis, definition.value, replacement.name_span.begin)) return;
    edits.push_back(edit_of(analysed, replacement.name_span, definition.value, encoding));
  }
  if (edits.size() > 1)
    actions.push_back(action("Replace every " + definition.name + " in this document by its value " + definition.value,
                             "refactor.inline", uri, std::move(edits)));
}

// The "//" of the document's line that comes before the literal opened at quote, or npos.
std::size_t line_comment_before(const document_analysis& analysis, std::uint32_t line_start, std::uint32_t quote) {
  const std::string& text = analysis.files[0].text;
  for (std::uint32_t at = line_start; at + 1 < quote; ++at) {
    if (text[at] != '/' || text[at + 1] != '/') continue;
    if (region_around(analysis, at) >= 0 || region_around(analysis, at + 1) >= 0) return std::string::npos;
    if (at > line_start && (text[at - 1] == '/' || text[at - 1] == '*')) return std::string::npos;
    return at;
  }
  return std::string::npos;
}

void add_comment_rewrite(const analysed_document& analysed, std::uint32_t offset, position_encoding encoding,
                         json& actions) {
  const document_analysis& analysis = analysed.analysis;
  const std::string& text = analysis.files[0].text;
  const line_index& lines = analysed.lines[0];
  const std::uint32_t line = position_of(text, lines, offset, encoding).line;
  const std::uint32_t line_start = lines.starts[line];
  const std::uint32_t line_end = line_content_end(text, lines, line);
  for (const region_record& region : analysis.regions) {
    if (region.kind != region_kind::single_quoted || region.span.file != 0) continue;
    if (region.span.begin < line_start || region.span.begin >= line_end) continue;
    const std::size_t slashes = line_comment_before(analysis, line_start, region.span.begin);
    if (slashes == std::string::npos) continue;  // a literal of the code before any comment
    const std::string_view comment = std::string_view(text).substr(slashes, line_end - slashes);
    if (comment.find("*/") != std::string_view::npos) return;
    const std::uint32_t at = static_cast<std::uint32_t>(slashes);
    json edits = json::array({edit_of(analysed, {0, at, at + 2}, "/*", encoding),
                              edit_of(analysed, {0, line_end, line_end}, " */", encoding)});
    actions.push_back(action("Write this comment as /* */, so that the apostrophe opens no literal", "quickfix",
                             analysed.uris[0], std::move(edits)));
    return;
  }
}

// Returns whether a directive written at the document's line_start would be
// scanned as one: the scan is in code there, after an LF that no backslash
// escaped.
bool directive_could_start_at(const document_analysis& analysis, std::uint32_t line_start) {
  const std::string& text = analysis.files[0].text;
  if (line_start > 0) {
    if (text[line_start - 1] != '\n') return false;
    std::uint32_t before = line_start - 1;
    if (before > 0 && text[before - 1] == '\r') --before;
    if (before > 0 && text[before - 1] == '\\') return false;
  }
  const int region = region_around(analysis, line_start);
  return region < 0;
}

void add_definition_move(const analysed_document& analysed, const cursor_target& target, position_encoding encoding,
                         json& actions) {
  const document_analysis& analysis = analysed.analysis;
  const std::string& text = analysis.files[0].text;
  if (target.word.empty() || target.replacement >= 0 || region_around(analysis, target.word_span.begin + 1) >= 0)
    return;
  const int first = first_definition_of(analysis, target.word);
  if (first < 0) return;
  const definition_record& definition = analysis.definitions[static_cast<std::size_t>(first)];
  if (definition.directive.file != 0 || definition.directive.begin <= target.word_span.begin) return;
  // The directive's line must leave nothing in the output: its value ends at the line's LF.
  const region_record* line = nullptr;
  for (const region_record& region : analysis.regions)
    if (region.kind == region_kind::directive && region.span.file == 0 && region.span.begin == definition.directive.begin)
      line = &region;
  if (!line || line->span.end <= line->span.begin || text[line->span.end - 1] != '\n') return;
  const line_index& lines = analysed.lines[0];
  const std::uint32_t target_line = position_of(text, lines, target.word_span.begin, encoding).line;
  const std::uint32_t insert_at = lines.starts[target_line];
  if (!directive_could_start_at(analysis, insert_at)) return;
  const std::string moved = text.substr(line->span.begin, line->span.end - line->span.begin);
  if (escape_non_utf8(moved) != moved) return;
  json edits = json::array({edit_of(analysed, {0, insert_at, insert_at}, moved, encoding),
                            edit_of(analysed, line->span, "", encoding)});
  actions.push_back(action("Move the $define of " + target.word + " up here, so that zpp replaces it from this line on",
                           "refactor.rewrite", analysed.uris[0], std::move(edits)));
}

}  // namespace

json answer_code_actions(server_state& state, const analysed_document& analysed, const json& params) {
  json actions = json::array();
  const json& range = params.at("range");
  const cursor_target target = find_cursor_target(analysed, {{"position", range.at("start")}}, state.encoding);
  add_replacements(analysed, target, state.encoding, actions);
  add_definition_move(analysed, target, state.encoding, actions);
  add_comment_rewrite(analysed, target.offset, state.encoding, actions);
  return actions;
}
