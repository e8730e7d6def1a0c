// Semantic tokens colour the document as zpp scans it. Every byte of the
// document gets the token that covers it: regions first (comments, literals,
// the '$' and keyword of each directive), then the replaced names on top,
// since a name can only be replaced outside any region. Runs of bytes with
// the same token become protocol tokens, cut at line ends, as a token may
// not span lines; each is sent relative to the one before it.
#include <vector>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

enum token_type { macro_token = 0, comment_token = 1, string_token = 2, keyword_token = 3 };

struct token_span {
  std::uint32_t begin, end;
  token_type type;
};

// The directive's marker and keyword: its '$' characters and the word after them.
std::uint32_t keyword_end(const std::string& text, const file_span& line) {
  std::uint32_t at = line.begin;
  while (at < line.end && text[at] == '$') ++at;
  while (at < line.end && is_identifier_byte(text[at])) ++at;
  return at;
}

std::vector<token_span> document_tokens(const document_analysis& analysis) {
  const std::string& text = analysis.files[0].text;
  std::vector<token_span> spans;
  auto in_text = [&](const file_span& span) { return span.file == 0 && span.begin < span.end && span.end <= text.size(); };
  for (const region_record& region : analysis.regions) {
    if (!in_text(region.span)) continue;
    switch (region.kind) {
      case region_kind::comment: spans.push_back({region.span.begin, region.span.end, comment_token}); break;
      case region_kind::double_quoted:
      case region_kind::single_quoted: spans.push_back({region.span.begin, region.span.end, string_token}); break;
      case region_kind::directive:
        spans.push_back({region.span.begin, keyword_end(text, region.span), keyword_token});
        break;
    }
  }
  for (const replacement_record& replacement : analysis.replacements)
    if (in_text(replacement.name_span))
      spans.push_back({replacement.name_span.begin, replacement.name_span.end, macro_token});
  return spans;
}

}  // namespace

json semantic_tokens_legend() {
  return {{"tokenTypes", {"macro", "comment", "string", "keyword"}}, {"tokenModifiers", json::array()}};
}

json answer_semantic_tokens(server_state& state, const analysed_document& analysed, const json&) {
  const std::string& text = analysed.analysis.files[0].text;
  const line_index& lines = analysed.lines[0];
  std::vector<token_span> spans = document_tokens(analysed.analysis);
  std::vector<int> owner(text.size(), -1);  // index into spans of the token covering each byte
  for (std::size_t i = 0; i < spans.size(); ++i)
    for (std::uint32_t at = spans[i].begin; at < spans[i].end; ++at) owner[at] = static_cast<int>(i);

  std::vector<std::uint32_t> data;
  text_position last{0, 0};
  auto emit = [&](std::uint32_t begin, std::uint32_t end, token_type type) {
    text_position start = position_of(text, lines, begin, state.encoding);
    text_position stop = position_of(text, lines, end, state.encoding);
    std::uint32_t delta_line = start.line - last.line;
    data.insert(data.end(), {delta_line, delta_line == 0 ? start.character - last.character : start.character,
                             stop.character - start.character, static_cast<std::uint32_t>(type), 0u});
    last = start;
  };
  for (std::uint32_t line = 0; line < lines.starts.size(); ++line) {
    std::uint32_t end = line_content_end(text, lines, line);
    for (std::uint32_t at = lines.starts[line]; at < end;) {
      int token = owner[at];
      std::uint32_t run_end = at + 1;
      while (run_end < end && owner[run_end] == token) ++run_end;
      if (token >= 0) emit(at, run_end, spans[token].type);
      at = run_end;
    }
  }
  return {{"data", data}};
}
