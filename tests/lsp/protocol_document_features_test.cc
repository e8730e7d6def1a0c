// Completion, document highlight, inlay hints and document links on a
// small tree with a zpp_flags.txt, as an editor asks for them; and
// completion against the zpp binary: at random places of a random
// document, the names offered are exactly those zpp replaces there, each
// with the value zpp writes for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/lsp/analysis_fixture.h"

using nlohmann::json;

namespace {

// src/main.c runs from the tree's top, where zpp_flags.txt names inc/.
const char* const main_text =
    "$include \"defs.h\"\n"           // 0
    "int a[SIZE];\n"                  // 1
    "/* SIZE in a comment */\n"       // 2
    "char *s = \"SIZE\";\n"           // 3
    "int b = LATER;\n"                // 4
    "$define LATER 7\n"               // 5
    "int c = LATER + SIZE;\n"         // 6
    "$define SIZE 1\n"                // 7, ignored: SIZE is defined already
    "// it's LATER, in a literal\n"   // 8, the apostrophe opens a literal to the next one
    "x = LATER; '\n"                  // 9
    "/* open to the end ";            // 10

std::vector<std::string> labels_of(const json& items) {
  std::vector<std::string> labels;
  for (const json& item : items) labels.push_back(item["label"]);
  std::sort(labels.begin(), labels.end());
  return labels;
}

class DocumentFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.work().string();
    write_file(root + "/zpp_flags.txt", "-Iinc\n");
    write_file(root + "/inc/defs.h", "$define SIZE 512\n");
    write_file(root + "/inc/sub/deep.h", "");
    // A name past ASCII, from its UTF-8 bytes (a plain string would be read
    // in the ANSI code page on Windows).
    write_file(scratch.work() / std::filesystem::path(u8"inc/sub/gr\u00f6\u00dfe.h"), "");
    write_file(root + "/inc/both.h", "");
    write_file(root + "/both.h", "");
    write_file(root + "/src/near.h", "");
  }

  void start(json options = json::object()) {
    client.initialize({{"rootUri", file_uri(root)}, {"initializationOptions", options}});
  }

  void open(const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri("src/main.c")}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  }

  std::string uri(const std::string& name) const { return file_uri(root + "/" + name); }

  json at(int line, int character) const {
    return {{"textDocument", {{"uri", uri("src/main.c")}}}, {"position", {{"line", line}, {"character", character}}}};
  }

  json whole_document() const {
    return {{"textDocument", {{"uri", uri("src/main.c")}}},
            {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 99}, {"character", 0}}}}}};
  }

  scratch_directory scratch;
  std::string root;
  lsp_client client{scratch.work().string()};
};

using labels = std::vector<std::string>;

}  // namespace

