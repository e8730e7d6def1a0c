// Every feature request on a small tree with a zpp_flags.txt, as an editor
// sends them: hover, definition, references, symbols, semantic tokens and
// the diagnostics of opened and changed documents, unsaved text included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

// src/main.c runs from the tree's top, where zpp_flags.txt names inc/.
const char* const main_text =
    "$include \"defs.h\"\n"        // 0
    "int a[SIZE];\n"               // 1
    "/* SIZE in a comment */\n"    // 2
    "char *s = \"SIZE\";\n"        // 3
    "int b = LATER;\n"             // 4
    "$define LATER 7\n"            // 5
    "int c = LATER + SIZE;\n"      // 6
    "$define SIZE 1\n";            // 7, ignored: SIZE is defined already

class ProtocolFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.work().string();
    write_file(root + "/zpp_flags.txt", "-Iinc\n");
    write_file(root + "/inc/defs.h", "$define SIZE 512\n");
    write_file(root + "/inc/bad.h", "$define OK 1\n$include \"gone.h\"\n");
    write_file(root + "/inc/outer.h", "$include \"bad.h\"\n");
    write_file(root + "/src/main.c", main_text);
    client.initialize({{"rootUri", file_uri(root)}});
  }

  // Opens a document with text and returns the diagnostics published for it.
  json open(const std::string& name, const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri(name)}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    return client.diagnostics_for(uri(name));
  }

  std::string uri(const std::string& name) const { return file_uri(root + "/" + name); }

  json at(const std::string& name, int line, int character) const {
    return {{"textDocument", {{"uri", uri(name)}}}, {"position", {{"line", line}, {"character", character}}}};
  }

  std::string hover_text(int line, int character) {
    json hover = client.request("textDocument/hover", at("src/main.c", line, character))["result"];
    return hover.is_null() ? "(none)" : hover["contents"]["value"].get<std::string>();
  }

  scratch_directory scratch;
  std::string root;
  lsp_client client{scratch.work().string()};
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A hover tells what zpp does with the name: its value and winning place,
// or why it was left alone.
TEST_F(ProtocolFeatures, HoverTellsWhatZppDidWithTheName) {
  open("src/main.c", main_text);
  struct row {
    const char* name;
    int line, character;
    std::vector<std::string> parts;
  };
  const row rows[] = {
      {"replaced", 1, 7, {"`512`", "inc/defs.h:1"}},
      {"cursor just after the name", 1, 10, {"`512`"}},
      {"in a comment", 2, 4, {"not replaced", "comment", "src/main.c:3"}},
      {"in a literal", 3, 12, {"not replaced", "literal", "src/main.c:4"}},
      {"defined only further down", 4, 9, {"not replaced", "further down", "src/main.c:6"}},
      {"defined by then", 6, 9, {"`7`", "src/main.c:6"}},
      {"an ignored definition", 7, 9, {"ignored", "`512`", "inc/defs.h:1"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text = hover_text(r.line, r.character);
    for (const std::string& part : r.parts) EXPECT_TRUE(contains(text, part)) << text;
  }
  EXPECT_EQ(hover_text(1, 0), "(none)") << "a word that names no macro";
}

// Far down a long document of CR LF line ends and lone CRs (a line end to
// the editor, none to zpp), a hover names the line zpp counts, and finds
// the comment or literal a name stands in, also one opened many KiB above.
TEST_F(ProtocolFeatures, HoverFarDownNamesTheLineZppCounts) {
  std::string text = "$include \"defs.h\"\r\n";
  for (int line = 0; line < 3000; ++line) text += line % 7 == 0 ? "y = SIZE;\r" : "x = SIZE + 1;\r\n";
  text += "int e = LATE;\r\n$define LATE 3\r\nint d = LATE;\r\n/* a long comment\r\n";
  for (int line = 0; line < 1000; ++line) text += "   comment text\r\n";
  text += "   LATE */\r\nchar *s = \"LATE\";\r\n$define LATE 4\r\n";
  // The editor's position of the first byte of needle, and the line zpp names there.
  auto editor_position = [&](const std::string& needle, std::size_t skip) {
    const std::size_t at = text.find(needle) + skip;
    int line = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (text[i] == '\n' || text[i] == '\r') ++line, start = i + 1;
    }
    return std::pair{line, static_cast<int>(at - start)};
  };
  auto zpp_line = [&](const std::string& needle) {
    return "src/main.c:" + std::to_string(1 + std::count(text.begin(), text.begin() + text.find(needle), '\n'));
  };
  open("src/main.c", text);
  struct row {
    const char* name;
    std::string needle;
    std::size_t skip;
    std::vector<std::string> parts;
  };
  const row rows[] = {
      {"replaced", "LATE;\r\n/*", 0, {"`3`", zpp_line("$define LATE 3")}},
      {"defined only further down", "LATE;\r\n$define", 0, {"further down", zpp_line("$define LATE 3")}},
      {"in a comment opened 16 KiB above", "LATE */", 0, {"comment", zpp_line("/* a long")}},
      {"in a literal", "LATE\";", 0, {"literal", zpp_line("char *s")}},
      {"an ignored definition", "$define LATE 4", 9, {"ignored", "`3`", zpp_line("$define LATE 3")}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto [line, character] = editor_position(r.needle, r.skip);
    std::string hover = hover_text(line, character);
    for (const std::string& part : r.parts) EXPECT_TRUE(contains(hover, part)) << part << " in " << hover;
  }
}

// On a $define line, a word after the defined name that names a definition
// of its own is about that name, not the line's: LATER in "$define B 2
// LATER" is defined only further down, and its definition is there.
TEST_F(ProtocolFeatures, AWordAfterTheDefinedNameIsAboutItselfNotTheLine) {
  open("src/after.c", "$define B 2 LATER\n$define LATER 3\nLATER\n");
  auto hover = [&](int character) {
    json answer = client.request("textDocument/hover", at("src/after.c", 0, character))["result"];
    return answer.is_null() ? std::string("(none)") : answer["contents"]["value"].get<std::string>();
  };
  EXPECT_TRUE(contains(hover(14), "**LATER**")) << hover(14);
  EXPECT_TRUE(contains(hover(14), "further down")) << hover(14);
  EXPECT_TRUE(contains(hover(8), "**B**")) << hover(8);
  EXPECT_TRUE(contains(hover(1), "**B**")) << "the directive word still means the line: " << hover(1);
  json definition = client.request("textDocument/definition", at("src/after.c", 0, 14))["result"];
  EXPECT_EQ(definition["range"]["start"]["line"], 1) << definition.dump();
}

// Definition leads from a name to its winning $define, and from an $include
// to the file zpp opens through the -I of zpp_flags.txt.
TEST_F(ProtocolFeatures, DefinitionLeadsToTheWinnerAndToTheIncludedFile) {
  open("src/main.c", main_text);
  json from_name = client.request("textDocument/definition", at("src/main.c", 6, 17))["result"];
  EXPECT_EQ(from_name["uri"], uri("inc/defs.h"));
  EXPECT_EQ(from_name["range"]["start"], json({{"line", 0}, {"character", 8}}));
  EXPECT_EQ(from_name["range"]["end"], json({{"line", 0}, {"character", 12}}));
  json from_ignored = client.request("textDocument/definition", at("src/main.c", 7, 9))["result"];
  EXPECT_EQ(from_ignored["uri"], uri("inc/defs.h"));
  json from_include = client.request("textDocument/definition", at("src/main.c", 0, 11))["result"];
  EXPECT_EQ(from_include["uri"], uri("inc/defs.h"));
  EXPECT_TRUE(client.request("textDocument/definition", at("src/main.c", 1, 1))["result"].is_null());
}

// References are the places where the name was replaced, with its definition on request.
TEST_F(ProtocolFeatures, ReferencesListEveryReplacement) {
  open("src/main.c", main_text);
  enum context_kind { without_declaration, with_declaration, empty_context, no_context };
  auto lines_of = [&](context_kind kind) {
    json params = at("src/main.c", 1, 7);
    if (kind == with_declaration || kind == without_declaration)
      params["context"] = {{"includeDeclaration", kind == with_declaration}};
    if (kind == empty_context) params["context"] = json::object();
    std::vector<std::pair<std::string, int>> places;
    json answer = client.request("textDocument/references", params);
    for (const json& location : answer["result"])
      places.push_back({location["uri"].get<std::string>(), location["range"]["start"]["line"].get<int>()});
    return places;
  };
  using places = std::vector<std::pair<std::string, int>>;
  const places replaced{{uri("src/main.c"), 1}, {uri("src/main.c"), 6}};
  EXPECT_EQ(lines_of(without_declaration), replaced);
  // With the declaration, every $define of the name: the one zpp ignores on line 7 too.
  EXPECT_EQ(lines_of(with_declaration), (places{{uri("inc/defs.h"), 0}, {uri("src/main.c"), 7}, {uri("src/main.c"), 1},
                                                {uri("src/main.c"), 6}}));
  // A context without includeDeclaration, or none, asks for no declaration.
  EXPECT_EQ(lines_of(empty_context), replaced);
  EXPECT_EQ(lines_of(no_context), replaced);
}

TEST_F(ProtocolFeatures, DocumentSymbolsAreTheDirectivesOfTheDocument) {
  open("src/main.c", main_text);
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri("src/main.c")}}}})["result"];
  std::vector<std::string> seen;
  for (const json& symbol : symbols)
    seen.push_back(symbol["name"].get<std::string>() + "=" + symbol.value("detail", "") + "@" +
                   std::to_string(symbol["range"]["start"]["line"].get<int>()));
  EXPECT_EQ(seen, (std::vector<std::string>{"defs.h=$include@0", "LATER=7@5", "SIZE=1@7"}));
}

