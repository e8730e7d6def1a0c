// The workspace index as an editor meets it: the progress of the scan,
// references and symbols from files the editor never opened, rename with
// its refusals, and the index following folder and file changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

// proj/ is the workspace; outside/ is an -I folder beyond it.
class ProtocolWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    root = (scratch.work() / "proj").string();
    write_file(root + "/zpp_flags.txt", "-Iinc\n-I../outside\n");
    write_file(root + "/inc/defs.h", "$define SIZE 512\n$define LIMIT 9\n");
    write_file(root + "/src/a.c",
               "$include \"defs.h\"\n"   // 0
               "int a[SIZE];\n"          // 1
               "/* SIZE */\n"            // 2
               "int w = WIDE;\n");       // 3
    write_file(root + "/src/b.c",
               "$include \"defs.h\"\n"         // 0
               "$include \"ext.h\"\n"          // 1
               "int b = SIZE + EXTERN;\n"      // 2
               "char *s = \"SIZE\";\n");       // 3
    write_file(root + "/src/later.c",
               "x = SIZE;\n"          // 0: above its $define here
               "$define SIZE 3\n"     // 1
               "y = SIZE;\n");        // 2
    write_file((scratch.work() / "outside/ext.h").string(), "$define EXTERN 5\n");
  }

  json start(json capabilities = json::object()) {
    return client.initialize({{"rootUri", file_uri(root)}, {"capabilities", capabilities}});
  }

  std::string uri(const std::string& name) const { return file_uri(root + "/" + name); }

  void open(const std::string& name) {
    client.notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", uri(name)},
                                             {"languageId", "c"},
                                             {"version", 1},
                                             {"text", read_file(root + "/" + name)}}}});
  }

  json at(const std::string& name, int line, int character) const {
    return {{"textDocument", {{"uri", uri(name)}}}, {"position", {{"line", line}, {"character", character}}}};
  }

  // Returns "file:line:character" of each location, file relative to the workspace.
  std::vector<std::string> places_of(const json& locations) const {
    std::vector<std::string> places;
    for (const json& location : locations) {
      std::string name = location["uri"].get<std::string>().substr(file_uri(root).size() + 1);
      places.push_back(name + ":" + std::to_string(location["range"]["start"]["line"].get<int>()) + ":" +
                       std::to_string(location["range"]["start"]["character"].get<int>()));
    }
    return places;
  }

  std::vector<std::string> symbol_names(const std::string& query) {
    std::vector<std::string> names;
    json answer = client.request("workspace/symbol", {{"query", query}});
    for (const json& symbol : answer["result"])
      names.push_back(symbol["name"].get<std::string>() + "=" + symbol["containerName"].get<std::string>());
    return names;
  }

  scratch_directory scratch;
  std::string root;
  lsp_client client{scratch.work().string()};
};

}  // namespace

