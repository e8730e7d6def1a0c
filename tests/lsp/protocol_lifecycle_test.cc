// The server as a client meets it before any document: the lifecycle, the
// answers to bad input, unknown methods and documents, and cancellation.
// Each test runs the built zpp-lsp on pipes.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int server_not_initialized = -32002;
constexpr int request_cancelled = -32800;

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string framed_request(int id, const std::string& method) {
  return framed(json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", json::object()}}).dump());
}

int error_code(const json& answer) { return answer.contains("error") ? answer["error"].value("code", 0) : 0; }

json unknown_document() { return {{"textDocument", {{"uri", file_uri("/nowhere/absent.c")}}}, {"position", {{"line", 0}, {"character", 0}}}}; }

}  // namespace

// How the process ends: status 0 only when shutdown came before exit; the
// end of input ends it too, without hanging.
TEST(ProtocolLifecycle, ExitStatusTellsWhetherShutdownCameFirst) {
  struct row {
    const char* name;
    bool shutdown;
    bool exit_notification;
    int status;
  };
  const row rows[] = {
      {"shutdown then exit", true, true, 0},
      {"exit alone", false, true, 1},
      {"shutdown then end of input", true, false, 0},
      {"end of input alone", false, false, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    lsp_client client;
    client.initialize();
    if (r.shutdown) {
      EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
    }
    if (r.exit_notification) {
      client.notify("exit", nullptr);
      EXPECT_EQ(client.wait_exit(), r.status);
    } else {
      EXPECT_EQ(client.finish(), r.status);
    }
  }
}

// After shutdown the server answers nothing but exit.
TEST(ProtocolLifecycle, ARequestAfterShutdownIsRefused) {
  lsp_client client;
  client.initialize();
  client.request("shutdown", nullptr);
  EXPECT_EQ(error_code(client.request("textDocument/hover", unknown_document())), invalid_request);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

// A request before initialize is refused with -32002, and initialize still works after it.
TEST(ProtocolLifecycle, ARequestBeforeInitializeIsRefusedAndInitializeStillWorks) {
  lsp_client client;
  EXPECT_EQ(error_code(client.request("textDocument/hover", unknown_document())), server_not_initialized);
  EXPECT_EQ(error_code(client.request("shutdown", nullptr)), server_not_initialized);
  json result = client.initialize();
  EXPECT_TRUE(result["capabilities"]["hoverProvider"].get<bool>());
  EXPECT_EQ(result["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ(error_code(client.request("initialize", json::object())), invalid_request);
  EXPECT_EQ(client.finish(), 1);
}

// A client without a folder sends rootUri and rootPath as null: the server
// starts all the same and analyses a document.
TEST(ProtocolLifecycle, InitializeWithoutAnyRootSucceeds) {
  scratch_directory scratch;
  lsp_client client(scratch.work().string());
  json result = client.initialize({{"rootUri", nullptr}, {"rootPath", nullptr}, {"workspaceFolders", nullptr}});
  EXPECT_TRUE(result["capabilities"]["hoverProvider"].get<bool>()) << result.dump();
  const std::string uri = file_uri((scratch.work() / "main.c").string());
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", "$define A 1\nA\n"}}}});
  json hover = client.request("textDocument/hover",
                              {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 0}}}});
  EXPECT_TRUE(hover["result"].is_object()) << hover.dump();
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// Each capability announced has its method answered, never -32601.
TEST(ProtocolLifecycle, EveryAnnouncedProviderIsAnswered) {
  struct row {
    const char* capability;
    const char* method;
  };
  const row rows[] = {
      {"hoverProvider", "textDocument/hover"},
      {"definitionProvider", "textDocument/definition"},
      {"referencesProvider", "textDocument/references"},
      {"documentSymbolProvider", "textDocument/documentSymbol"},
      {"semanticTokensProvider", "textDocument/semanticTokens/full"},
      {"semanticTokensProvider", "textDocument/semanticTokens/full/delta"},
      {"semanticTokensProvider", "textDocument/semanticTokens/range"},
      {"completionProvider", "textDocument/completion"},
      {"documentHighlightProvider", "textDocument/documentHighlight"},
      {"inlayHintProvider", "textDocument/inlayHint"},
      {"documentLinkProvider", "textDocument/documentLink"},
      {"codeActionProvider", "textDocument/codeAction"},
  };
  lsp_client client;
  json capabilities = client.initialize()["capabilities"];
  for (const row& r : rows) {
    SCOPED_TRACE(r.capability);
    ASSERT_TRUE(capabilities.contains(r.capability)) << capabilities.dump();
    EXPECT_TRUE(capabilities[r.capability] == true || capabilities[r.capability].is_object());
    EXPECT_NE(error_code(client.request(r.method, unknown_document())), method_not_found);
  }
  EXPECT_EQ(capabilities["semanticTokensProvider"]["full"], json({{"delta", true}}));
  EXPECT_EQ(capabilities["semanticTokensProvider"]["range"], true);
  EXPECT_EQ(capabilities["textDocumentSync"]["openClose"], true);
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);
  EXPECT_EQ(client.finish(), 1);
}

// UTF-8 is chosen when the client offers it, and said so in the result.
TEST(ProtocolLifecycle, UtfEightIsChosenWhenTheClientOffersIt) {
  lsp_client client;
  json result = client.initialize({{"capabilities", {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}}});
  EXPECT_EQ(result["capabilities"]["positionEncoding"], "utf-8");
  client.finish();
}

// Each malformed message gets its error, and the server reads on: the
// request sent right after it is answered.
TEST(ProtocolBadInput, EachBadMessageIsAnsweredAndTheNextIsRead) {
  struct row {
    const char* name;
    std::string bytes;
    int code;
  };
  const row rows[] = {
      {"body not JSON", framed("{\"jsonrpc\": \"2.0\", \"id\": 1,"), parse_error},
      {"body not UTF-8 JSON", framed("\xff\xfe{}"), parse_error},
      {"header line without a colon", "Content-Length 12\r\n\r\n{\"a\": true}\n", parse_error},
      {"header without Content-Length", "Content-Type: x\r\n\r\n{}", parse_error},
      {"Content-Length not a number", "Content-Length: twelve\r\n\r\n{}", parse_error},
      {"negative Content-Length", "Content-Length: -2\r\n\r\n{}", parse_error},
      {"header that never ends", std::string(9000, 'x'), parse_error},
      {"JSON that is not an object", framed("[1, 2]"), invalid_request},
      {"method that is not a string", framed(R"({"jsonrpc": "2.0", "id": 4, "method": 7})"), invalid_request},
      {"id that is an object", framed(R"({"jsonrpc": "2.0", "id": {}, "method": "shutdown"})"), invalid_request},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    lsp_client client;
    client.initialize();
    client.send_raw(r.bytes);
    json fault = client.receive();
    EXPECT_EQ(error_code(fault), r.code) << fault.dump();
    EXPECT_EQ(client.request("textDocument/hover", unknown_document())["result"], nullptr);
    EXPECT_EQ(client.finish(), 1);
  }
}

// A Content-Length past 64 MiB is refused before its body arrives; a length
// the machine could not hold must not end the server either.
TEST(ProtocolBadInput, AHugeContentLengthIsRefusedWithoutEndingTheServer) {
  lsp_client client;
  client.initialize();
  client.send_raw("Content-Length: 999999999999999999\r\n\r\n");
  EXPECT_EQ(error_code(client.receive()), invalid_request);
  EXPECT_EQ(client.finish(), 1);
}

// A length past the limit whose body never comes leaves the server
// listening: the next message is answered at once.
TEST(ProtocolBadInput, AHugeLengthWhoseBodyNeverComesCostsOnlyItsMessage) {
  lsp_client client;
  client.initialize();
  client.send_raw("Content-Length: 99999999999999\r\n\r\n");
  EXPECT_EQ(error_code(client.receive()), invalid_request);
  EXPECT_EQ(client.request("textDocument/hover", unknown_document())["result"], nullptr);
  EXPECT_EQ(client.finish(), 1);
}

// A message nested deeper than 512 arrays and objects is refused with
// -32600 before it is parsed, however deep (200,000 levels would overflow
// the stack), and the server reads on; 512 levels are still taken.
TEST(ProtocolBadInput, AMessageNestedTooDeepIsRefusedUnparsed) {
  auto nested = [](std::size_t depth) {  // a notification whose params make depth levels with the message
    return framed(R"({"jsonrpc": "2.0", "method": "$/deep", "params": )" + std::string(depth - 1, '[') +
                  std::string(depth - 1, ']') + "}");
  };
  lsp_client client;
  client.initialize();
  for (std::size_t depth : {std::size_t{513}, std::size_t{200'000}}) {
    SCOPED_TRACE(depth);
    client.send_raw(nested(depth));
    EXPECT_EQ(error_code(client.receive()), invalid_request);
  }
  client.send_raw(nested(512));
  std::int64_t id = client.send_request("shutdown", nullptr);
  json next = client.receive();
  EXPECT_EQ(next["id"], id) << "512 levels were refused: " << next.dump();
  EXPECT_EQ(client.finish(), 0);
}

// The body of a refused message is read and dropped, and the server takes
// up the message after it.
TEST(ProtocolBadInput, TheMessageAfterATooLargeOneIsAnswered) {
  lsp_client client;
  client.initialize();
  const std::size_t length = (std::size_t{64} << 20) + 1;
  client.send_raw("Content-Length: " + std::to_string(length) + "\r\n\r\n");
  EXPECT_EQ(error_code(client.receive()), invalid_request);
  const std::string chunk(1 << 20, ' ');
  for (std::size_t sent = 0; sent < length; sent += chunk.size())
    client.send_raw(chunk.substr(0, std::min(chunk.size(), length - sent)));
  EXPECT_EQ(client.request("textDocument/hover", unknown_document())["result"], nullptr);
  EXPECT_EQ(client.finish(), 1);
}

// Unknown requests get -32601; unknown notifications and responses get no answer at all.
TEST(ProtocolBadInput, UnknownMethodsAreRefusedAndUnknownNotificationsIgnored) {
  lsp_client client;
  client.initialize();
  EXPECT_EQ(error_code(client.request("workspace/frobnicate", json::object())), method_not_found);
  client.notify("$/setTrace", {{"value", "off"}});
  client.notify("workspace/frobnicated", json::object());
  client.send({{"jsonrpc", "2.0"}, {"id", 99}, {"result", nullptr}});
  std::int64_t id = client.send_request("shutdown", nullptr);
  json next = client.receive();
  EXPECT_EQ(next["id"], id) << "an answer to a notification came first: " << next.dump();
  EXPECT_EQ(client.finish(), 0);
}

// A document the server never opened gets empty answers, never an error or a crash.
TEST(ProtocolBadInput, ADocumentNeverOpenedGetsEmptyAnswers) {
  lsp_client client;
  client.initialize();
  json params = unknown_document();
  EXPECT_TRUE(client.request("textDocument/hover", params)["result"].is_null());
  EXPECT_TRUE(client.request("textDocument/definition", params)["result"].is_null());
  params["context"] = {{"includeDeclaration", true}};
  EXPECT_EQ(client.request("textDocument/references", params)["result"], json::array());
  json document = {{"textDocument", params["textDocument"]}};
  EXPECT_EQ(client.request("textDocument/documentSymbol", document)["result"], json::array());
  EXPECT_EQ(client.request("textDocument/semanticTokens/full", document)["result"]["data"], json::array());
  // A change or close of it is ignored too.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", params["textDocument"]["uri"]}, {"version", 2}}},
                                          {"contentChanges", {{{"text", "x"}}}}});
  client.notify("textDocument/didClose", document);
  EXPECT_EQ(error_code(client.request("textDocument/hover", {{"textDocument", 3}})), -32602);
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  EXPECT_EQ(client.finish(), 0);
}

// A cancel that arrives before its request was handled turns the answer
// into -32800, also for a request queued behind another; a cancel after the
// answer changes nothing.
TEST(ProtocolCancel, ACancelledRequestIsAnsweredWithRequestCancelled) {
  lsp_client client;
  client.initialize();
  auto cancel = [](int id) {
    return framed(json({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}}).dump());
  };
  client.send_raw(framed_request(10, "textDocument/documentSymbol") + framed_request(11, "textDocument/documentSymbol") +
                  cancel(11) + cancel(10));
  json first = client.receive();
  json second = client.receive();
  EXPECT_EQ(first["id"], 10);
  EXPECT_EQ(error_code(first), request_cancelled);
  EXPECT_EQ(second["id"], 11);
  EXPECT_EQ(error_code(second), request_cancelled);
  client.send_raw(cancel(10));
  EXPECT_EQ(client.request("shutdown", nullptr)["result"], nullptr);
  EXPECT_EQ(client.finish(), 0);
}
