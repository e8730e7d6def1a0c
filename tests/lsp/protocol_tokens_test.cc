// Semantic tokens by range and by delta, against the full answer: a
// document edited at random (definitions added and removed, quotes and
// comment openers that change how everything after them scans, CR LF, bytes
// beyond ASCII) is asked after each edit for a delta from the last answer
// and for random ranges. The kept numbers with the delta's edits applied
// must be the new full answer, and each range answer must be the full
// answer's tokens that reach into the range.
#include <gtest/gtest.h>

#include <random>

#include "lsp/documents/positions.h"
#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

struct token {
  std::uint32_t line, start, length, type;
  bool operator==(const token&) const = default;
};

std::vector<token> decode(const json& data) {
  std::vector<token> tokens;
  std::uint32_t line = 0, start = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    std::uint32_t delta_line = data[i];
    start = delta_line == 0 ? start + data[i + 1].get<std::uint32_t>() : data[i + 1].get<std::uint32_t>();
    line += delta_line;
    tokens.push_back({line, start, data[i + 2], data[i + 3]});
  }
  return tokens;
}

// Applies a delta's edits, as a client does, to the numbers it kept.
std::vector<std::uint32_t> apply_edits(std::vector<std::uint32_t> data, const json& edits) {
  // Edits name places in the old numbers; applied from the last, the earlier places stay valid.
  std::vector<json> ordered(edits.begin(), edits.end());
  std::sort(ordered.begin(), ordered.end(), [](const json& a, const json& b) { return a["start"] > b["start"]; });
  for (const json& edit : ordered) {
    std::size_t start = edit["start"], count = edit["deleteCount"];
    EXPECT_LE(start + count, data.size());
    std::vector<std::uint32_t> inserted = edit.value("data", std::vector<std::uint32_t>{});
    data.erase(data.begin() + static_cast<std::ptrdiff_t>(start), data.begin() + static_cast<std::ptrdiff_t>(start + count));
    data.insert(data.begin() + static_cast<std::ptrdiff_t>(start), inserted.begin(), inserted.end());
  }
  return data;
}

class random_edits {
 public:
  explicit random_edits(unsigned seed) : random_(seed) {}

  unsigned pick(unsigned choices) { return std::uniform_int_distribution<unsigned>(0, choices - 1)(random_); }

  // Inserts a piece at a random place of text, or removes a random stretch of it.
  void edit(std::string& text) {
    static const char* const pieces[] = {
        "$define N 1\n", "$define SIZE 2\n", "$include \"defs.h\"\n", "/*", "*/", "\"", "'", "N ", " SIZE",
        "\r\n", "\n", "x = N + SIZE;\n", "\xc3\xa9", "\xf0\x9f\x98\x80", "\\", "$", "// it's N\n"};
    // The editor's text is UTF-8: no edit cuts a character.
    auto inside_character = [&](std::size_t i) { return i < text.size() && (text[i] & 0xC0) == 0x80; };
    std::size_t at = pick(static_cast<unsigned>(text.size() + 1));
    while (inside_character(at)) --at;
    if (pick(3) == 0 && !text.empty()) {
      std::size_t end = std::min(text.size(), at + 1 + pick(8));
      while (inside_character(end)) ++end;
      text.erase(at, end - at);
    } else {
      text.insert(at, pieces[pick(std::size(pieces))]);
    }
  }

  json range(std::uint32_t lines) {
    std::uint32_t first = pick(lines + 2), last = first + pick(6);
    json start = {{"line", first}, {"character", pick(12)}};
    json end = {{"line", last}, {"character", pick(12)}};
    if (last == first && end["character"] < start["character"]) std::swap(start, end);
    return {{"start", start}, {"end", end}};
  }

 private:
  std::mt19937 random_;
};

bool reaches_into(const token& t, const json& range) {
  const std::uint32_t start_line = range["start"]["line"], start_character = range["start"]["character"];
  const std::uint32_t end_line = range["end"]["line"], end_character = range["end"]["character"];
  bool ends_after_start = t.line > start_line || (t.line == start_line && t.start + t.length > start_character);
  bool starts_before_end = t.line < end_line || (t.line == end_line && t.start < end_character);
  return ends_after_start && starts_before_end;
}

class SemanticTokenRequests : public testing::Test {
 protected:
  void SetUp() override {
    root = scratch.work().string();
    write_file(root + "/defs.h", "$define SIZE 512\n/* SIZE");
    capabilities = client.initialize({{"rootUri", file_uri(root)}})["capabilities"];
  }

