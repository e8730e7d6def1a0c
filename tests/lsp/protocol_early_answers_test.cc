// An answer about one place of a long document that has no analysis yet
// (a hover, a definition, the semantic tokens of a range), asked together
// with the open or change that made it stale, comes from a scan that ends
// at the checkpoint after that place when the answer depends on nothing
// further down; the answer is the one the whole scan gives, which the same
// request asked again afterwards (when the diagnostics have made the whole
// analysis) shows. The log tells which scans ended early.
#include <gtest/gtest.h>

#include <string>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

std::string framed(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A document of many checkpoints: the names on its second line are SIZE,
// defined in the header, and LATER, defined at the bottom.
std::string long_document() {
  std::string text = "$include \"defs.h\"\nint a[SIZE]; int b = LATER;\n";
  for (int line = 0; line < 4000; ++line) text += "x = SIZE + " + std::to_string(line) + "; /* SIZE */\n";
  return text + "$define LATER 2\nint c = LATER;\n";
}

struct early_case {
  const char* name;
  const char* method;
  json params;           // without textDocument
  bool ends_early;       // the answer needs no record further down
};

void PrintTo(const early_case& c, std::ostream* out) { *out << c.name; }

class EarlyAnswer : public testing::TestWithParam<early_case> {};

TEST_P(EarlyAnswer, IsTheWholeScansAnswer) {
  const early_case& c = GetParam();
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  const std::string log = scratch / "server.log";
  write_file(root + "/defs.h", "$define SIZE 4\n");
  lsp_client client(root, {{"--log", log}});
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string uri = file_uri(root + "/main.c");
  const std::string text = long_document();
  json params = c.params;
  params["textDocument"] = {{"uri", uri}};

  // The open and the request in one write, so the request comes before
  // the diagnostics make the whole analysis; then a change and the request
  // again, together.
  const json open = {{"jsonrpc", "2.0"},
                     {"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}}}};
  const json change = {{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                   {"contentChanges", {{{"range", {{"start", {{"line", 3}, {"character", 0}}},
                                                                   {"end", {{"line", 3}, {"character", 0}}}}},
                                                        {"text", "y = SIZE;\n"}}}}}}};
  const json first = {{"jsonrpc", "2.0"}, {"id", 901}, {"method", c.method}, {"params", params}};
  const json second = {{"jsonrpc", "2.0"}, {"id", 902}, {"method", c.method}, {"params", params}};
  client.send_raw(framed(open) + framed(first));
  const json early_after_open = client.answer_to(901);
  client.diagnostics_for(uri);
  const json whole_after_open = client.request(c.method, params);
  client.send_raw(framed(change) + framed(second));
  const json early_after_change = client.answer_to(902);
  client.diagnostics_for(uri);
  const json whole_after_change = client.request(c.method, params);

  ASSERT_TRUE(early_after_open.contains("result")) << early_after_open.dump();
  EXPECT_EQ(early_after_open["result"], whole_after_open["result"]);
  EXPECT_EQ(early_after_change["result"], whole_after_change["result"]);
  EXPECT_FALSE(whole_after_open["result"].is_null());

  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
  // The first analysis of the document scanned only its top. Where the
  // answer needs what lies further down, the next one went on from there
  // to the end before the answer.
  const std::string logged = read_file(log);
  auto analysis_line = [&](std::size_t from) {
    const std::size_t at = logged.find("analysis of " + uri, from);
    return at == std::string::npos ? std::string() : logged.substr(at, logged.find('\n', at) - at);
  };
  const std::string first_line = analysis_line(0);
  const std::string size = std::to_string(text.size());
  const std::size_t top = first_line.find("scanned bytes 0-");
  ASSERT_NE(top, std::string::npos) << logged;
  const std::string first_end = first_line.substr(top + 16, first_line.find(' ', top + 16) - top - 16);
  EXPECT_NE(first_end, size) << first_line;
  const std::string second_line = analysis_line(logged.find(first_line) + first_line.size());
  const bool went_on = second_line.find("scanned bytes " + first_end + "-" + size + " of " + size) != std::string::npos;
  EXPECT_TRUE(went_on) << second_line;
  const std::size_t answer = logged.find("textDocument/" + std::string(c.method).substr(13) + "(901)");
  ASSERT_NE(answer, std::string::npos) << logged;
  // Answered from the top alone, the request's line comes before the scan of the rest.
  EXPECT_EQ(answer < logged.find(second_line), c.ends_early) << logged.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyAnswer,
    testing::Values(
        early_case{"HoverOnAReplacedName", "textDocument/hover", {{"position", {{"line", 1}, {"character", 7}}}}, true},
        early_case{"DefinitionOfAReplacedName", "textDocument/definition",
                   {{"position", {{"line", 1}, {"character", 7}}}}, true},
        early_case{"TokensOfTheTopLines", "textDocument/semanticTokens/range",
                   {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 20}, {"character", 0}}}}}},
                   true},
        // LATER is left alone on line 2 and defined at the bottom, which
        // only the whole scan knows.
        early_case{"HoverOnANameDefinedFurtherDown", "textDocument/hover",
                   {{"position", {{"line", 1}, {"character", 22}}}}, false},
        early_case{"DefinitionOfANameDefinedFurtherDown", "textDocument/definition",
                   {{"position", {{"line", 1}, {"character", 22}}}}, false}),
    [](const testing::TestParamInfo<early_case>& info) { return std::string(info.param.name); });

}  // namespace
