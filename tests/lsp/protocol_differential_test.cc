// The server against the zpp binary on generated documents: names inside
// and outside comments and literals, apostrophes that open literals across
// lines, definitions above and below their uses, redefinitions, unknown
// directives, an include of a header of definitions through zpp_flags.txt,
// a missing include and CR LF line ends. For each document, the text with
// every `macro` semantic token replaced by the value its hover gives (and
// the directive lines the `keyword` tokens mark consumed as zpp consumes
// them) is zpp's output file byte for byte, and the diagnostics are exactly
// the lines zpp prints under ZPP_DIAGNOSTICS=locations,warnings; zpp/output
// gives that output file too, or the message that ended zpp's run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/lsp/analysis_fixture.h"

using nlohmann::json;

namespace {

const char* const header_text = "$define SIZE 512\n$define Q \"q\"\n$define A it's\n";

class document_generator {
 public:
  explicit document_generator(unsigned seed) : random_(seed) {}

  std::string document(int lines) {
    std::string text;
    const bool crlf = pick(2) == 0;
    for (int i = 0; i < lines; ++i) text += line() + (crlf ? "\r\n" : "\n");
    if (pick(4) == 0) text += "end " + name();  // no line end at the end
    return text;
  }

 private:
  std::mt19937 random_;

  unsigned pick(unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random_); }

  std::string name() {
    static const char* const names[] = {"A", "B", "SIZE", "Q", "LATE", "unknown", "B2", "x"};
    return names[pick(8)];
  }

  std::string value() {
    static const char* const values[] = {"1", "2048", "a+b", "\"s\"", "y", "B"};
    return values[pick(6)];
  }

  std::string line() {
    switch (pick(12)) {
      case 0:
      case 1: return "$define " + name() + " " + value();
      case 2: return "$include \"defs.h\"";
      case 3: return "int " + name() + " = " + name() + "; /* " + name() + " */ " + name();
      case 4: return "// it's " + name() + " and " + name();
      case 5: return "printf(\"" + name() + " %d\", " + name() + ");";
      case 6: return "c = '" + name() + "' + " + name();
      case 7: return "/* open " + name();
      case 8: return name() + " */ " + name() + " $x " + name();
      case 9: return "$if " + name() + " rest " + name();
      case 10: return pick(3) == 0 ? "$include \"missing.h\"" : name() + "(" + name() + ", " + name() + ")";
      default: return name() + " " + name() + "_ _" + name();
    }
  }
};

struct token {
  std::uint32_t line, start, length;
  std::string type;
};

std::vector<token> decode_tokens(const json& data) {
  const std::vector<std::string> legend = {"macro", "comment", "string", "keyword"};
  std::vector<token> tokens;
  std::uint32_t line = 0, start = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    std::uint32_t delta_line = data[i];
    start = delta_line == 0 ? start + data[i + 1].get<std::uint32_t>() : data[i + 1].get<std::uint32_t>();
    line += delta_line;
    tokens.push_back({line, start, data[i + 2], legend.at(data[i + 3].get<std::size_t>())});
  }
  return tokens;
}

// The value in the hover's first code span.
std::string hovered_value(const json& hover) {
  std::string text = hover.is_null() ? "" : hover["contents"]["value"].get<std::string>();
  std::size_t open = text.find('`');
  std::size_t close = open == std::string::npos ? open : text.find('`', open + 1);
  if (close == std::string::npos) return "<no value in hover: " + text + ">";
  return text.substr(open + 1, close - open - 1);
}