// With a client that shows progress, the scan creates its bar, begins it,
// reports rising percentages and ends it; requests are answered meanwhile.
TEST_F(ProtocolWorkspace, TheScanShowsWorkDoneProgress) {
  json answer = start({{"window", {{"workDoneProgress", true}}}});
  EXPECT_EQ(answer["capabilities"]["workspaceSymbolProvider"], true);
  EXPECT_EQ(answer["capabilities"]["renameProvider"]["prepareProvider"], true);
  std::vector<std::string> kinds;
  int percentage = -1;
  for (json message = client.receive(); !message.is_null(); message = client.receive()) {
    if (message.value("method", "") == "window/workDoneProgress/create") {
      kinds.push_back("create");
      client.send({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", nullptr}});
      continue;
    }
    if (message.value("method", "") != "$/progress") continue;
    const json& value = message["params"]["value"];
    kinds.push_back(value["kind"]);
    if (value.contains("percentage")) {
      EXPECT_GE(value["percentage"].get<int>(), percentage);
      percentage = value["percentage"];
    }
    if (value["kind"] == "end") break;
  }
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "create");
  EXPECT_EQ(kinds[1], "begin");
  EXPECT_EQ(kinds.back(), "end");
  EXPECT_EQ(percentage, 100);
  EXPECT_EQ(client.request("textDocument/hover", at("src/a.c", 1, 7))["result"], nullptr);  // a.c is not open
}

// References from a header the editor opened alone reach every source that
// reads it, and every $define of the name; comments, literals and the use
// above a $define are not among them.
TEST_F(ProtocolWorkspace, ReferencesReachSourcesThatAreNotOpen) {
  start();
  open("inc/defs.h");
  json params = at("inc/defs.h", 0, 9);
  params["context"] = {{"includeDeclaration", true}};
  EXPECT_EQ(places_of(client.request("textDocument/references", params)["result"]),
            (std::vector<std::string>{"inc/defs.h:0:8", "src/later.c:1:8", "src/a.c:1:6", "src/b.c:2:8",
                                      "src/later.c:2:4"}));
  params["context"] = {{"includeDeclaration", false}};
  EXPECT_EQ(places_of(client.request("textDocument/references", params)["result"]),
            (std::vector<std::string>{"src/a.c:1:6", "src/b.c:2:8", "src/later.c:2:4"}));
}

TEST_F(ProtocolWorkspace, WorkspaceSymbolsAreTheDefinesMatchedFuzzily) {
  start();
  EXPECT_EQ(symbol_names("sz"), (std::vector<std::string>{"SIZE=512", "SIZE=3"}));
  EXPECT_EQ(symbol_names("LIM"), (std::vector<std::string>{"LIMIT=9"}));
  EXPECT_EQ(symbol_names("zs"), (std::vector<std::string>{}));
  // EXTERN's $define lies outside the workspace.
  EXPECT_EQ(symbol_names("").size(), 3u);
}

// Rename edits the $defines and the replaced places across the workspace,
// and nothing else.
TEST_F(ProtocolWorkspace, RenameEditsEveryDefineAndReplacedPlace) {
  start();
  open("src/a.c");
  json prepared = client.request("textDocument/prepareRename", at("src/a.c", 1, 7))["result"];
  EXPECT_EQ(prepared["placeholder"], "SIZE");
  EXPECT_EQ(prepared["range"]["start"]["character"], 6);
  json params = at("src/a.c", 1, 7);
  params["newName"] = "EXTENT";
  json changes = client.request("textDocument/rename", params)["result"]["changes"];
  std::vector<std::string> edited;
  for (const auto& [file_uri_text, edits] : changes.items())
    for (const json& edit : edits) {
      EXPECT_EQ(edit["newText"], "EXTENT");
      edited.push_back(places_of(json::array({{{"uri", file_uri_text}, {"range", edit["range"]}}}))[0]);
    }
  std::sort(edited.begin(), edited.end());
  EXPECT_EQ(edited, (std::vector<std::string>{"inc/defs.h:0:8", "src/a.c:1:6", "src/b.c:2:8", "src/later.c:1:8",
                                              "src/later.c:2:4"}));
}

// Each refusal is an error the editor shows, saying why.
TEST_F(ProtocolWorkspace, RenameRefusesWhatWouldChangeAnOutput) {
  start();
  open("src/a.c");
  open("src/b.c");
  json comment = client.request("textDocument/prepareRename", at("src/a.c", 2, 4));
  EXPECT_EQ(comment["error"]["code"], -32803);
  EXPECT_EQ(comment["error"]["message"], "SIZE is not a macro that zpp defines or replaces here");
  // The files are named as the index keeps them, with '/' between the parts.
  const std::string generic_root = std::filesystem::path(root).generic_string();
  struct row {
    const char* name;
    json params;
    std::string new_name;
    std::string message_part;
  };
  const row rows[] = {
      {"a name defined already", at("src/a.c", 1, 7), "LIMIT", "LIMIT is already defined, at " + generic_root + "/inc/defs.h:2"},
      {"a word zpp would then replace", at("src/a.c", 1, 7), "WIDE",
       "renaming SIZE to WIDE would change zpp's output of " + generic_root + "/src/a.c"},
      {"a $define outside the workspace", at("src/b.c", 2, 16), "OUTER", "EXTERN has a $define outside the workspace"},
      {"not a name", at("src/a.c", 1, 7), "TWO WORDS", "is not a name zpp reads"},
      {"in a literal", at("src/b.c", 3, 12), "OTHER", "SIZE is not a macro that zpp defines or replaces here"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    json params = r.params;
    params["newName"] = r.new_name;
    json answer = client.request("textDocument/rename", params);
    EXPECT_EQ(answer["error"]["code"], -32803);
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(r.message_part), std::string::npos)
        << answer["error"]["message"];
  }
}

// A folder added is indexed and one removed forgotten; a file changed on
// disk, once notified, is scanned again.
TEST_F(ProtocolWorkspace, TheIndexFollowsFoldersAndWatchedFiles) {
  const std::string second = (scratch.work() / "second").string();
  write_file(second + "/s.c", "$define SECOND 2\n");
  start();
  EXPECT_EQ(symbol_names("SECOND"), (std::vector<std::string>{}));
  client.notify("workspace/didChangeWorkspaceFolders",
                {{"event", {{"added", {{{"uri", file_uri(second)}, {"name", "second"}}}}, {"removed", json::array()}}}});
  EXPECT_EQ(symbol_names("SECOND"), (std::vector<std::string>{"SECOND=2"}));
  client.notify("workspace/didChangeWorkspaceFolders",
                {{"event", {{"added", json::array()}, {"removed", {{{"uri", file_uri(second)}, {"name", "second"}}}}}}});
  EXPECT_EQ(symbol_names("SECOND"), (std::vector<std::string>{}));

  write_file(root + "/inc/defs.h", "$define SIZE 512\n$define LIMIT 9\n$define ADDED 1\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("inc/defs.h")}, {"type", 2}}}}});
  EXPECT_EQ(symbol_names("ADDED"), (std::vector<std::string>{"ADDED=1"}));
  write_file(root + "/src/new.c", "$define NEWCOMER 4\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("src/new.c")}, {"type", 1}}}}});
  EXPECT_EQ(symbol_names("NEWCOMER"), (std::vector<std::string>{"NEWCOMER=4"}));
  // A changed zpp_flags.txt changes the runs of the sources below it.
  write_file(root + "/inc2/defs.h", "$define SIZE 64\n");
  write_file(root + "/zpp_flags.txt", "-Iinc2\n-I../outside\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("zpp_flags.txt")}, {"type", 2}}}}});
  EXPECT_EQ(symbol_names("SIZE"), (std::vector<std::string>{"SIZE=64", "SIZE=3"}));
}

// A client that watches no files tells the server of no change on disk:
// the server looks itself, before a query (at most once a second) and
// every few seconds while nothing happens.
TEST_F(ProtocolWorkspace, WithoutWatchersTheServerFindsDiskChangesItself) {
  start();
  EXPECT_EQ(symbol_names("").size(), 3u);
  write_file(root + "/inc/defs.h", "$define SIZE 512\n$define LIMIT 9\n$define ADDED 1\n");
  write_file(root + "/src/new.c", "$include \"defs.h\"\nint n = SIZE;\n");
  std::filesystem::remove(root + "/src/later.c");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(symbol_names("ADDED"), (std::vector<std::string>{"ADDED=1"}));
  EXPECT_EQ(symbol_names("SIZE"), (std::vector<std::string>{"SIZE=512"})) << "later.c's SIZE is gone";
  open("inc/defs.h");
  EXPECT_EQ(places_of(client.request("textDocument/references", at("inc/defs.h", 0, 9))["result"]),
            (std::vector<std::string>{"src/a.c:1:6", "src/b.c:2:8", "src/new.c:1:8"}));

  // Nothing is sent: the look while idle finds the header changed, and the
  // diagnostics of an open source that reads it are published again.
  open("src/a.c");
  EXPECT_EQ(client.diagnostics_for(uri("src/a.c")), json::array());
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri("inc/defs.h")}}}});
  write_file(root + "/inc/defs.h", "$define SIZE 512\n$define SIZE 2\n");
  // The close itself may publish them once more, before or after the write.
  std::size_t warnings = 0;
  for (int publication = 0; publication < 3 && warnings == 0; ++publication)
    warnings = client.diagnostics_for(uri("src/a.c")).size();
  EXPECT_EQ(warnings, 1u);
}

