// The output preview as a client drives it: zpp/output answers zpp's
// output with LF line ends and a map to the source lines, or zpp's message
// where zpp writes none; zpp/outputChanged follows edits of the document
// and of an open header; zpp/run tells the run chosen and where it came from.
#include <gtest/gtest.h>

#include <algorithm>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

const char* const header_text = "$define SIZE 512\nint from_header;\n";
const char* const main_text =
    "$include \"defs.h\"\r\n"  // 0: leaves its line end
    "int a[SIZE];\r\n"          // 1
    "$define N 3\r\n"           // 2: leaves nothing
    "int b = N;\r\n"            // 3
    "$include \"raw.h\"\r\n";  // 4: a header with a byte that is not UTF-8

class OutputPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.work().string();
    path_root = scratch.work().generic_string();
    write_file(path_root + "/zpp_flags.txt", "-Iinc\n");
    write_file(root + "/inc/defs.h", header_text);
    write_file(root + "/inc/raw.h", "raw \xff\n");
    write_file(root + "/src/main.c", main_text);
  }

  void start(json options = nullptr) {
    json params = {{"rootUri", file_uri(root)}};
    if (!options.is_null()) params["initializationOptions"] = options;
    capabilities = client.initialize(params)["capabilities"];
  }

  std::string uri(const std::string& name) const { return file_uri(root + "/" + name); }
  json document(const std::string& name) const { return {{"textDocument", {{"uri", uri(name)}}}}; }

  void open(const std::string& name, const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri(name)}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    client.diagnostics_for(uri(name));
  }

  // Waits for the diagnostics of the change, after which the server announces changed outputs.
  void replace_text(const std::string& name, const std::string& text, int version) {
    std::erase_if(client.notifications,
                  [](const json& message) { return message["method"] == "textDocument/publishDiagnostics"; });
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri(name)}, {"version", version}}},
                                             {"contentChanges", json::array({{{"text", text}}})}});
    client.diagnostics_for(uri(name));
  }

  json output(const std::string& name) { return client.request("zpp/output", document(name)); }

  // The documents (in order) named by the zpp/outputChanged notices the server sent up
  // to the answer of a request made now, which every notice due comes before.
  std::vector<std::string> changed_outputs() {
    client.request("zpp/run", document("src/main.c"));
    std::vector<std::string> uris;
    std::erase_if(client.notifications, [&](const json& message) {
      if (message["method"] != "zpp/outputChanged") return false;
      uris.push_back(message["params"]["textDocument"]["uri"].get<std::string>());
      return true;
    });
    std::sort(uris.begin(), uris.end());
    return uris;
  }

  scratch_directory scratch;
  std::string root;
  std::string path_root;  // root as the server writes paths: with '/' on every host
  lsp_client client{scratch.work().string()};
  json capabilities;
};

}  // namespace

TEST_F(OutputPreview, TheMethodsAreAnnouncedAsExperimental) {
  start();
  for (const char* method : {"zpp/output", "zpp/outputChanged", "zpp/run"})
    EXPECT_EQ(capabilities["experimental"][method], true) << method;
}

// The text is zpp's output with each CR LF as LF and the byte that is not
// UTF-8 escaped; each line leads back to the line it was copied from, in
// the header too; the output is named as zpp names it.
TEST_F(OutputPreview, AnswersZppsOutputWithItsSourceLines) {
  start();
  open("src/main.c", main_text);
  const json answer = output("src/main.c")["result"];
  EXPECT_EQ(answer["text"], "int from_header;\n\nint a[512];\nint b = 3;\nraw \\xff\n\n");
  EXPECT_TRUE(answer["message"].is_null());
  EXPECT_EQ(answer["lineEnding"], "crlf");
  EXPECT_EQ(answer["outputName"], "src/main.p");
  EXPECT_EQ(answer["outputPath"], path_root + "/src/main.p");
  auto place = [&](const char* name, int line) { return json{{"uri", uri(name)}, {"line", line}}; };
  const json expected_lines = json::array({place("inc/defs.h", 1), place("src/main.c", 0), place("src/main.c", 1),
                                           place("src/main.c", 3), place("inc/raw.h", 0), place("src/main.c", 4)});
  EXPECT_EQ(answer["lines"], expected_lines);
}

// An edit of the document, or of an open header it reads, that changes the
// output is announced (for the header too, which shows the document's
// output), and the next answer has the new text; an edit that leaves the
// output as it was is not announced.
TEST_F(OutputPreview, ChangesOfTheOutputAreAnnouncedAndFollowed) {
  start();
  open("src/main.c", main_text);
  output("src/main.c");
  open("inc/defs.h", header_text);
  EXPECT_EQ(changed_outputs(), std::vector<std::string>{}) << "opening the header read from disk changes nothing";

  const std::vector<std::string> both = {uri("inc/defs.h"), uri("src/main.c")};
  replace_text("src/main.c", "$include \"defs.h\"\nSIZE N\n$define N 4\n", 2);
  EXPECT_EQ(changed_outputs(), both);
  EXPECT_EQ(output("src/main.c")["result"]["text"], "int from_header;\n\n512 N\n");

  replace_text("inc/defs.h", "$define SIZE 64\nint from_header;\n", 2);
  EXPECT_EQ(changed_outputs(), both);
  EXPECT_EQ(output("src/main.c")["result"]["text"], "int from_header;\n\n64 N\n");

  replace_text("src/main.c", "$include \"defs.h\"\nSIZE N\n$define N 5\n", 3);
  EXPECT_EQ(changed_outputs(), std::vector<std::string>{}) << "a definition that nothing uses";
}