// Names are offered where zpp replaces them, with what it replaces them by.
TEST_F(DocumentFeatures, CompletionOffersTheNamesInForceInCodeOnly) {
  start();
  open(main_text);
  struct row {
    const char* name;
    int line, character;
    labels expected;
  };
  const row rows[] = {
      {"before the include", 0, 0, {}},
      {"after the include", 1, 6, {"SIZE"}},
      {"above the $define", 4, 8, {"SIZE"}},
      {"after the $define", 6, 8, {"LATER", "SIZE"}},
      {"in a comment", 2, 5, {}},
      {"in a double-quoted literal", 3, 12, {}},
      {"in a literal an apostrophe in a // comment opened", 9, 4, {}},
      {"right after the literal closes", 9, 13, {"LATER", "SIZE"}},
      {"in a $define's own words", 5, 10, {}},
      {"in a comment still open at the end", 10, 19, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(labels_of(client.request("textDocument/completion", at(r.line, r.character))["result"]), r.expected);
  }
  json items = client.request("textDocument/completion", at(6, 8))["result"];
  for (const json& item : items) {
    SCOPED_TRACE(item.dump());
    if (item["label"] == "SIZE") {
      EXPECT_EQ(item["detail"], "512") << "the winner's value, not the ignored one's";
      EXPECT_EQ(item["documentation"], "defined at inc/defs.h:1");
    } else {
      EXPECT_EQ(item["detail"], "7");
      EXPECT_EQ(item["documentation"], "defined at src/main.c:6");
    }
  }
}

// The place each item and hint names is the line zpp counts (LFs, so a lone
// CR ends no line), in a long header and far down a long document, for
// every one of many places named in one answer.
TEST_F(DocumentFeatures, ManyPlacesInOneAnswerNameTheLinesZppCounts) {
  std::string header;
  for (int n = 0; n < 300; ++n)
    header += "$define H" + std::to_string(n) + " " + std::to_string(n) + (n % 3 == 0 ? "\r\na\rb\n" : "\n");
  write_file(root + "/inc/long.h", header);
  std::string text = "$include \"long.h\"\n";
  for (int line = 0; line < 2000; ++line) text += line % 5 == 0 ? "q\rq = H5;\r\n" : "y = H5; /* c */\r\n";
  text += "$define LOW 1\r\nz = LOW + H299;\r\n/* H7 in a comment */\r\n";
  auto zpp_line = [](const std::string& in, const std::string& needle) {
    return std::to_string(1 + std::count(in.begin(), in.begin() + in.find(needle), '\n'));
  };
  // The editor's last line: every line end counts, a lone CR too.
  int last_line = 0;
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n' || (text[at] == '\r' && text[at + 1] != '\n')) ++last_line;
  start();
  open(text);

  const json items = client.request("textDocument/completion", at(last_line, 0))["result"];
  ASSERT_EQ(items.size(), 301u);
  for (const json& item : items) {
    SCOPED_TRACE(item.dump());
    const std::string name = item["label"];
    const std::string expected = name == "LOW" ? "src/main.c:" + zpp_line(text, "$define LOW")
                                               : "inc/long.h:" + zpp_line(header, "$define " + name + " ");
    EXPECT_EQ(item["documentation"], "defined at " + expected);
  }

  json bottom = whole_document();
  bottom["range"] = {{"start", {{"line", last_line - 2}, {"character", 0}}}, {"end", {{"line", last_line}, {"character", 0}}}};
  std::vector<std::string> tooltips;
  const json hints = client.request("textDocument/inlayHint", bottom)["result"];
  for (const json& hint : hints) tooltips.push_back(hint["tooltip"]);
  EXPECT_EQ(tooltips, (labels{"defined at src/main.c:" + zpp_line(text, "$define LOW"),
                              "defined at inc/long.h:" + zpp_line(header, "$define H299 "),
                              "in a comment opened at src/main.c:" + zpp_line(text, "/* H7")}));
}

// After a '$' in the first column the keywords; after `$include "` the
// files zpp would find from the run's directory and -I, not from the
// document's folder, each name once.
TEST_F(DocumentFeatures, CompletionOffersKeywordsAndTheFilesZppWouldFind) {
  start();
  struct row {
    const char* name;
    const char* text;  // an $include not yet closed reads on to the next quote, so each row has its own
    int line, character;
    labels expected;
  };
  const row rows[] = {
      {"a lone $", "$\n", 0, 1, {"define", "include"}},
      {"a keyword begun", "$define N 1\n$inc\n", 1, 4, {"define", "include"}},
      {"several $ and no keyword yet", "$$", 0, 2, {"define", "include"}},
      {"a $ in a comment", "/*\n$\n*/\n", 1, 1, {}},
      {"an include's name", "$include \"", 0, 10, {"both.h", "defs.h", "inc/", "src/", "sub/", "zpp_flags.txt"}},
      {"a folder of an include directory, a name past ASCII in it", "$include \"sub/\n", 0, 14,
       {"deep.h", "gr\xc3\xb6\xc3\x9f" "e.h"}},
      {"a closed name", "$include \"defs.h\" \n", 0, 18, {"SIZE"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    open(r.text);
    EXPECT_EQ(labels_of(client.request("textDocument/completion", at(r.line, r.character))["result"]), r.expected);
  }
  open("$include \"");
  const json items = client.request("textDocument/completion", at(0, 10))["result"];
  for (const json& item : items)
    if (item["label"] == "both.h") {
      EXPECT_EQ(item["detail"], "./both.h") << "zpp opens the one in \".\" first";
    }
  open("$inc");
  json keyword = client.request("textDocument/completion", at(0, 4))["result"][0];
  EXPECT_EQ(keyword["textEdit"]["range"]["start"], json({{"line", 0}, {"character", 1}})) << "replaces \"inc\"";
  open("$$");
  EXPECT_EQ(client.request("textDocument/completion", at(0, 2))["result"][0]["textEdit"]["range"]["start"],
            json({{"line", 0}, {"character", 2}}))
      << "every $ stays";
  open("$include \"sub/");
  json file = client.request("textDocument/completion", at(0, 14))["result"][0];
  EXPECT_EQ(file["textEdit"]["range"]["start"], json({{"line", 0}, {"character", 14}})) << "keeps \"sub/\"";
}

// Highlights are the places zpp replaces the name, and its $define lines;
// the name in a comment, a literal or above its definition is not that macro.
TEST_F(DocumentFeatures, HighlightMarksTheReplacedPlacesAndTheDefinitions) {
  start();
  open(main_text);
  for (int character : {9, 16}) {  // from a replaced LATER and from its $define
    json params = character == 9 ? at(6, 9) : at(5, 9);
    std::vector<std::string> seen;
    const json highlights = client.request("textDocument/documentHighlight", params)["result"];
    for (const json& highlight : highlights)
      seen.push_back(std::to_string(highlight["range"]["start"]["line"].get<int>()) + ":" +
                     std::to_string(highlight["range"]["start"]["character"].get<int>()) + " " +
                     (highlight["kind"] == 3 ? "write" : "read"));
    EXPECT_EQ(seen, (labels{"5:8 write", "6:8 read"}));
  }
  std::vector<int> size_lines;
  const json size_highlights = client.request("textDocument/documentHighlight", at(1, 7))["result"];
  for (const json& highlight : size_highlights)
    size_lines.push_back(highlight["range"]["start"]["line"]);
  EXPECT_EQ(size_lines, (std::vector<int>{1, 6, 7})) << "the header's $define is in another document";
}

// Values after replaced names, "not replaced" after defined names zpp leaves
// alone, "ignored" after a $define of a name defined already.
TEST_F(DocumentFeatures, InlayHintsShowValuesAndNamesLeftAlone) {
  start();
  open(main_text);
  std::vector<std::string> seen;
  const json hints = client.request("textDocument/inlayHint", whole_document())["result"];
  for (const json& hint : hints)
    seen.push_back(std::to_string(hint["position"]["line"].get<int>()) + ":" +
                   std::to_string(hint["position"]["character"].get<int>()) + " " + hint["label"].get<std::string>());
  EXPECT_EQ(seen, (labels{"1:10 = 512", "2:7 not replaced", "3:15 not replaced", "4:13 not replaced", "6:13 = 7",
                          "6:20 = 512", "7:14 ignored", "8:13 not replaced", "9:9 not replaced"}));
  json range = whole_document();
  range["range"] = {{"start", {{"line", 6}, {"character", 0}}}, {"end", {{"line", 7}, {"character", 0}}}};
  EXPECT_EQ(client.request("textDocument/inlayHint", range)["result"].size(), 2u) << "only the lines asked for";
  json above = client.request("textDocument/inlayHint", range)["result"];
  EXPECT_EQ(above[0]["tooltip"], "defined at src/main.c:6");
  for (const json& hint : hints)
    if (hint["label"] == "ignored") {
      EXPECT_EQ(hint["tooltip"], "SIZE is already defined as 512 at inc/defs.h:1: zpp keeps the first definition");
    }
}

TEST_F(DocumentFeatures, InlayHintReasonsSayWhyTheNameIsLeftAlone) {
  start();
  open(main_text);
  std::vector<std::string> reasons;
  const json hints = client.request("textDocument/inlayHint", whole_document())["result"];
  for (const json& hint : hints)
    if (hint["label"] == "not replaced") reasons.push_back(hint["tooltip"]);
  EXPECT_EQ(reasons, (labels{"in a comment opened at src/main.c:3", "in a double-quoted literal opened at src/main.c:4",
                             "defined only further down, at src/main.c:6",
                             "in a single-quoted literal opened at src/main.c:9",
                             "in a single-quoted literal opened at src/main.c:9"}));
}

TEST_F(DocumentFeatures, EachInlayHintKindCanBeTurnedOff) {
  struct row {
    const char* name;
    json options;
    std::size_t values, left_alone, ignored;
  };
  const row rows[] = {
      {"values off", {{"inlayHints", {{"values", false}}}}, 0, 5, 1},
      {"left alone off", {{"inlayHints", {{"leftAlone", false}}}}, 3, 0, 1},
      {"ignored off", {{"inlayHints", {{"ignored", false}}}}, 3, 5, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    lsp_client own(scratch.work().string());
    own.initialize({{"rootUri", file_uri(root)}, {"initializationOptions", r.options}});
    own.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri("src/main.c")}, {"languageId", "c"},
                                                         {"version", 1}, {"text", main_text}}}});
    std::size_t values = 0, left_alone = 0, ignored = 0;
    const json hints = own.request("textDocument/inlayHint", whole_document())["result"];
    for (const json& hint : hints)
      ++(hint["label"] == "not replaced" ? left_alone : hint["label"] == "ignored" ? ignored : values);
    EXPECT_EQ(values, r.values);
    EXPECT_EQ(left_alone, r.left_alone);
    EXPECT_EQ(ignored, r.ignored);
  }
}

