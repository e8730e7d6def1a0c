// Semantic tokens colour the document as zpp scans it. Every byte of the
// document gets the token that covers it: regions first (comments, literals,
// the '$' and keyword of each directive), then the replaced names on top,
// since a name can only be replaced outside any region. Runs of bytes with
// the same token become protocol tokens, cut at line ends, as a token may
// not span lines; each is sent relative to the one before it.
//
// A range answer covers only the lines of its range: the bytes of those
// lines get their owners from the records that overlap them, so its tokens
// are those of the full answer that touch the range, whatever the size of
// the document. Each full answer carries a result id and is kept with the
// document; a delta request names the id it holds and gets one edit of the
// kept numbers, from the first differing token to the last one (an unknown
// id gets a full answer instead, as the protocol allows).
#include <algorithm>
#include <vector>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/analysis/record_window.h"
#include "lsp/documents/document_sync.h"
#include "lsp/features/features.h"
#include "lsp/protocol/message_text.h"

using nlohmann::json;

namespace {

enum token_type { macro_token = 0, comment_token = 1, string_token = 2, keyword_token = 3 };

constexpr std::size_t numbers_per_token = 5;

struct token_span {
  std::uint32_t begin, end;
  token_type type;
};

// One protocol token, with its place in absolute terms.
struct placed_token {
  std::uint32_t line, character, length;
  token_type type;
};

// The directive's marker and keyword: its '$' characters and the word after them.
std::uint32_t keyword_end(const std::string& text, const file_span& line) {
  std::uint32_t at = line.begin;
  while (at < line.end && text[at] == '$') ++at;
  while (at < line.end && is_identifier_byte(text[at])) ++at;
  return at;
}

// The spans of the document's records that overlap [window_begin, window_end), clipped to it.
std::vector<token_span> document_tokens(const document_analysis& analysis, std::uint32_t window_begin,
                                        std::uint32_t window_end) {
  const std::string& text = analysis.files[0].text;
  const record_window window = records_around(analysis, window_begin, window_end);
  std::vector<token_span> spans;
  auto add = [&](const file_span& span, std::uint32_t end, token_type type) {
    if (span.file != 0 || span.begin >= end || end > text.size()) return;
    std::uint32_t begin = std::max(span.begin, window_begin);
    end = std::min(end, window_end);
    if (begin < end) spans.push_back({begin, end, type});
  };
  for (std::uint32_t i = window.from.regions; i < window.to.regions; ++i) {
    const region_record& region = analysis.regions[i];
    switch (region.kind) {
      case region_kind::comment: add(region.span, region.span.end, comment_token); break;
      case region_kind::double_quoted:
      case region_kind::single_quoted: add(region.span, region.span.end, string_token); break;
      case region_kind::directive:
        if (region.span.file == 0 && region.span.end <= text.size())
          add(region.span, keyword_end(text, region.span), keyword_token);
        break;
    }
  }
  for (std::uint32_t i = window.from.replacements; i < window.to.replacements; ++i)
    add(analysis.replacements[i].name_span, analysis.replacements[i].name_span.end, macro_token);
  return spans;
}

// The lines whose owners are worked out at once: about this many bytes of
// them (a line longer than that alone). The owner of every byte of a whole
// long document took four bytes a byte: 20 MB for a document of 5 MB.
constexpr std::uint32_t piece_bytes = 64 * 1024;

// Appends to tokens those of lines [first_line, last_line] of the document,
// in order; the lines exist.
void add_tokens_of_lines(const analysed_document& analysed, std::uint32_t first_line, std::uint32_t last_line,
                         position_encoding encoding, std::vector<placed_token>& tokens) {
  const std::string& text = analysed.analysis.files[0].text;
  const line_index& lines = analysed.lines[0];
  const std::uint32_t window_begin = lines.starts[first_line];
  const std::uint32_t window_end = line_content_end(text, lines, last_line);
  std::vector<token_span> spans = document_tokens(analysed.analysis, window_begin, window_end);
  std::vector<int> owner(window_end - window_begin, -1);  // index into spans of the token covering each byte
  for (std::size_t i = 0; i < spans.size(); ++i)
    std::fill(owner.begin() + (spans[i].begin - window_begin), owner.begin() + (spans[i].end - window_begin),
              static_cast<int>(i));
  auto owner_at = [&](std::uint32_t at) { return owner[at - window_begin]; };
  for (std::uint32_t line = first_line; line <= last_line; ++line) {
    std::uint32_t end = line_content_end(text, lines, line);
    // The characters are counted once along the line, token after token.
    line_walk walk{lines.starts[line], 0};
    for (std::uint32_t at = lines.starts[line]; at < end;) {
      int token = owner_at(at);
      std::uint32_t run_end = at + 1;
      while (run_end < end && owner_at(run_end) == token) ++run_end;
      if (token >= 0) {
        const std::uint32_t start = walk_to(text, walk, at, encoding);
        const std::uint32_t stop = walk_to(text, walk, run_end, encoding);
        tokens.push_back({line, start, stop - start, spans[token].type});
      }
      at = run_end;
    }
  }
}

// Calls each(first, last) for lines [first_line, last_line] of the
// document a piece at a time, in order: runs of whole lines of about
// piece_bytes. A token never spans lines, so the pieces' tokens are those of
// the lines all at once.
template <typename each_piece>
void for_each_piece(const line_index& lines, std::uint32_t first_line, std::uint32_t last_line, each_piece each) {
  last_line = std::min<std::uint32_t>(last_line, static_cast<std::uint32_t>(lines.starts.size() - 1));
  for (std::uint32_t piece_first = first_line; piece_first <= last_line;) {
    std::uint32_t piece_last = piece_first;
    while (piece_last < last_line && lines.starts[piece_last + 1] - lines.starts[piece_first] < piece_bytes) ++piece_last;
    each(piece_first, piece_last);
    piece_first = piece_last + 1;
  }
}

// The tokens of lines [first_line, last_line] of the document, in order.
std::vector<placed_token> tokens_of_lines(const analysed_document& analysed, std::uint32_t first_line,
                                          std::uint32_t last_line, position_encoding encoding) {
  std::vector<placed_token> tokens;
  for_each_piece(analysed.lines[0], first_line, last_line, [&](std::uint32_t first, std::uint32_t last) {
    add_tokens_of_lines(analysed, first, last, encoding, tokens);
  });
  return tokens;
}

// Appends the protocol's numbers for tokens to data: each place relative to
// the token before it, last, which it moves on.
void add_encoded_tokens(const std::vector<placed_token>& tokens, text_position& last, std::vector<std::uint32_t>& data) {
  for (const placed_token& token : tokens) {
    std::uint32_t delta_line = token.line - last.line;
    data.insert(data.end(), {delta_line, delta_line == 0 ? token.character - last.character : token.character,
                             token.length, static_cast<std::uint32_t>(token.type), 0u});
    last = {token.line, token.character};
  }
}

// The protocol's numbers for tokens.
std::vector<std::uint32_t> encode_tokens(const std::vector<placed_token>& tokens) {
  std::vector<std::uint32_t> data;
  data.reserve(tokens.size() * numbers_per_token);
  text_position last{0, 0};
  add_encoded_tokens(tokens, last, data);
  return data;
}

// The numbers of the whole document's tokens, encoded a piece of lines at a
// time: the placed tokens of all of them at once took another 16 bytes a
// token (12 MB at 100,000 lines, grown by doubling).
std::vector<std::uint32_t> numbers_of_document(const analysed_document& analysed, position_encoding encoding) {
  std::vector<std::uint32_t> data;
  std::vector<placed_token> piece;
  text_position last{0, 0};
  for_each_piece(analysed.lines[0], 0, UINT32_MAX, [&](std::uint32_t first, std::uint32_t last_line) {
    piece.clear();
    add_tokens_of_lines(analysed, first, last_line, encoding, piece);
    add_encoded_tokens(piece, last, data);
  });
  // Kept with the document for the next delta: without the room of its doublings.
  data.shrink_to_fit();
  return data;
}

// Keeps data as the document's last full answer and returns that answer.
json keep_full_answer(server_state& state, open_document& document, std::vector<std::uint32_t> data) {
  document.tokens_result_id = std::to_string(state.next_result_id++);
  document.tokens_sent = std::move(data);
  return {{"resultId", document.tokens_result_id}, {"data", number_list(document.tokens_sent)}};
}

// The one edit that turns old_data into new_data, cut at whole tokens.
json edit_between(const std::vector<std::uint32_t>& old_data, const std::vector<std::uint32_t>& new_data) {
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(old_data.size(), new_data.size());
  while (prefix < shorter && old_data[prefix] == new_data[prefix]) ++prefix;
  prefix -= prefix % numbers_per_token;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && old_data[old_data.size() - 1 - suffix] == new_data[new_data.size() - 1 - suffix])
    ++suffix;
  suffix -= suffix % numbers_per_token;
  return {{"start", prefix},
          {"deleteCount", old_data.size() - prefix - suffix},
          {"data", number_list(std::vector<std::uint32_t>(new_data.begin() + static_cast<std::ptrdiff_t>(prefix),
                                                          new_data.end() - static_cast<std::ptrdiff_t>(suffix)))}};
}

}  // namespace

