// Code actions and their claims about zpp's output, checked with the zpp
// binary: replacing a name by its value (here, or everywhere in the
// document) leaves the output byte for byte as it was; rewriting a "//"
// comment whose apostrophe opened a literal as "/* */" gives the output of
// the text without that comment, with the comment's own text where it
// stood. A table shows where each is offered and where it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/lsp/analysis_fixture.h"

using nlohmann::json;

namespace {

const char* const header_text = "$define SIZE 512\n$define Q \"q\"\n$define A it's\n$define P B+1\n";

std::vector<std::size_t> line_starts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n') starts.push_back(at + 1);
  return starts;
}

// Applies a workspace edit's changes to the one document (ASCII text).
std::string apply(const std::string& text, const json& action, const std::string& uri) {
  const std::vector<std::size_t> starts = line_starts(text);
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
  for (const json& edit : action["edit"]["changes"][uri]) {
    auto offset = [&](const json& position) {
      return starts.at(position["line"].get<std::size_t>()) + position["character"].get<std::size_t>();
    };
    edits.push_back({offset(edit["range"]["start"]), offset(edit["range"]["end"]), edit["newText"]});
  }
  std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
  std::string edited = text;
  for (const auto& [begin, end, replacement] : edits) edited.replace(begin, end - begin, replacement);
  return edited;
}

class code_action_session {
 public:
  explicit code_action_session(const std::string& text)
      : tree_({{"zpp_flags.txt", "-Iinc\n"}, {"inc/defs.h", header_text}, {"doc.c", text}}),
        client_(tree_.work().string()),
        uri_(file_uri(tree_.path_of("doc.c"))) {
    client_.initialize({{"rootUri", file_uri(tree_.work().string())}});
    client_.notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri_}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  }

  json actions_at(std::size_t line, std::size_t character) {
    json position = {{"line", line}, {"character", character}};
    return client_.request("textDocument/codeAction", {{"textDocument", {{"uri", uri_}}},
                                                       {"range", {{"start", position}, {"end", position}}},
                                                       {"context", {{"diagnostics", json::array()}}}})["result"];
  }

  // zpp's output for text in this tree, or "<no output>" after a fatal end.
  std::string output_of(const std::string& text) {
    write_file(tree_.path_of("doc.c"), text);
    zpp_result result = run_zpp(tree_, "doc.c", {"inc"});
    return result.output_exists ? result.output : "<no output>";
  }

  const std::string& uri() const { return uri_; }

 private:
  analysis_tree tree_;
  lsp_client client_;
  std::string uri_;
};

std::vector<std::string> titles_of(const json& actions) {
  std::vector<std::string> titles;
  for (const json& action : actions) titles.push_back(action["title"]);
  return titles;
}

}  // namespace

