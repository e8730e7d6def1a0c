// Fuzzes the answers about one open document: completion, highlight, inlay
// hints, links, code actions, hover and semantic tokens, at places the
// input chooses.
//
// The input holds up to three parts separated by NUL bytes: the editor's
// text of main.c, the bytes of inc.h on disk (which main.c may include) and
// the places asked about, two bytes each (a line and a character). The
// server's state is made in process, as initialize and didOpen make it.
// Besides ending without a crash or an exception, every answer must be
// JSON that can be sent (a text that is not UTF-8 would throw when
// written); a delta of semantic tokens applied to the tokens before it must
// give the full answer, and a range answer must be the full answer's
// tokens in its lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "lsp/protocol/message_text.h"
#include "lsp/protocol/requests.h"
#include "lsp/protocol/server.h"

using nlohmann::json;

namespace {

std::string scratch;  // the workspace folder, where inc.h lies

void check(bool holds) {
  if (!holds) std::abort();
}

void prepare_once() {
  char pattern[] = "/tmp/zpp-fuzz-features-XXXXXX";
  scratch = make_fuzz_scratch(pattern).directory;
}

json ask(server_state& state, const std::string& method, const json& params) {
  request_handler handler = find_request_handler(method);
  check(handler != nullptr);
  json answer = handler(state, params);
  (void)answer.dump();  // throws for a text that is not UTF-8
  return answer;
}

std::vector<std::uint32_t> numbers_of(const json& tokens) { return numbers_in(tokens.at("data")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare_once(), true);
  (void)prepared;
  std::vector<std::string> parts(3);
  std::size_t part = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
      continue;
    }
    parts[part].push_back(static_cast<char>(data[i]));
  }
  write_file(scratch + "/inc.h", parts[1]);

  server_state state;
  state.initialized = true;
  state.workspace_folder = scratch;
  state.send = [](const json&) {};
  const std::string uri = "file://" + scratch + "/main.c";
  open_document& document = state.documents[uri];
  document.uri = uri;
  document.path = scratch + "/main.c";
  document.text = parts[0];
  document.lines = index_lines(document.text);
  const json text_document = {{"uri", uri}};

  const json full = ask(state, "textDocument/semanticTokens/full", {{"textDocument", text_document}});
  ask(state, "textDocument/documentLink", {{"textDocument", text_document}});
  const std::string& places = parts[2];
  for (std::size_t i = 0; i + 1 < places.size() && i < 32; i += 2) {
    const json position = {{"line", static_cast<unsigned char>(places[i]) % 64},
                           {"character", static_cast<unsigned char>(places[i + 1]) % 96}};
    const json at = {{"textDocument", text_document}, {"position", position}};
    const json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", position}};
    for (const char* method : {"textDocument/completion", "textDocument/documentHighlight", "textDocument/hover"})
      ask(state, method, at);
    ask(state, "textDocument/codeAction",
        {{"textDocument", text_document}, {"range", {{"start", position}, {"end", position}}}, {"context", json::object()}});
    ask(state, "textDocument/inlayHint", {{"textDocument", text_document}, {"range", range}});
    const json in_range = ask(state, "textDocument/semanticTokens/range", {{"textDocument", text_document}, {"range", range}});
    // From the top, the range's tokens are the full answer's first ones.
    const std::vector<std::uint32_t> all = numbers_of(full), some = numbers_of(in_range);
    check(some.size() <= all.size() && std::equal(some.begin(), some.end(), all.begin()));
  }

  // A change, then a delta from the full answer: applied, the new full answer.
  std::vector<std::uint32_t> kept = numbers_of(full);
  document.text.insert(document.text.size() / 2, places.substr(0, 8));
  document.lines = index_lines(document.text);
  document.analysed.reset();
  const json delta = ask(state, "textDocument/semanticTokens/full/delta",
                         {{"textDocument", text_document}, {"previousResultId", full.at("resultId")}});
  for (const json& edit : delta.at("edits")) {
    const std::size_t start = edit.at("start"), count = edit.at("deleteCount");
    check(start + count <= kept.size());
    const std::vector<std::uint32_t> inserted = numbers_in(edit.at("data"));
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(start), kept.begin() + static_cast<std::ptrdiff_t>(start + count));
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(start), inserted.begin(), inserted.end());
  }
  check(kept == numbers_of(ask(state, "textDocument/semanticTokens/full", {{"textDocument", text_document}})));
  return 0;
}