// A $define line's span runs to its last byte, the value's last one, before
// an LF or a CR LF; the cursor on the line's LF still means it.
TEST_F(ProtocolFeatures, ADefineLineRunsToItsLastByte) {
  open("src/last.c", "$define LATER 7\nLATER\n$define CR 42\r\nCR\r\n$define END 9 ");
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri("src/last.c")}}}})["result"];
  ASSERT_EQ(symbols.size(), 3u) << symbols.dump();
  EXPECT_EQ(symbols[2]["range"]["end"], (json{{"line", 4}, {"character", 14}})) << symbols[2].dump();
  EXPECT_EQ(symbols[0]["range"]["end"], (json{{"line", 0}, {"character", 15}})) << symbols[0].dump();
  EXPECT_EQ(symbols[1]["range"]["end"], (json{{"line", 2}, {"character", 13}})) << symbols[1].dump();
  json hover = client.request("textDocument/hover", at("src/last.c", 0, 15))["result"];
  ASSERT_FALSE(hover.is_null()) << "the hover on the line's LF";
  EXPECT_TRUE(contains(hover["contents"]["value"].get<std::string>(), "**LATER**")) << hover.dump();
}

// The tokens colour the text as zpp scans it; the legend gives their names.
TEST_F(ProtocolFeatures, SemanticTokensFollowTheScan) {
  open("src/main.c", main_text);
  json data = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri("src/main.c")}}}})["result"]["data"];
  const std::vector<std::string> legend = {"macro", "comment", "string", "keyword"};
  std::vector<std::string> tokens;
  std::uint32_t line = 0, start = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    std::uint32_t delta_line = data[i], delta_start = data[i + 1];
    start = delta_line == 0 ? start + delta_start : delta_start;
    line += delta_line;
    tokens.push_back(std::to_string(line) + ":" + std::to_string(start) + "+" + data[i + 2].dump() + " " +
                     legend.at(data[i + 3].get<std::size_t>()));
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"0:0+8 keyword", "1:6+4 macro", "2:0+23 comment", "3:10+6 string",
                                              "5:0+7 keyword", "6:8+5 macro", "6:16+4 macro", "7:0+7 keyword"}));

  // "$x" is no directive and vanishes; the quote right after it opens a
  // literal, and the literal's token starts at that quote.
  open("src/quote.c", "$define B 1\n$x\"A B\"\nB\n");
  data = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri("src/quote.c")}}}})["result"]["data"];
  EXPECT_EQ(data, (json{0, 0, 7, 3, 0, 1, 0, 2, 3, 0, 0, 2, 5, 2, 0, 1, 0, 1, 0, 0})) << data.dump();
}

