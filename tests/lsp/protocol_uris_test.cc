// Where a document runs and how files are named, through zpp-lsp as an
// editor drives it: the URI's authority and escapes, the zpp_flags.txt that
// gives the run's directory, the client's include directories, a folder
// whose name is past ASCII, a Windows drive in either spelling, and the
// URIs that are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp_client.h"
#include "platform/path_spelling.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const main_text = "$include \"defs.h\"\nint a[SIZE];\n";

// A path from UTF-8 bytes, so that a name past ASCII is the same name on
// both hosts (on Windows a plain string would be read in the ANSI code page).
fs::path utf8_path(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }

std::string utf8_of(const fs::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

// Writes each file (a UTF-8 name relative to root) and returns root as UTF-8.
std::string write_tree(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) write_file(root / utf8_path(name), bytes);
  return utf8_of(root);
}

// "file:///c%3A/x" for "file:///C:/x", as some editors spell their documents.
std::string lower_drive(const std::string& uri) {
  const std::string prefix = "file:///";
  if (uri.size() < prefix.size() + 2 || uri[prefix.size() + 1] != ':') return uri;
  return prefix + static_cast<char>(std::tolower(static_cast<unsigned char>(uri[prefix.size()]))) + "%3A" +
         uri.substr(prefix.size() + 2);
}

json at_size(const std::string& uri) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 7}}}};
}

std::string hover_text(lsp_client& client, const std::string& uri) {
  json hover = client.request("textDocument/hover", at_size(uri))["result"];
  return hover.is_null() ? "(none)" : hover["contents"]["value"].get<std::string>();
}

void open(lsp_client& client, const std::string& uri, const std::string& text) {
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
}

// Opens main_text as document_uri and checks that its run found defs.h (no
// diagnostic, SIZE is the header's value) and names it header_uri.
void expect_header_found(lsp_client& client, const std::string& document_uri, const std::string& header_uri,
                         const std::string& value = "512") {
  open(client, document_uri, main_text);
  EXPECT_EQ(client.diagnostics_for(document_uri), json::array()) << "the include of defs.h must be found";
  EXPECT_NE(hover_text(client, document_uri).find("`" + value + "`"), std::string::npos);
  json definition = client.request("textDocument/definition", at_size(document_uri))["result"];
  EXPECT_EQ(definition.value("uri", ""), header_uri);
}

}  // namespace

// file://localhost/abs/... is the local /abs/..., not the relative path
// localhost/abs/...; the header's URI is spelled as the client spells its own.
TEST(ProtocolUris, ALocalhostAuthorityIsThisMachine) {
  scratch_directory scratch;
  const std::string root = write_tree(
      scratch.work(), {{"zpp_flags.txt", "-Iinc\n"}, {"inc/defs.h", "$define SIZE 512\n"}, {"src/main.c", main_text}});
  auto localhost = [](const std::string& uri) { return "file://localhost" + uri.substr(std::string("file://").size()); };
  lsp_client client(scratch.path().string());
  client.initialize({{"rootUri", localhost(file_uri(root))}});
  expect_header_found(client, localhost(file_uri(root + "/src/main.c")), localhost(file_uri(root + "/inc/defs.h")));
}

// "sub%5fdir" is sub_dir; the zpp_flags.txt there, between the document and
// the workspace folder, makes sub_dir the run's directory (-Iinc is its
// inc/), not the workspace folder's own flags file.
TEST(ProtocolUris, LowerCaseEscapesDecodeAndTheNearestFlagsFileGivesTheDirectory) {
  scratch_directory scratch;
  const std::string root = write_tree(scratch.work(), {{"zpp_flags.txt", "-Iwrong\n"},
                                                       {"sub_dir/zpp_flags.txt", "-Iinc\n"},
                                                       {"sub_dir/inc/defs.h", "$define SIZE 512\n"},
                                                       {"sub_dir/src/main.c", main_text}});
  std::string document = file_uri(root + "/sub_dir/src/main.c");
  document.replace(document.find("sub_dir"), 7, "sub%5fdir");
  lsp_client client(scratch.path().string());
  client.initialize({{"rootUri", file_uri(root)}});
  expect_header_found(client, document, file_uri(root + "/sub_dir/inc/defs.h"));
}