  json request(const std::string& method, json params) {
    params["textDocument"] = {{"uri", uri()}};
    return client.request("textDocument/semanticTokens/" + method, params)["result"];
  }

  std::string uri() const { return file_uri(root + "/doc.c"); }

  scratch_directory scratch;
  std::string root;
  lsp_client client{scratch.work().string()};
  json capabilities;
};

class SemanticTokensAfterEdits : public SemanticTokenRequests, public testing::WithParamInterface<unsigned> {};

}  // namespace

TEST_P(SemanticTokensAfterEdits, DeltaAndRangeAgreeWithFullAfterEachEdit) {
  random_edits edits(GetParam());
  std::string text = "$define N 7\nint a = N; /* N */\nchar *s = \"N\";\n$include \"defs.h\"\nb = SIZE;\n";
  // Seeds from 100 on make a document of many checkpoints, whose ranges
  // take their records from the checkpoints around them.
  if (GetParam() >= 100) {
    for (int line = 0; line < 1500; ++line) text += "x = N + SIZE; /* N */ s = \"SIZE\";\n";
  }
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri()}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  json first = request("full", json::object());
  std::string result_id = first["resultId"];
  std::vector<std::uint32_t> kept = first["data"];
  for (int step = 0; step < 30; ++step) {
    edits.edit(text);
    SCOPED_TRACE("step " + std::to_string(step) + ", text:\n" + (text.size() < 4096 ? text : text.substr(0, 4096) + "..."));
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri()}, {"version", step + 2}}},
                                            {"contentChanges", {{{"text", text}}}}});
    json delta = request("full/delta", {{"previousResultId", result_id}});
    ASSERT_TRUE(delta.contains("edits")) << delta.dump();
    kept = apply_edits(kept, delta["edits"]);
    result_id = delta["resultId"];
    json full = request("full", json::object());
    EXPECT_EQ(kept, full["data"].get<std::vector<std::uint32_t>>());
    // The full answer is now the last one sent; the next delta starts from it.
    result_id = full["resultId"];
    kept = full["data"].get<std::vector<std::uint32_t>>();

    const std::vector<token> all = decode(full["data"]);
    std::uint32_t lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    for (int probe = 0; probe < 4; ++probe) {
      json range = edits.range(lines);
      SCOPED_TRACE("range " + range.dump());
      if (GetParam() >= 100 && probe == 0) range = {{"start", {{"line", 700}, {"character", 3}}}, {"end", {{"line", 760}, {"character", 0}}}};
      std::vector<token> expected;
      for (const token& t : all)
        if (reaches_into(t, range)) expected.push_back(t);
      EXPECT_EQ(decode(request("range", {{"range", range}})["data"]), expected);
    }
  }
}

// Changes sent as ranges, a few to a message now and then, leave the
// document as a fresh open of the same text has it: each analysis goes on
// from the one before, told by the changes which bytes stayed, and its
// tokens and output are those of a whole scan.
TEST_P(SemanticTokensAfterEdits, RangeChangesEndAsAFreshOpenOfTheSameText) {
  random_edits edits(GetParam() + 1000);
  std::string text = "$define N 7\nint a = N; /* N */\nchar *s = \"N\";\n$include \"defs.h\"\nb = SIZE;\n";
  if (GetParam() >= 100) {
    for (int line = 0; line < 1500; ++line) text += "x = N + SIZE; /* N */ s = \"SIZE\";\n";
  }
  const std::string fresh_uri = file_uri(root + "/fresh.c");
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri()}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  request("full", json::object());
  const auto position = [](const std::string& in, const line_index& lines, std::size_t offset) {
    const text_position at = position_of(in, lines, static_cast<std::uint32_t>(offset), position_encoding::utf16);
    return json{{"line", at.line}, {"character", at.character}};
  };
  const auto continues_character = [](const std::string& in, std::size_t i) { return i < in.size() && (in[i] & 0xC0) == 0x80; };
  for (int step = 0; step < 20; ++step) {
    json changes = json::array();
    for (unsigned count = 1 + edits.pick(3); count > 0; --count) {
      const std::string before = text;
      edits.edit(text);
      // The change as the range of the bytes that differ, whole characters.
      std::size_t same_start = 0;
      while (same_start < before.size() && same_start < text.size() && before[same_start] == text[same_start]) ++same_start;
      while (same_start > 0 && continues_character(before, same_start)) --same_start;
      std::size_t same_end = 0;
      while (same_end < before.size() - same_start && same_end < text.size() - same_start &&
             before[before.size() - 1 - same_end] == text[text.size() - 1 - same_end])
        ++same_end;
      while (same_end > 0 && continues_character(before, before.size() - same_end)) --same_end;
      // No position names the place between a CR and its LF.
      if (same_start > 0 && before[same_start - 1] == '\r' && same_start < before.size() && before[same_start] == '\n') --same_start;
      if (const std::size_t end = before.size() - same_end; same_end > 0 && end > 0 && before[end - 1] == '\r' && before[end] == '\n')
        --same_end;
      const line_index lines = index_lines(before);
      changes.push_back({{"range", {{"start", position(before, lines, same_start)},
                                    {"end", position(before, lines, before.size() - same_end)}}},
                         {"text", text.substr(same_start, text.size() - same_end - same_start)}});
    }
    SCOPED_TRACE("step " + std::to_string(step) + ", changes " + changes.dump().substr(0, 2000));
    // Every other step sends each change in a message of its own, all
    // before the next analysis.
    if (step % 2 == 0) {
      client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri()}, {"version", step + 2}}}, {"contentChanges", changes}});
    } else {
      for (const json& change : changes)
        client.notify("textDocument/didChange",
                      {{"textDocument", {{"uri", uri()}, {"version", step + 2}}}, {"contentChanges", json::array({change})}});
    }
    const json tokens = request("full", json::object());
    const json output = client.request("zpp/output", {{"textDocument", {{"uri", uri()}}}})["result"];
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", fresh_uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    const json fresh_tokens = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", fresh_uri}}}})["result"];
    const json fresh_output = client.request("zpp/output", {{"textDocument", {{"uri", fresh_uri}}}})["result"];
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", fresh_uri}}}});
    ASSERT_EQ(tokens["data"], fresh_tokens["data"]);
    ASSERT_EQ(output["text"], fresh_output["text"]);
    ASSERT_EQ(output["message"], fresh_output["message"]);
  }
}