// A document whose output the client never asked for is not announced,
// nor is its output hashed; once asked for, its changes are.
TEST_F(OutputPreview, OnlyAnOutputAskedForIsAnnounced) {
  start();
  open("src/main.c", main_text);
  replace_text("src/main.c", "$include \"defs.h\"\nSIZE\n", 2);
  EXPECT_EQ(changed_outputs(), std::vector<std::string>{}) << "no preview shows it";

  output("src/main.c");
  replace_text("src/main.c", "$include \"defs.h\"\nSIZE SIZE\n", 3);
  EXPECT_EQ(changed_outputs(), std::vector<std::string>{uri("src/main.c")});
}

// A header opened after the source that includes it is read in that
// source's context: its preview is the source's output, and follows edits of
// the source.
TEST_F(OutputPreview, AHeaderInContextShowsTheOutputOfItsSource) {
  start();
  open("src/main.c", main_text);
  open("inc/defs.h", header_text);
  const json answer = output("inc/defs.h")["result"];
  EXPECT_EQ(answer["context"], uri("src/main.c"));
  EXPECT_EQ(answer["outputName"], "src/main.p");
  EXPECT_EQ(answer["text"], output("src/main.c")["result"]["text"]);
  EXPECT_EQ(client.request("zpp/run", document("inc/defs.h"))["result"]["documentName"], "src/main.c");

  replace_text("src/main.c", "$include \"defs.h\"\nSIZE\n", 2);
  EXPECT_EQ(changed_outputs(), (std::vector<std::string>{uri("inc/defs.h"), uri("src/main.c")}));
  EXPECT_EQ(output("inc/defs.h")["result"]["text"], "int from_header;\n\n512\n");
}

// Where zpp writes no output, the answer is zpp's message and no text, not
// the text of an earlier analysis; a document that is not open is an error.
TEST_F(OutputPreview, WithoutAnOutputTheAnswerIsZppsMessage) {
  start();
  open("src/main.c", main_text);
  ASSERT_TRUE(output("src/main.c")["result"]["text"].is_string());
  replace_text("src/main.c", "kept\n$include \"gone.h\"\n", 2);
  json ended = output("src/main.c")["result"];
  EXPECT_TRUE(ended["text"].is_null());
  EXPECT_EQ(ended["message"], "cannot open gone.h");
  EXPECT_EQ(ended["lines"], json::array());

  open("src/notes.p", "text\n");
  EXPECT_EQ(output("src/notes.p")["result"]["message"], "will not overwrite src/notes.p");

  json closed = output("src/other.c");
  EXPECT_FALSE(closed.contains("result"));
  EXPECT_EQ(closed["error"]["code"], -32803);
}

// zpp/run names the directory, the -I list and the document's name, and
// where they came from, for a document open or not.
TEST_F(OutputPreview, RunTellsWhereItCameFrom) {
  write_file(path_root + "/lib/zpp_flags.txt", "-I\nshared\n");
  start();
  open("src/main.c", main_text);
  const json from_flags = client.request("zpp/run", document("src/main.c"))["result"];
  EXPECT_EQ(from_flags["origin"], "zpp_flags.txt");
  EXPECT_EQ(from_flags["originFile"], path_root + "/zpp_flags.txt");
  EXPECT_EQ(from_flags["directory"], path_root);
  EXPECT_EQ(from_flags["includeDirs"], json::array({"inc"}));
  EXPECT_EQ(from_flags["documentName"], "src/main.c");
  const json nearest = client.request("zpp/run", document("lib/x.c"))["result"];
  EXPECT_EQ(nearest["originFile"], path_root + "/lib/zpp_flags.txt");
  EXPECT_EQ(nearest["includeDirs"], json::array({"shared"}));
  EXPECT_EQ(nearest["documentName"], "x.c");
  EXPECT_EQ(client.request("zpp/run", {{"textDocument", {{"uri", "untitled:1"}}}})["error"]["code"], -32602);
}

TEST_F(OutputPreview, RunFromTheClientsSettings) {
  start({{"directory", "src"}, {"includeDirs", {"../inc"}}});
  const json run = client.request("zpp/run", document("src/main.c"))["result"];
  EXPECT_EQ(run["origin"], "settings");
  EXPECT_FALSE(run.contains("originFile"));
  EXPECT_EQ(run["directory"], path_root + "/src");
  EXPECT_EQ(run["includeDirs"], json::array({"../inc"}));
  EXPECT_EQ(run["documentName"], "main.c");
}
