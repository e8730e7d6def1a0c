// The server's log, named by ZPP_LSP_LOG or --log: each message with its
// method, id and time, each analysis with its time and the files it read,
// and every error the server caught, which the client is told as well.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The same session logged by each way of naming the log; --stdio, which
// language clients pass, is taken alongside.
TEST(ProtocolLog, EachWayOfNamingTheLogRecordsMessagesAnalysesAndErrors) {
  struct row {
    const char* name;
    bool from_environment;
    std::vector<std::string> arguments;  // "LOG" in one stands for the log's path
  };
  const row rows[] = {
      {"ZPP_LSP_LOG", true, {"--stdio"}},
      {"--log FILE", false, {"--stdio", "--log", "LOG"}},
      {"--log=FILE", false, {"--log=LOG", "--stdio"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_directory scratch;
    const std::string root = scratch.work().string();
    const std::string log = scratch / "server.log";
    write_file(root + "/defs.h", "$define SIZE 4\n");
    server_launch launch;
    for (std::string argument : r.arguments) {
      if (std::size_t at = argument.find("LOG"); at != std::string::npos) argument.replace(at, 3, log);
      launch.arguments.push_back(argument);
    }
    scoped_environment variable("ZPP_LSP_LOG", r.from_environment ? std::optional<std::string>(log) : std::nullopt);
    lsp_client client(root, launch);
    client.initialize({{"rootUri", file_uri(root)}});
    const std::string uri = file_uri(root + "/main.c");
    client.notify("textDocument/didOpen", {{"textDocument",
                                           {{"uri", uri}, {"languageId", "c"}, {"version", 1},
                                            {"text", "$include \"defs.h\"\nint a[SIZE];\n"}}}});
    client.diagnostics_for(uri);
    client.request("textDocument/hover",
                   {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 6}}}});
    // A change that cannot be applied is an error the server catches.
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                            {"contentChanges", {{{"range", 7}, {"text", "x"}}}}});
    client.request("shutdown", nullptr);
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait_exit(), 0);
    bool told = false;
    for (const json& message : client.notifications)
      if (message["method"] == "window/logMessage" && message["params"]["type"] == 1) told = true;
    EXPECT_TRUE(told) << "the client was not told of the failed change";

    const std::string text = read_file(log);
    EXPECT_TRUE(contains(text, "<-- initialize(1) ")) << text;
    EXPECT_TRUE(contains(text, "<-- textDocument/didOpen ")) << text;
    EXPECT_TRUE(contains(text, "<-- textDocument/hover(2) ")) << text;
    EXPECT_TRUE(contains(text, " ms\n")) << text;
    EXPECT_TRUE(contains(text, "analysis of " + uri + " ")) << text;
    EXPECT_TRUE(contains(text, "defs.h")) << "the analysis's files are not named: " << text;
    EXPECT_TRUE(contains(text, "error: a change of " + uri)) << text;
    EXPECT_TRUE(contains(text, "--> textDocument/publishDiagnostics")) << text;
  }
}

// A log that cannot be opened costs only the log: the server still answers.
TEST(ProtocolLog, ALogThatCannotBeOpenedLeavesTheServerWorking) {
  scratch_directory scratch;
  server_launch launch;
  launch.arguments = {"--log", scratch / "no-such-directory/server.log"};
  lsp_client client(scratch.work().string(), launch);
  EXPECT_TRUE(client.initialize()["capabilities"]["hoverProvider"].get<bool>());
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  EXPECT_EQ(client.finish(), 0);
}