// Include directories without a directory run in the workspace folder with
// those directories, in place of any zpp_flags.txt.
TEST(ProtocolUris, IncludeDirsWithoutADirectoryRunInTheWorkspaceFolder) {
  scratch_directory scratch;
  const std::string root = write_tree(scratch.work(), {{"zpp_flags.txt", "-Iwrong\n"},
                                                       {"lib/inc/defs.h", "$define SIZE 512\n"},
                                                       {"src/main.c", main_text}});
  lsp_client client(scratch.path().string());
  client.initialize({{"rootUri", file_uri(root)}, {"initializationOptions", {{"includeDirs", {"lib/inc"}}}}});
  expect_header_found(client, file_uri(root + "/src/main.c"), file_uri(root + "/lib/inc/defs.h"));
}

// A folder named past ASCII reaches the file system as the user's name for
// it (on Windows through zpp-lsp.exe's UTF-8 code page), whether its run
// comes from a zpp_flags.txt or from a zpp_commands.json, and the header's
// URI escapes its bytes.
TEST(ProtocolUris, AFolderPastAsciiIsTheUsersName) {
  const std::string folder = "\xc3\x9cn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9";  // Ünïcødé
  struct row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> run_files;
  };
  const row rows[] = {
      {"zpp_flags.txt", {{folder + "/zpp_flags.txt", "-Iinc\n"}}},
      {"zpp_commands.json",
       {{folder + "/zpp_flags.txt", "-Iwrong\n"},
        {folder + "/build/zpp_commands.json",
         R"([{"directory": "..", "arguments": ["zpp", "-Iinc", "src/main.c"], "file": "src/main.c"}])"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_directory scratch;
    std::vector<std::pair<std::string, std::string>> files = r.run_files;
    files.push_back({folder + "/inc/defs.h", "$define SIZE 512\n"});
    files.push_back({folder + "/src/main.c", main_text});
    const std::string root = write_tree(scratch.work(), files);
    lsp_client client(scratch.path().string());
    client.initialize({{"rootUri", file_uri(root)}});
    const std::string header = file_uri(root + "/" + folder + "/inc/defs.h");
    ASSERT_NE(header.find("%C3%9Cn%C3%AFc%C3%B8d%C3%A9"), std::string::npos) << header;
    expect_header_found(client, file_uri(root + "/" + folder + "/src/main.c"), header);
  }
}

// A workspace C: and a document c%3A are one drive: the workspace's
// zpp_flags.txt is found, the header comes back in the document's spelling,
// and a header open under the other spelling is the editor's text, named by
// the URI it was opened by.
TEST(ProtocolUris, ADriveInEitherSpellingIsOneDrive) {
  if (!host_has_drives_and_shares()) GTEST_SKIP() << "this host has no drives";
  scratch_directory scratch;
  const std::string root = write_tree(
      scratch.work(), {{"zpp_flags.txt", "-Iinc\n"}, {"inc/defs.h", "$define SIZE 512\n"}, {"src/main.c", main_text}});
  lsp_client client(scratch.path().string());
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string document = lower_drive(file_uri(root + "/src/main.c"));
  ASSERT_NE(document.find("%3A"), std::string::npos) << document;
  expect_header_found(client, document, lower_drive(file_uri(root + "/inc/defs.h")));

  const std::string open_header = file_uri(root + "/inc/defs.h");
  open(client, open_header, "$define SIZE 1024\n");
  EXPECT_NE(hover_text(client, document).find("`1024`"), std::string::npos) << "the open header is read";
  json definition = client.request("textDocument/definition", at_size(document))["result"];
  EXPECT_EQ(definition.value("uri", ""), open_header);
}

// A file: URI that names no file here is told to the user as an error,
// naming the URI, and the document gets empty answers.
TEST(ProtocolUris, ARefusedUriIsToldToTheUser) {
  std::vector<std::string> uris = {"file:///a%zz.c", "file:///main.c#top"};
  if (!host_has_drives_and_shares()) uris.push_back("file://server/share/main.c");
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri);
    scratch_directory scratch;
    lsp_client client(scratch.path().string());
    client.initialize({{"rootUri", nullptr}});
    open(client, uri, main_text);
    EXPECT_TRUE(client.request("textDocument/hover", at_size(uri))["result"].is_null());
    json shown;
    for (const json& message : client.notifications)
      if (message.value("method", "") == "window/showMessage") shown = message["params"];
    ASSERT_FALSE(shown.is_null()) << "the refusal is shown";
    EXPECT_EQ(shown["type"], 1);
    EXPECT_NE(shown["message"].get<std::string>().find(uri), std::string::npos) << shown.dump();
  }
}