// Diagnostics follow the editor's text, saved or not, carry zpp's own
// words, and an error inside an included file stands on the $include line
// with related information pointing into the header.
TEST_F(ProtocolFeatures, DiagnosticsFollowTheUnsavedTextAndPointIntoHeaders) {
  EXPECT_EQ(open("src/main.c", main_text).size(), 1u) << "the ignored definition's warning";
  json position = {{"line", 2}, {"character", 0}};
  json insertion = {{"range", {{"start", position}, {"end", position}}}, {"text", "$include \"bad.h\"\n"}};
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("src/main.c")}, {"version", 2}}},
                                          {"contentChanges", json::array({insertion})}});
  json diagnostics = client.diagnostics_for(uri("src/main.c"));
  json error;
  for (const json& diagnostic : diagnostics)
    if (diagnostic["severity"] == 1) error = diagnostic;
  ASSERT_FALSE(error.is_null()) << diagnostics.dump();
  EXPECT_EQ(error["message"], "cannot open gone.h");
  EXPECT_EQ(error["range"]["start"]["line"], 2);
  ASSERT_EQ(error["relatedInformation"].size(), 1u);
  EXPECT_EQ(error["relatedInformation"][0]["location"]["uri"], uri("inc/bad.h"));
  EXPECT_EQ(error["relatedInformation"][0]["location"]["range"]["start"]["line"], 1);

  // A whole-text change that mends it clears the error.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("src/main.c")}, {"version", 3}}},
                                          {"contentChanges", {{{"text", "$include \"defs.h\"\nint x = SIZE;\n"}}}}});
  EXPECT_EQ(client.diagnostics_for(uri("src/main.c")), json::array());
  EXPECT_TRUE(contains(hover_text(1, 9), "`512`"));
}

