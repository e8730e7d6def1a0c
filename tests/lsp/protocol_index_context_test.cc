// A header the editor opens alone, which no open source includes, read in
// the context of a source the workspace index found including it: the
// source in the header's own workspace folder first, the first in path
// order; an open source takes over, and the context follows the index.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

// proj/ and app/ are the workspace folders; app/ sorts first but its
// source is in another folder than the header.
class IndexContext : public ::testing::Test {
 protected:
  void SetUp() override {
    root = (scratch.work() / "proj").string();
    app = (scratch.work() / "app").string();
    write_file(root + "/zpp_flags.txt", "-Iinc\n");
    write_file(root + "/inc/uses.h", header_text);
    write_file(root + "/src/b.c", "$define COUNT 7\n$include \"uses.h\"\n");
    write_file(root + "/src/a.c", "$define COUNT 3\n$include \"uses.h\"\n");
    write_file(root + "/src/alone.c", "int n;\n");
    write_file(app + "/zpp_flags.txt", "-I../proj/inc\n");
    write_file(app + "/x.c", "$define COUNT 1\n$include \"uses.h\"\n");
  }

  void start() {
    client.initialize({{"rootUri", file_uri(root)},
                       {"workspaceFolders", {{{"uri", file_uri(root)}, {"name", "proj"}},
                                             {{"uri", file_uri(app)}, {"name", "app"}}}}});
    scan_index();
  }

  // A workspace symbols request answers only once the index has scanned every source.
  void scan_index() { client.request("workspace/symbol", {{"query", "COUNT"}}); }

  std::string uri(const std::string& name) const { return file_uri(root + "/" + name); }

  json open(const std::string& name, const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri(name)}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    return client.diagnostics_for(uri(name));
  }

  std::string header_hover() {
    json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri("inc/uses.h")}}},
                                                       {"position", {{"line", 0}, {"character", 9}}}})["result"];
    return hover.is_null() ? std::string("(none)") : hover["contents"]["value"].get<std::string>();
  }

  // Whether, within a few publications, the header's diagnostics come with
  // the definition in force (the related place of its one redefinition)
  // in source.
  bool header_diagnostics_come_from(const std::string& source) {
    for (int publication = 0; publication < 4; ++publication) {
      json diagnostics = client.diagnostics_for(uri("inc/uses.h"));
      if (diagnostics.size() == 1 && diagnostics[0]["relatedInformation"][0]["location"]["uri"] == uri(source))
        return true;
    }
    return false;
  }

  static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  static constexpr const char* header_text = "int n = COUNT;\n$define COUNT 4\n";
  scratch_directory scratch;
  std::string root, app;
  lsp_client client{scratch.work().string()};
};

}  // namespace

// Alone, COUNT is used above its $define; in src/a.c's context, the
// first includer in the header's folder, COUNT is 3 and the header's
// $define is ignored.
TEST_F(IndexContext, AHeaderOpenedAloneTakesItsIncludersContext) {
  start();
  const json diagnostics = open("inc/uses.h", header_text);
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["code"], "redefinition");
  EXPECT_EQ(diagnostics[0]["range"]["start"], json({{"line", 1}, {"character", 8}}));
  EXPECT_EQ(diagnostics[0]["relatedInformation"][0]["location"]["uri"], uri("src/a.c"));
  const std::string hover = header_hover();
  EXPECT_TRUE(contains(hover, "`3`") && contains(hover, "as src/a.c includes")) << hover;

  // The editor's text of the header is the one read in the context.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("inc/uses.h")}, {"version", 2}}},
                                          {"contentChanges", {{{"text", "int n = COUNT;\n"}}}}});
  EXPECT_EQ(client.diagnostics_for(uri("inc/uses.h")), json::array());
  EXPECT_TRUE(contains(header_hover(), "`3`")) << header_hover();
}

// A header that no indexed source includes is read alone, and so is a
// document that is itself a source of the index.
TEST_F(IndexContext, WithoutAnIncluderTheDocumentIsReadAlone) {
  write_file(root + "/inc/unused.h", "int n = COUNT;\n$define COUNT 4\n");
  start();
  open("inc/unused.h", header_text);
  json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri("inc/unused.h")}}},
                                                     {"position", {{"line", 0}, {"character", 9}}}})["result"];
  ASSERT_TRUE(hover.is_object());
  EXPECT_TRUE(contains(hover["contents"]["value"], "further down")) << hover;
  // src/a.c includes uses.h; src/b.c is a source, not a header of a.c.
  write_file(root + "/src/a.c", "$define COUNT 3\n$include \"uses.h\"\n$include \"src/b.c\"\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("src/a.c")}, {"type", 2}}}}});
  scan_index();
  open("src/b.c", read_file(root + "/src/b.c"));
  hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri("src/b.c")}}},
                                                {"position", {{"line", 0}, {"character", 9}}}})["result"];
  ASSERT_TRUE(hover.is_object());
  EXPECT_FALSE(contains(hover["contents"]["value"], "includes this file")) << hover;
}

// The context follows the index: an includer that sorts first once the
// index has scanned it, the next one when the chosen source's run no
// longer includes the header, and an open source over every indexed one.
TEST_F(IndexContext, TheContextFollowsTheIndexAndTheEditor) {
  start();
  open("inc/uses.h", header_text);

  // A new source, told by a watcher's notice, is scanned in the
  // background; the header's diagnostics follow without a request.
  write_file(root + "/src/0.c", "$define COUNT 5\n$include \"uses.h\"\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("src/0.c")}, {"type", 1}}}}});
  EXPECT_TRUE(header_diagnostics_come_from("src/0.c"));
  EXPECT_TRUE(contains(header_hover(), "`5`")) << header_hover();

  // Rewritten so that it no longer includes the header, it gives way to
  // the next includer at once, before the index scans it again.
  write_file(root + "/src/0.c", "$define COUNT 5\n");
  client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri("src/0.c")}, {"type", 2}}}}});
  EXPECT_TRUE(contains(header_hover(), "`3`")) << header_hover();

  // An open source gives the context, with its editor's text; closed, the
  // index's source gives it again.
  open("src/b.c", "$define COUNT 9\n$include \"uses.h\"\n");
  std::string hover = header_hover();
  EXPECT_TRUE(contains(hover, "`9`") && contains(hover, "as src/b.c includes")) << hover;
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri("src/b.c")}}}});
  EXPECT_TRUE(contains(header_hover(), "`3`")) << header_hover();
}
