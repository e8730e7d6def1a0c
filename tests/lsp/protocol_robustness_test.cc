// The server stays up and never holds a text the editor does not have:
// a handler that runs out of memory is answered with an error, a change
// that cannot be applied whole drops the document, and positions outside
// the protocol's range are refused instead of wrapping round.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int request_failed = -32803;

int error_code(const json& answer) { return answer.contains("error") ? answer["error"].value("code", 0) : 0; }

void open_document(lsp_client& client, const std::string& uri, const std::string& text, int version = 1) {
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", version}, {"text", text}}}});
}

json at(const std::string& uri, const json& line, const json& character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// Returns how many of the notifications received so far have method, taking them out.
int take_notifications(lsp_client& client, const std::string& method) {
  int count = 0;
  for (auto at = client.notifications.begin(); at != client.notifications.end();) {
    if ((*at)["method"] == method) {
      ++count;
      at = client.notifications.erase(at);
    } else {
      ++at;
    }
  }
  return count;
}

}  // namespace

// Under an address-space limit, an analysis whose output cannot be held
// (a 2 MB document that zpp makes 64 MB of) fails with std::bad_alloc: its
// request is answered with -32603 and the failure told, and the server
// goes on to analyse a small document under the same limit. (Where the
// allocation fails first depends on what the reader thread has reserved:
// it may be the didOpen, whose document is then never held, and the
// request finds none.)
TEST(ProtocolRobustness, AnAllocationThatFailsIsAnsweredAndTheServerGoesOn) {
  if (!can_limit_address_space()) GTEST_SKIP() << "the server's address space cannot be limited in this build";
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  std::string big = "$define A " + std::string(62, 'x') + "\n";
  for (int line = 0; line < 1'000'000; ++line) big += "A\n";
  write_file(root + "/small.c", "$define B 2\nB\n");
  server_launch launch;
  launch.address_space_limit = std::size_t{100} << 20;
  lsp_client client(root, launch);
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string big_uri = file_uri(root + "/big.c");
  const std::string small_uri = file_uri(root + "/small.c");
  open_document(client, big_uri, big);
  json answer = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", big_uri}}}});
  EXPECT_TRUE(error_code(answer) == internal_error || answer["result"] == json::array()) << answer.dump().substr(0, 200);
  int told = 0;
  for (const json& message : client.notifications)
    if (message["method"] == "window/logMessage" &&
        message["params"]["message"].get<std::string>().find("bad_alloc") != std::string::npos)
      ++told;
  EXPECT_GE(told, 1) << "the failed allocation was not told";
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", big_uri}}}});
  open_document(client, small_uri, "$define B 2\nB\n");
  json hover = client.request("textDocument/hover", at(small_uri, 1, 0));
  ASSERT_TRUE(hover.contains("result")) << hover.dump();
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("**B**"), std::string::npos);
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

// A didChange whose second change is bad must not leave the first applied:
// the document is dropped (its diagnostics cleared, the user told once, the
// failure logged), its requests fail as out of step, later changes of it are
// ignored, and opening it again brings it back with the editor's text.
TEST(ProtocolRobustness, ABadChangeDropsTheDocumentUntilItIsOpenedAgain) {
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  lsp_client client(root);
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string uri = file_uri(root + "/main.c");
  open_document(client, uri, "$define A 1\nA\n");
  EXPECT_EQ(client.diagnostics_for(uri), json::array());
  const json good = {{"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 1}}}}},
                     {"text", "B"}};
  const json bad = {{"range", {{"start", {{"line", "one"}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 1}}}}},
                    {"text", "C"}};
  for (int version = 2; version <= 3; ++version)
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", {good, bad}}});
  json answer = client.request("textDocument/hover", at(uri, 1, 0));
  EXPECT_EQ(error_code(answer), request_failed) << answer.dump();
  EXPECT_EQ(client.diagnostics_for(uri), json::array());
  EXPECT_EQ(take_notifications(client, "window/showMessage"), 1);
  EXPECT_EQ(take_notifications(client, "window/logMessage"), 1);
  EXPECT_EQ(error_code(client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})),
            request_failed);

  open_document(client, uri, "$define A 1\nA\n", 4);
  json hover = client.request("textDocument/hover", at(uri, 1, 0));
  ASSERT_TRUE(hover.contains("result")) << hover.dump();
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("**A**"), std::string::npos);
  EXPECT_EQ(client.finish(), 1);
}

// A line or character must be an integer from 0 to 2^31 - 1: anything else
// is -32602, so that line 2^32 + 1 is never taken for line 1. The largest
// allowed values are in range and answer nothing.
TEST(ProtocolRobustness, PositionsOutsideTheProtocolsRangeAreInvalidParams) {
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  lsp_client client(root);
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string uri = file_uri(root + "/main.c");
  open_document(client, uri, "$define A 1\nA\n");
  struct row {
    const char* name;
    json line, character;
    int code;
  };
  const row rows[] = {
      {"line 2^32 + 1", std::int64_t{4294967297}, 0, invalid_params},
      {"line 2^31", std::int64_t{2147483648}, 0, invalid_params},
      {"negative line", -1, 0, invalid_params},
      {"negative character", 1, -1, invalid_params},
      {"character 2^32", 1, std::int64_t{4294967296}, invalid_params},
      {"fractional line", 1.5, 0, invalid_params},
      {"line as a string", "1", 0, invalid_params},
      {"the largest line and character", 2147483647, 2147483647, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    json answer = client.request("textDocument/hover", at(uri, r.line, r.character));
    EXPECT_EQ(error_code(answer), r.code) << answer.dump();
    if (r.code == 0) {
      EXPECT_TRUE(answer["result"].is_null()) << answer.dump();
    }
  }
  EXPECT_EQ(client.finish(), 1);
}