// A value read from disk may hold bytes that are not UTF-8; they reach
// the editor escaped, as in a hover, instead of failing the answer.
TEST_F(DocumentFeatures, ValuesThatAreNotUtf8AreShownEscaped) {
  write_file(root + "/inc/raw.h", "$define RAW a\xff" "b\n");
  start();
  open("$include \"raw.h\"\nRAW \n");
  const json items = client.request("textDocument/completion", at(1, 4))["result"];
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["detail"], "a\\xffb");
  const json hints = client.request("textDocument/inlayHint", whole_document())["result"];
  ASSERT_EQ(hints.size(), 1u) << hints.dump();
  EXPECT_EQ(hints[0]["label"], "= a\\xffb");
}

// Each $include that opened a file links its name to that file; one that
// opened nothing has no link.
TEST_F(DocumentFeatures, DocumentLinksLeadToTheFilesZppOpens) {
  start();
  open("$include \"defs.h\"\n$include \"both.h\"\n$include \"sub/deep.h\"\n");
  std::vector<std::string> seen;
  const json links = client.request("textDocument/documentLink", {{"textDocument", {{"uri", uri("src/main.c")}}}})["result"];
  for (const json& link : links)
    seen.push_back(std::to_string(link["range"]["start"]["line"].get<int>()) + ":" +
                   std::to_string(link["range"]["start"]["character"].get<int>()) + " " + link["target"].get<std::string>());
  EXPECT_EQ(seen, (labels{"0:10 " + uri("inc/defs.h"), "1:10 " + uri("both.h"), "2:10 " + uri("inc/sub/deep.h")}));
  open("$include \"gone.h\"\n");
  EXPECT_EQ(client.request("textDocument/documentLink", {{"textDocument", {{"uri", uri("src/main.c")}}}})["result"],
            json::array());
}