// Each diagnostic covers the bytes it is about and names its kind; a
// message inside a header stands on the $include's file name and points at
// the bytes in the header, an ignored definition at the definition in force.
TEST_F(ProtocolFeatures, DiagnosticsCoverTheBytesTheyAreAbout) {
  struct place {
    std::string file;
    int line, begin, end;  // on one line: [begin, end) in characters
  };
  struct row {
    const char* name;
    std::string text;
    const char* code;
    place range;
    std::vector<place> related;
  };
  const row rows[] = {
      {"the apostrophe that opened a literal", "x = it's;\nint y;\n", "open-single-quoted", {"", 0, 6, 7}, {}},
      {"the quote that opened a literal", "a;\nputs(\"open);\n", "open-double-quoted", {"", 1, 5, 6}, {}},
      {"the comment's opening", "x /* open\n", "open-comment", {"", 0, 2, 4}, {}},
      {"the ignored name, after CR LF", "$define A 1\r\n$define A 2\r\n", "redefinition", {"", 1, 8, 9},
       {{"src/main.c", 0, 8, 9}}},
      {"the text after the value", "$define A 1  tail \n", "text-after-value", {"", 0, 13, 17}, {}},
      {"the directive word", "$if x\n", "not-a-directive", {"", 0, 0, 3}, {}},
      {"a define cut by the end", "$define A", "define-syntax", {"", 0, 0, 7}, {}},
      {"an include without quotes", "$include defs.h\n", "invalid-include", {"", 0, 0, 8}, {}},
      {"the include's file name", "x;\n$include \"nope.h\"\n", "include-not-found", {"", 1, 10, 16}, {}},
      {"inside a header", "$include \"bad.h\"\n", "include-not-found", {"", 0, 10, 15}, {{"inc/bad.h", 1, 10, 16}}},
      {"two includes deep", "x;\n$include \"outer.h\"\n", "include-not-found", {"", 1, 10, 17},
       {{"inc/bad.h", 1, 10, 16}}},
  };
  auto expect_at = [&](const json& range, const place& want) {
    EXPECT_EQ(range["start"], json({{"line", want.line}, {"character", want.begin}})) << range.dump();
    EXPECT_EQ(range["end"], json({{"line", want.line}, {"character", want.end}})) << range.dump();
  };
  int version = 1;
  open("src/main.c", "");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("src/main.c")}, {"version", ++version}}},
                                            {"contentChanges", {{{"text", r.text}}}}});
    json diagnostics = client.diagnostics_for(uri("src/main.c"));
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    const json& diagnostic = diagnostics[0];
    EXPECT_EQ(diagnostic["code"], r.code);
    EXPECT_EQ(diagnostic["source"], "zpp");
    expect_at(diagnostic["range"], r.range);
    const json related = diagnostic.value("relatedInformation", json::array());
    ASSERT_EQ(related.size(), r.related.size()) << diagnostic.dump();
    for (std::size_t i = 0; i < related.size(); ++i) {
      EXPECT_EQ(related[i]["location"]["uri"], uri(r.related[i].file));
      expect_at(related[i]["location"]["range"], r.related[i]);
    }
  }
}