// A client that watches files is asked to watch the index's sources, by
// their pattern, and each header its scans read; when it refuses, the
// server looks at the disk itself.
TEST_F(ProtocolWorkspace, WatchersCoverTheIndexAndARefusalLeavesTheServerToLook) {
  start({{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}});
  EXPECT_EQ(symbol_names("").size(), 3u);
  // The server registers once no message waits after an answer: the
  // registration comes before the answer to a later request.
  json registration;
  for (int request = 0; request < 20 && registration.is_null(); ++request) {
    symbol_names("");
    for (const json& message : client.notifications)
      if (message.value("method", "") == "client/registerCapability") registration = message;
  }
  ASSERT_TRUE(registration.is_object());
  std::vector<std::string> patterns;
  for (const json& message : client.notifications)
    if (message.value("method", "") == "client/registerCapability")
      for (const json& watcher : message["params"]["registrations"][0]["registerOptions"]["watchers"])
        patterns.push_back(watcher["globPattern"]);
  const std::string generic_root = std::filesystem::path(root).generic_string();
  for (const std::string& wanted : {std::string("**/*.c"), generic_root + "/inc/defs.h",
                                    std::filesystem::path(scratch.work() / "outside/ext.h").generic_string()})
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), wanted), patterns.end()) << wanted << " " << json(patterns);
  EXPECT_EQ(std::find(patterns.begin(), patterns.end(), generic_root + "/src/a.c"), patterns.end());

  client.send({{"jsonrpc", "2.0"}, {"id", registration["id"]}, {"error", {{"code", -32601}, {"message", "no"}}}});
  write_file(root + "/src/new.c", "$define NEWCOMER 4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(symbol_names("NEWCOMER"), (std::vector<std::string>{"NEWCOMER=4"}));
}

// A source the build's zpp_commands.json lists is analysed with the build's
// run, also where the build runs zpp on a copy; zpp_flags.txt, which would
// not find the header, is passed over for it.
TEST(ProtocolBuildCommands, TheBuildsRunAnalysesTheSource) {
  scratch_directory scratch;
  const std::string root = (scratch.work() / "proj").string();
  write_file(root + "/zpp_flags.txt", "-Iother\n");
  write_file(root + "/deep/only_here.h", "$define DEEP 7\n");
  const std::string text = "$include \"only_here.h\"\nint n = DEEP;\n";
  write_file(root + "/src/main.c", text);
  json commands = json::array({{{"directory", root + "/build"},
                                {"arguments", {"zpp", "-I" + root + "/deep", "src/main.c"}},
                                {"file", root + "/src/main.c"}}});
  write_file(root + "/build/zpp_commands.json", commands.dump());
  lsp_client client(scratch.work().string());
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string uri = file_uri(root + "/src/main.c");
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
  EXPECT_EQ(client.diagnostics_for(uri), json::array());
  json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                                     {"position", {{"line", 1}, {"character", 9}}}})["result"];
  ASSERT_TRUE(hover.is_object());
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("`7`"), std::string::npos) << hover;
}