json semantic_tokens_legend() {
  return {{"tokenTypes", {"macro", "comment", "string", "keyword"}}, {"tokenModifiers", json::array()}};
}

// The numbers sent are kept with the open document (the method table found
// it already and holds it), so they go when the document is closed.
json answer_semantic_tokens(server_state& state, const analysed_document& analysed, const json& params) {
  std::vector<std::uint32_t> data = numbers_of_document(analysed, state.encoding);
  open_document* document = find_document(state, params);
  if (!document) return {{"data", number_list(data)}};
  return keep_full_answer(state, *document, std::move(data));
}

json answer_semantic_tokens_delta(server_state& state, const analysed_document& analysed, const json& params) {
  std::vector<std::uint32_t> data = numbers_of_document(analysed, state.encoding);
  open_document* document = find_document(state, params);
  if (!document) return {{"data", number_list(data)}};
  const json& previous = params.at("previousResultId");
  if (document->tokens_result_id.empty() || !previous.is_string() || previous != document->tokens_result_id)
    return keep_full_answer(state, *document, std::move(data));
  json edit = edit_between(document->tokens_sent, data);
  document->tokens_result_id = std::to_string(state.next_result_id++);
  document->tokens_sent = std::move(data);
  json edits = json::array();
  if (edit["deleteCount"] != 0 || !edit["data"].get_binary().empty()) edits.push_back(std::move(edit));
  return {{"resultId", document->tokens_result_id}, {"edits", std::move(edits)}};
}

json answer_semantic_tokens_range(server_state& state, const analysed_document& analysed, const json& params) {
  const json& range = params.at("range");
  const text_position start = position_from(range.at("start"));
  const text_position end = position_from(range.at("end"));
  std::vector<placed_token> tokens = tokens_of_lines(analysed, start.line, end.line, state.encoding);
  // On the range's first and last lines, only the tokens that reach into it.
  auto before_start = [&](const placed_token& token) {
    return token.line == start.line && token.character + token.length <= start.character;
  };
  auto after_end = [&](const placed_token& token) { return token.line == end.line && token.character >= end.character; };
  std::erase_if(tokens, [&](const placed_token& token) { return before_start(token) || after_end(token); });
  return {{"data", number_list(encode_tokens(tokens))}};
}
