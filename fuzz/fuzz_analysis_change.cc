// Fuzzes the analysis of a changed text against a whole analysis.
//
// The input is a document, a NUL byte and an edit script. The document is
// repeated until it is long enough to hold several checkpoints, and is
// analysed whole; then each three bytes of the script make one edit (what:
// a cut or one of a few texts that open or close literals and comments,
// define a name, end a line or end the text; where: anywhere, or at a
// checkpoint's edge). After each edit the analysis of the change, made from
// the analysis before it, must list exactly what a whole analysis of the
// new text lists: records, messages, output and flags. The files lie in a
// scratch directory, with an include directory "sub".
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "lsp/analysis/analysis.h"
#include "tests/lsp/analysis_listing.h"

namespace {

std::string scratch;

constexpr std::size_t long_enough = 24 * 1024;

void prepare_once() {
  char pattern[] = "/tmp/zcXXXXXX";
  const fuzz_scratch made = make_fuzz_scratch(pattern);
  scratch = made.directory;
  unsetenv("ZPP_DIAGNOSTICS");
  write_file(scratch + "/inc.h", "$define SIZE 512\n$define B SIZE+1\n// it's a header\n$define SIZE 1\n");
  write_file(scratch + "/sub/deep.h", "$include \"inc.h\"\n$define DEEP B\n");
}

void apply_edit(std::string& text, const document_analysis& analysis, const std::uint8_t* edit) {
  static constexpr std::string_view inserts[] = {"\"",   "'",    "/*", "*/",     "\r\n", "\n",  "\r",  "\x1a",
                                                 "\xff", "\\",   "$",  "SIZE ", "\n$define SIZE 2\n",
                                                 "\n$define NEW B\n", "\n$include \"inc.h\"\n", "// it's\n"};
  std::size_t at = (std::size_t{edit[1]} << 8 | edit[2]) % (text.size() + 1);
  if ((edit[0] & 0x80) != 0 && !analysis.checkpoints.empty()) {
    // At a checkpoint's edge: just before, at or after its first byte.
    const scan_checkpoint& point = analysis.checkpoints[edit[1] % analysis.checkpoints.size()];
    at = std::min(text.size(), point.at + edit[2] % 3 - std::min<std::size_t>(point.at, 1));
  }
  const unsigned what = edit[0] & 0x1f;
  if (what >= std::size(inserts)) {
    text.erase(at, std::min<std::size_t>(text.size() - at, 1 + (what - std::size(inserts)) * 3));
  } else {
    text.insert(at, inserts[what]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare_once(), true);
  (void)prepared;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string_view piece = input.substr(0, split);
  std::string_view script = input.substr(std::min(input.size(), split + 1));
  if (piece.empty()) return 0;
  std::string text;
  while (text.size() < long_enough) text.append(piece).push_back('\n');

  analysis_request request;
  request.directory = scratch;
  request.include_dirs = {"sub"};
  request.document_name = "main.c";
  request.document_text = text;
  document_analysis analysis = analyse_document(request);
  for (int edits = 0; script.size() >= 3 && edits < 8; ++edits, script.remove_prefix(3)) {
    apply_edit(text, analysis, reinterpret_cast<const std::uint8_t*>(script.data()));
    request.document_text = text;
    // Every other analysis takes the records of the one before instead of
    // copying them.
    document_analysis changed =
        edits % 2 == 0 ? analyse_document_change_taking(request, analysis) : analyse_document_change(request, analysis);
    if (analysis_listing(changed) != analysis_listing(analyse_document(request))) std::abort();
    analysis = std::move(changed);
  }
  return 0;
}