// A fatal end of the scan is a diagnostic; the server answers on.
TEST_F(ProtocolFeatures, AFatalEndOfTheScanIsADiagnostic) {
  json diagnostics = open("src/main.c", "$include \"defs.h\"\n$define SIZE");
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["message"], "error parsing define");
  EXPECT_EQ(diagnostics[0]["severity"], 1);
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
}

// A message with no place in any file is an Error on the document's first
// line: the run refuses a document whose name is 4,096 bytes or more, as
// zpp cannot open it.
TEST_F(ProtocolFeatures, AMessageWithNoPlaceIsAnErrorOnTheFirstLine) {
  std::string name = "src/";
  while (name.size() < 4096) name += "d/";
  name += "x.c";
  const json diagnostics = open(name, "$define A 1\nA\n");
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump().substr(0, 300);
  EXPECT_EQ(diagnostics[0]["message"].get<std::string>().rfind("cannot open ", 0), 0u) << diagnostics[0]["message"];
  EXPECT_EQ(diagnostics[0]["severity"], 1);
  EXPECT_EQ(diagnostics[0]["range"]["start"], json({{"line", 0}, {"character", 0}}));
}

// Diagnostics are published once for each change, not again for each
// request that reuses the analysis.
TEST_F(ProtocolFeatures, DiagnosticsArePublishedOncePerChange) {
  open("src/main.c", main_text);
  auto hovers_then_count = [&] {
    for (int i = 0; i < 3; ++i) hover_text(1, 7);
    client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri("src/main.c")}}}});
    int published = 0;
    for (const json& message : client.notifications)
      if (message["method"] == "textDocument/publishDiagnostics") ++published;
    client.notifications.clear();
    return published;
  };
  EXPECT_EQ(hovers_then_count(), 0) << "published again after the open";
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("src/main.c")}, {"version", 2}}},
                                          {"contentChanges", {{{"text", "$define A 1\nA\n"}}}}});
  client.diagnostics_for(uri("src/main.c"));
  EXPECT_EQ(hovers_then_count(), 0) << "published again after the change";
}

// A source whose output name is a second name of it is refused as zpp
// refuses it: its one diagnostic is zpp's message, and nothing is replaced.
TEST_F(ProtocolFeatures, ASourceHardLinkedAsItsOutputIsRefused) {
  std::filesystem::create_hard_link(root + "/src/main.c", root + "/src/main.p");
  const json diagnostics = open("src/main.c", main_text);
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["message"], "will not overwrite src/main.c");
  EXPECT_EQ(diagnostics[0]["severity"], 1);
  EXPECT_FALSE(contains(hover_text(1, 7), "`512`"));
  EXPECT_EQ(read_file(root + "/src/main.c"), main_text);
}

// An included file open in the editor is read from the editor's text, and
// a change to it is seen by the document that includes it.
TEST_F(ProtocolFeatures, AnOpenHeaderIsReadFromTheEditor) {
  open("src/main.c", main_text);
  open("inc/defs.h", "$define SIZE 1024\n");
  EXPECT_TRUE(contains(hover_text(1, 7), "`1024`"));
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("inc/defs.h")}, {"version", 2}}},
                                          {"contentChanges", {{{"text", "$define SIZE 2048\n"}}}}});
  EXPECT_TRUE(contains(hover_text(1, 7), "`2048`"));
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri("inc/defs.h")}}}});
  EXPECT_TRUE(contains(hover_text(1, 7), "`512`")) << "closed, the header is read from disk again";
}