namespace {

const char* const header_text = "$define SIZE 512\n$define Q \"q\"\n$define A it's\n";
const char* const names[] = {"A", "B", "SIZE", "Q", "LATE", "x", "B2"};

std::string random_document(std::mt19937& random) {
  auto pick = [&](unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random); };
  auto name = [&] { return std::string(names[pick(std::size(names))]); };
  static const char* const values[] = {"1", "2048", "a+b", "\"s\"", "y", "B"};
  std::string text;
  const std::string line_end = pick(2) ? "\r\n" : "\n";
  for (int line = 0; line < 16; ++line) {
    switch (pick(9)) {
      case 0:
      case 1: text += "$define " + name() + " " + values[pick(std::size(values))]; break;
      case 2: text += "$include \"defs.h\""; break;
      case 3: text += "int " + name() + " = " + name() + "; /* " + name() + " */"; break;
      case 4: text += "// it's " + name(); break;
      case 5: text += "printf(\"" + name() + " %d\", " + name() + ");"; break;
      case 6: text += "/* open " + name(); break;
      case 7: text += name() + " */ " + name(); break;
      default: text += "c = '" + name() + "' + " + name(); break;
    }
    text += line_end;
  }
  return text;
}

class CompletionAgainstZpp : public testing::TestWithParam<unsigned> {};

}  // namespace