TEST(CodeActions, AreOfferedOnlyWhereTheirClaimHolds) {
  const std::string text =
      "$include \"defs.h\"\n"    // 0
      "$define N 7\n"            // 1
      "$define M N\n"            // 2, a value that is a name in force where M is used
      "a = N + N; b = M;\n"      // 3
      "c = SIZE; d = Q; e = A; f = P;\n"  // 4
      "g = N; // a /* b */ it's\n"  // 5, the comment holds "*/"
      "// it's N\n"                 // 6, this apostrophe closes the literal line 5 opened
      "h = N; 'x' // it's\n";       // 7
  code_action_session session(text);
  using titles = std::vector<std::string>;
  struct row {
    const char* name;
    std::size_t line, character;
    titles expected;
  };
  const row rows[] = {
      {"a name used twice", 3, 4, {"Replace N by its value 7", "Replace every N in this document by its value 7"}},
      {"a value that zpp would replace", 3, 15, {}},
      {"a value of plain text used once", 4, 4, {"Replace SIZE by its value 512"}},
      {"a value with quotes", 4, 14, {}},
      {"a value with an apostrophe", 4, 21, {}},
      {"a value naming no macro in force", 4, 28, {"Replace P by its value B+1"}},
      {"not a replaced name", 3, 0, {}},
      {"a // comment holding */", 5, 4, {"Replace N by its value 7", "Replace every N in this document by its value 7"}},
      {"an apostrophe that closes a literal", 6, 3, {}},
      {"an apostrophe in a // comment",
       7,
       4,
       {"Replace N by its value 7", "Replace every N in this document by its value 7",
        "Write this comment as /* */, so that the apostrophe opens no literal"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(titles_of(session.actions_at(r.line, r.character)), r.expected);
  }
}

// The move of a $define is offered where the line it goes to starts in
// code and the line it leaves leaves nothing in the output.
TEST(CodeActions, ADefinitionIsMovedUpOnlyWhereItWouldStartADirective) {
  const std::string text =
      "i = LATE + LAST;\n"  // 0
      "\\\n"              // 1, escapes the LF: line 2 cannot start a directive
      "j = LATE;\n"         // 2
      "/* LATE\n"           // 3
      "*/ k = LATE;\n"      // 4, starts in a comment
      "$define LATE 9\n"    // 5
      "$define LAST 1 x\n"; // 6, the value ends at a blank: " x" stays in the output
  code_action_session session(text);
  const std::string move = "Move the $define of LATE up here, so that zpp replaces it from this line on";
  struct row {
    const char* name;
    std::size_t line, character;
    std::vector<std::string> expected;
  };
  const row rows[] = {
      {"a use above the $define", 0, 4, {move}},
      {"a $define that leaves text in the output", 0, 11, {}},
      {"a line after an escaped LF", 2, 4, {}},
      {"a line that starts in a comment", 4, 7, {}},
      {"in a comment", 3, 3, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(titles_of(session.actions_at(r.line, r.character)), r.expected);
  }
  const json actions = session.actions_at(0, 4);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(apply(text, actions[0], session.uri()),
            "$define LATE 9\ni = LATE + LAST;\n\\\nj = LATE;\n/* LATE\n*/ k = LATE;\n$define LAST 1 x\n");
}

namespace {

std::string random_document(std::mt19937& random) {
  auto pick = [&](unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random); };
  static const char* const names[] = {"A", "B", "SIZE", "Q", "P", "x", "B2"};
  static const char* const values[] = {"1", "2048", "a+b", "\"s\"", "y", "B", "x-1", "SIZE"};
  auto name = [&] { return std::string(names[pick(std::size(names))]); };
  std::string text;
  for (int line = 0; line < 14; ++line) {
    switch (pick(8)) {
      case 0:
      case 1: text += "$define " + name() + " " + values[pick(std::size(values))]; break;
      case 2: text += "$include \"defs.h\""; break;
      case 3: text += name() + " = " + name() + "; // it's " + name(); break;
      case 4: text += "/* " + name() + " */ " + name() + " " + name(); break;
      case 5: text += "c = '" + name() + "' + " + name(); break;
      default: text += "int " + name() + " = " + name() + " * " + name() + ";"; break;
    }
    text += "\n";
  }
  return text;
}

// Splits text into runs of identifier bytes and single other bytes, as zpp reads tokens.
std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> tokens;
  auto is_name_byte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at + 1;
    if (is_name_byte(text[at]))
      while (end < text.size() && is_name_byte(text[end])) ++end;
    tokens.push_back(text.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// Returns whether after is before with some name tokens (at least one) written as value.
bool only_name_became_value(const std::string& before, const std::string& after, const std::string& name,
                            const std::string& value) {
  const std::vector<std::string> old_tokens = tokens_of(before), new_tokens = tokens_of(after);
  const std::vector<std::string> value_tokens = tokens_of(value);
  std::size_t i = 0, j = 0, replaced = 0;
  while (i < old_tokens.size() && j < new_tokens.size()) {
    if (old_tokens[i] == name && std::equal(value_tokens.begin(), value_tokens.end(), new_tokens.begin() + j,
                                            new_tokens.begin() + std::min(new_tokens.size(), j + value_tokens.size())) &&
        j + value_tokens.size() <= new_tokens.size() && (old_tokens[i] != new_tokens[j])) {
      ++i, j += value_tokens.size(), ++replaced;
    } else if (old_tokens[i] == new_tokens[j]) {
      ++i, ++j;
    } else {
      return false;
    }
  }
  return i == old_tokens.size() && j == new_tokens.size() && (replaced > 0 || value == name);
}

class CodeActionsAgainstZpp : public testing::TestWithParam<unsigned> {};

}  // namespace

// Every action offered anywhere in a random document, applied, and run through zpp.
TEST_P(CodeActionsAgainstZpp, EachOfferedActionKeepsItsClaim) {
  std::mt19937 random(GetParam());
  const std::string text = random_document(random);
  code_action_session session(text);
  const std::string before = session.output_of(text);
  const std::vector<std::size_t> starts = line_starts(text);
  std::set<std::string> tried;
  for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
    for (std::size_t at = starts[line]; at + 1 < starts[line + 1]; ++at) {
      const bool word_start = (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_') &&
                              (at == starts[line] || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'));
      if (!word_start) continue;
      for (const json& action : session.actions_at(line, at - starts[line])) {
        if (!tried.insert(action.dump()).second) continue;
        SCOPED_TRACE(action["title"].get<std::string>() + " at line " + std::to_string(line) + " of:\n" + text);
        const std::string edited = apply(text, action, session.uri());
        const std::string after = session.output_of(edited);
        if (action["kind"] == "refactor.inline") {
          EXPECT_EQ(after, before) << edited;
          continue;
        }
        if (action["kind"] == "refactor.rewrite") {
          const std::string moved = action["edit"]["changes"][session.uri()][0]["newText"];
          std::istringstream words(moved);
          std::string keyword, name, value;
          words >> keyword >> name >> value;
          EXPECT_TRUE(only_name_became_value(before, after, name, value)) << edited << "\nbefore:\n" << before
                                                                          << "\nafter:\n" << after;
          continue;
        }
        // The rewritten comment, without it: the text without the comment.
        const std::size_t slashes = text.find("//", starts[line]);
        ASSERT_LT(slashes, starts[line + 1]);
        const std::string comment = "/*" + text.substr(slashes + 2, starts[line + 1] - 1 - slashes - 2) + " */";
        std::string without = text;
        without.erase(slashes, starts[line + 1] - 1 - slashes);
        std::string after_without_comment = after;
        const std::size_t place = after_without_comment.find(comment);
        ASSERT_NE(place, std::string::npos) << after;
        after_without_comment.erase(place, comment.size());
        EXPECT_EQ(after_without_comment, session.output_of(without)) << edited;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GeneratedDocuments, CodeActionsAgainstZpp, testing::Range(1u, 31u));