// What zpp writes for the document: each line with its replaced names'
// values; a $define line (its value ended by the line end) leaves nothing,
// an $include of the header of definitions leaves its LF, any other
// directive loses its keyword and the delimiter after it; LF as CR LF.
std::string rebuild_output(const std::string& text, const std::vector<token>& tokens,
                           const std::vector<std::string>& values) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string output;
  for (std::uint32_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    const bool has_end = n + 1 < lines.size();
    if (!line.empty() && line.back() == '\r' && has_end) line.pop_back();
    std::string written;
    std::size_t from = 0;
    bool dropped = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const token& t = tokens[i];
      if (t.line != n) continue;
      if (t.type == "keyword" && t.start == 0) {
        std::string keyword = line.substr(0, t.length);
        if (keyword.rfind("$define", 0) == 0) dropped = true;
        from = keyword.rfind("$include", 0) == 0 ? line.size() : std::min(line.size(), std::size_t{t.length} + 1);
      } else if (t.type == "macro") {
        written += line.substr(from, t.start - from) + values[i];
        from = t.start + t.length;
      }
    }
    if (dropped) continue;
    written += line.substr(std::min(from, line.size()));
    output += written + (has_end ? "\r\n" : "");
  }
  return output;
}

class ServerAgainstZpp : public testing::TestWithParam<unsigned> {};

}  // namespace

TEST_P(ServerAgainstZpp, MacroTokensRebuildTheOutputAndDiagnosticsAreZppsLines) {
  document_generator generate(GetParam());
  const std::string text = generate.document(20);
  const analysis_tree tree({{"zpp_flags.txt", "-Iinc\n"}, {"inc/defs.h", header_text}, {"doc.c", text}});
  const zpp_result zpp = run_zpp(tree, "doc.c", {"inc"});

  lsp_client client(tree.work().string());
  client.initialize({{"rootUri", file_uri(tree.work().string())}});
  const std::string uri = file_uri(tree.path_of("doc.c"));
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  const json diagnostics = client.diagnostics_for(uri);

  std::vector<std::string> lines;
  const std::string header_uri = file_uri(tree.path_of("inc/defs.h"));
  for (const json& diagnostic : diagnostics) {
    // A message about the header stands on the $include and points into the
    // header, where its related information repeats it.
    std::string place = "doc.c:" + std::to_string(diagnostic["range"]["start"]["line"].get<int>() + 1);
    const std::string message = diagnostic["message"];
    if (diagnostic.contains("relatedInformation") &&
        diagnostic["relatedInformation"][0]["message"].get<std::string>().rfind(message, 0) == 0) {
      const json& location = diagnostic["relatedInformation"][0]["location"];
      EXPECT_EQ(location["uri"], header_uri);
      place = "inc/defs.h:" + std::to_string(location["range"]["start"]["line"].get<int>() + 1);
    }
    lines.push_back(place + ": " + (diagnostic["severity"] == 2 ? "warning: " : "") + message);
  }
  std::vector<std::string> zpp_lines = zpp.messages;
  std::sort(lines.begin(), lines.end());
  std::sort(zpp_lines.begin(), zpp_lines.end());
  EXPECT_EQ(lines, zpp_lines) << text;

  // The preview is zpp's output with LF line ends, or the message that ended zpp's run.
  const json preview = client.request("zpp/output", {{"textDocument", {{"uri", uri}}}})["result"];
  if (!zpp.output_exists) {
    ASSERT_TRUE(preview["text"].is_null()) << text;
    const std::string message = preview["message"].get<std::string>();
    EXPECT_TRUE(std::any_of(zpp.messages.begin(), zpp.messages.end(),
                            [&](const std::string& line) { return line == message || line.ends_with(": " + message); }))
        << message;
    return;  // a fatal end: zpp leaves no output to compare
  }
  std::string previewed_output;
  for (char c : preview["text"].get<std::string>()) {
    if (c == '\n') previewed_output += '\r';
    previewed_output += c;
  }
  EXPECT_EQ(previewed_output, zpp.output) << text;
  json answer = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});
  const std::vector<token> tokens = decode_tokens(answer["result"]["data"]);
  std::vector<std::string> values(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].type != "macro") continue;
    json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                                      {"position", {{"line", tokens[i].line}, {"character", tokens[i].start}}}});
    values[i] = hovered_value(hover["result"]);
  }
  EXPECT_EQ(rebuild_output(text, tokens, values), zpp.output) << text;
}

INSTANTIATE_TEST_SUITE_P(GeneratedDocuments, ServerAgainstZpp, testing::Range(1u, 41u));