// A header is read as zpp reads it when a source includes it, directly or
// through another header: in the context of the open source opened or
// changed last, at its first inclusion; alone while no open source includes
// it.
TEST_F(ProtocolFeatures, AHeaderIsReadInTheContextOfItsIncluder) {
  write_file(root + "/inc/mid.h", "$include \"uses.h\"\n");
  const std::string header = "int n = COUNT;\n$define COUNT 4\n";
  const std::string main = "$define COUNT 3\n$include \"mid.h\"\n$include \"mid.h\"\n";
  auto header_hover = [&] {
    json hover = client.request("textDocument/hover", at("inc/uses.h", 0, 9))["result"];
    return hover.is_null() ? std::string("(none)") : hover["contents"]["value"].get<std::string>();
  };

  EXPECT_EQ(open("inc/uses.h", header), json::array()) << "alone, COUNT is defined after its use";
  EXPECT_TRUE(contains(header_hover(), "further down")) << header_hover();

  open("src/main.c", main);
  const json diagnostics = client.diagnostics_for(uri("inc/uses.h"));
  ASSERT_EQ(diagnostics.size(), 1u) << "the context's definition comes first: " << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["code"], "redefinition");
  EXPECT_EQ(diagnostics[0]["range"]["start"], json({{"line", 1}, {"character", 8}}));
  EXPECT_EQ(diagnostics[0]["relatedInformation"][0]["location"]["uri"], uri("src/main.c"));
  std::string hover = header_hover();
  EXPECT_TRUE(contains(hover, "`3`") && contains(hover, "src/main.c:1") && contains(hover, "as src/main.c includes")) << hover;
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri("inc/uses.h")}}}})["result"];
  EXPECT_EQ(symbols.size(), 1u) << "the second inclusion adds nothing: " << symbols.dump();

  // The source opened or changed last gives the context.
  open("src/other.c", "$define COUNT 9\n$include \"uses.h\"\n");
  hover = header_hover();
  EXPECT_TRUE(contains(hover, "`9`") && contains(hover, "as src/other.c includes")) << hover;
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("src/main.c")}, {"version", 2}}},
                                          {"contentChanges", {{{"text", "$define COUNT 5\n" + main}}}}});
  EXPECT_TRUE(contains(header_hover(), "`5`")) << header_hover();
}

// A value read from a header on disk shows the bytes zpp writes: those that
// are not UTF-8 escaped, not replaced by U+FFFD; UTF-8 as it is.
TEST_F(ProtocolFeatures, AHoverShowsBytesThatAreNotUtf8Escaped) {
  write_file(root + "/inc/raw.h", "$define RAW a\xff\xfe" "b\n$define WIDE \xc3\xa9\n");
  open("src/main.c", "$include \"raw.h\"\nRAW WIDE\n");
  EXPECT_TRUE(contains(hover_text(1, 1), "`a\\xff\\xfeb`")) << hover_text(1, 1);
  EXPECT_TRUE(contains(hover_text(1, 5), "`\xc3\xa9`")) << hover_text(1, 5);
}

// Positions count UTF-16 units by default and bytes when UTF-8 was agreed,
// and CR LF ends one line.
TEST(ProtocolPositions, HoverFindsTheNameInEitherEncoding) {
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  // Text the editor sends is UTF-8; bytes that are not come only from disk.
  const std::string text = "$define N 5\n/*\xc3\xa9\xf0\x9f\x98\x80*/ N\r\nN\n";
  write_file(root + "/doc.c", text);
  struct row {
    const char* name;
    json capabilities;
    int character;  // of N on line 1
  };
  const row rows[] = {
      {"UTF-16", json::object(), 8},
      {"UTF-8", {{"general", {{"positionEncodings", {"utf-8"}}}}}, 11},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    lsp_client client(root);
    client.initialize({{"rootUri", file_uri(root)}, {"capabilities", r.capabilities}});
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", file_uri(root + "/doc.c")}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    json params = {{"textDocument", {{"uri", file_uri(root + "/doc.c")}}}, {"position", {{"line", 1}, {"character", r.character}}}};
    json hover = client.request("textDocument/hover", params)["result"];
    ASSERT_FALSE(hover.is_null());
    EXPECT_EQ(hover["range"]["start"]["character"], r.character);
    EXPECT_EQ(hover["range"]["end"]["character"], r.character + 1);
    params["position"] = {{"line", 2}, {"character", 0}};
    EXPECT_FALSE(client.request("textDocument/hover", params)["result"].is_null()) << "the line after CR LF";
  }
}