INSTANTIATE_TEST_SUITE_P(RandomEdits, SemanticTokensAfterEdits, testing::Range(1u, 13u));
INSTANTIATE_TEST_SUITE_P(LongDocument, SemanticTokensAfterEdits, testing::Range(100u, 104u));

// A delta from an id the server no longer holds (an older answer, or one
// of another session) is a full answer, which the client takes whole; an
// unchanged document gets no edit at all.
TEST_F(SemanticTokenRequests, AnUnknownIdGetsAFullAnswerAndNoChangeGetsNoEdit) {
  EXPECT_EQ(capabilities["semanticTokensProvider"]["full"], json({{"delta", true}}));
  EXPECT_EQ(capabilities["semanticTokensProvider"]["range"], true);
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri()}, {"languageId", "c"}, {"version", 1},
                                                          {"text", "$define N 1\nN N\n"}}}});
  json first = request("full", json::object());
  json second = request("full", json::object());
  EXPECT_NE(first["resultId"], second["resultId"]);
  json from_older = request("full/delta", {{"previousResultId", first["resultId"]}});
  EXPECT_FALSE(from_older.contains("edits"));
  EXPECT_EQ(from_older["data"], second["data"]);
  json unchanged = request("full/delta", {{"previousResultId", from_older["resultId"]}});
  EXPECT_EQ(unchanged["edits"], json::array());
}

// A document of 140 KB is coloured a stretch of lines at a time: a block
// comment over the first stretch's end and code over the second's must
// come out as they do in a short document, every line with its token.
TEST_F(SemanticTokenRequests, ALongDocumentIsColouredAlikeAcrossItsStretches) {
  std::string text = "$define N 7\n";
  std::vector<token> expected;
  auto add_code = [&](int count) {
    for (int n = 0; n < count; ++n) {
      expected.push_back({static_cast<std::uint32_t>(expected.size() + 1), 4, 1, 0});
      text += "v = N;\n";
    }
  };
  auto add_comment_line = [&](const std::string& line) {
    expected.push_back({static_cast<std::uint32_t>(expected.size() + 1), 0, static_cast<std::uint32_t>(line.size()), 1});
    text += line + "\n";
  };
  add_code(8000);  // 56 KB
  add_comment_line("/*");
  for (int n = 0; n < 3000; ++n) add_comment_line("  text N");  // past 64 KiB
  add_comment_line("*/");
  add_code(8000);  // past 128 KiB
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri()}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  std::vector<token> tokens = decode(request("full", json::object())["data"]);
  std::erase_if(tokens, [](const token& t) { return t.line == 0; });  // the $define line
  ASSERT_EQ(tokens.size(), expected.size());
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    ASSERT_EQ(tokens[at], expected[at]) << "token " << at << " of line " << expected[at].line;
  }
}