// A probe "ZQk" + every name + "ZQk" put in at a random place is scanned
// in the state the scan had there: zpp writes a name's value exactly when
// completion at that place offers the name, and the value is the item's
// detail, so the list holds exactly the names in force. At a line's start
// the probe is a line of its own (a directive after it stays in the first
// column); elsewhere it is a stretch of the line with a blank each side, on
// no directive line (it would become part of the directive) and never
// between the two bytes of "/*" or "*/" (it would split the comment's mark).
TEST_P(CompletionAgainstZpp, TheNamesOfferedAreThoseZppReplaces) {
  std::mt19937 random(GetParam());
  const std::string text = random_document(random);
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\n' && at + 1 < text.size()) starts.push_back(at + 1);
  struct probe {
    int line, character;
    std::size_t offset;
    std::string tag;
  };
  std::vector<probe> probes;
  for (int k = 0; k < 12; ++k) {
    const int line = std::uniform_int_distribution<int>(0, static_cast<int>(starts.size()) - 1)(random);
    const std::size_t start = starts[static_cast<std::size_t>(line)];
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
    const int character = random() % 3 == 0 ? 0 : std::uniform_int_distribution<int>(0, static_cast<int>(length))(random);
    const std::size_t offset = start + static_cast<std::size_t>(character);
    if (character > 0) {
      if (text[start] == '$') continue;
      const std::string around = text.substr(offset - 1, 2);
      if (around == "/*" || around == "*/") continue;
    }
    if (std::any_of(probes.begin(), probes.end(), [&](const probe& p) { return p.offset == offset; })) continue;
    probes.push_back({line, character, offset, "ZQ" + std::to_string(k)});
  }
  std::string all_names;
  for (const char* name : names) all_names += std::string(" ") + name;
  std::sort(probes.begin(), probes.end(), [](const probe& a, const probe& b) { return a.offset > b.offset; });
  std::string probed = text;
  for (const probe& p : probes)
    probed.insert(p.offset, p.character == 0 ? p.tag + all_names + " " + p.tag + "\n" : " " + p.tag + all_names + " " + p.tag + " ");

  const analysis_tree tree({{"zpp_flags.txt", "-Iinc\n"}, {"inc/defs.h", header_text}, {"doc.c", probed}});
  const zpp_result zpp = run_zpp(tree, "doc.c", {"inc"});
  ASSERT_TRUE(zpp.output_exists) << probed;

  lsp_client client(tree.work().string());
  client.initialize({{"rootUri", file_uri(tree.work().string())}});
  const std::string uri = file_uri(tree.path_of("doc.c"));
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  for (const probe& p : probes) {
    SCOPED_TRACE("line " + std::to_string(p.line) + ", character " + std::to_string(p.character) + ", in:\n" + text);
    json items = client.request("textDocument/completion", {{"textDocument", {{"uri", uri}}},
                                                           {"position", {{"line", p.line}, {"character", p.character}}}})["result"];
    // What zpp writes for the probe's names when completion is right.
    std::string expected;
    for (const char* name : names) {
      std::string written = name;
      for (const json& item : items)
        if (item["label"] == name) written = item["detail"];
      expected += " " + written;
    }
    for (const json& item : items)
      EXPECT_NE(std::find(std::begin(names), std::end(names), item["label"].get<std::string>()), std::end(names))
          << "offers " << item["label"] << ", which no line defines";
    std::size_t open = zpp.output.find(p.tag + " ");
    ASSERT_NE(open, std::string::npos) << zpp.output;
    open += p.tag.size();
    std::size_t close = zpp.output.find(" " + p.tag, open);
    ASSERT_NE(close, std::string::npos) << zpp.output;
    EXPECT_EQ(zpp.output.substr(open, close - open), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(GeneratedDocuments, CompletionAgainstZpp, testing::Range(1u, 41u));
