// Fuzzes the language server's analysis with arbitrary documents.
//
// The input holds up to three files separated by NUL bytes: the document
// main.c, inc.h and sub/deep.h, written to a scratch directory. Each input
// is run twice: by the zpp program's own driver in process (the plain scan,
// `zpp -Isub main.c`, its process exit replaced by a throw), and through
// analyse_document with "." the scratch directory and -Isub. Besides ending
// without a crash, every analysis must hold these properties:
// - it ended early exactly when the run ended with status 10, and its
//   output is then empty; else its output is main.p byte for byte;
// - every span lies within its file's text, and every index names a record
//   or file that exists (a definition's winner is the first of its name, a
//   replaced name is its definition's name);
// - the output rebuilt from the records is its output;
// - it leaves no handle open and writes nothing into the scratch directory.
// The harness changes into its scratch directory, so a corpus or artifact
// path given to the fuzzer by hand must be absolute (scripts/fuzz does so).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/analysis/analysis.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/handles.h"
#include "platform/posix_calls.h"
#include "platform/system.h"
#include "preprocessor/driver.h"
#include "preprocessor/macro_store.h"
#include "tests/lsp/analysis_rebuild.h"

namespace {


std::string scratch;  // the run's directory
int saved_standard_error = -1;


void check(bool holds) {
  if (!holds) std::abort();
}

// Runs the zpp program on main.c; its status.
int run_zpp() {
  char program[] = "zpp";
  char option[] = "-Isub";
  char source[] = "main.c";
  char* arguments[] = {program, option, source, nullptr};
  int status = -1;
  try {
    dos_exit(zpp_main(3, arguments));
  } catch (const run_ended& end) {
    status = end.status;
  }
  // What the end of the process would do: a fatal end closes standard
  // error, and leaves the index of the source it ended in.
  ::dup2(saved_standard_error, 2);
  dos_restore_standard_handles();
  dos_release_kept_file();
  clear_macro_index();
  return status;
}

bool within(const document_analysis& analysis, const file_span& span) {
  if (span.file < 0 || static_cast<std::size_t>(span.file) >= analysis.files.size()) return false;
  return span.begin <= span.end && span.end <= analysis.files[static_cast<std::size_t>(span.file)].text.size();
}

bool names_a(std::size_t count, int index) { return index >= 0 && static_cast<std::size_t>(index) < count; }

void check_records(const document_analysis& analysis) {
  const auto& definitions = analysis.definitions;
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const definition_record& definition = definitions[i];
    check(within(analysis, definition.directive) && within(analysis, definition.name_span) &&
          within(analysis, definition.value_span));
    check(names_a(i + 1, definition.winner));
    check(definitions[static_cast<std::size_t>(definition.winner)].name == definition.name);
    for (std::size_t earlier = 0; earlier < static_cast<std::size_t>(definition.winner); ++earlier) {
      check(definitions[earlier].name != definition.name);
    }
  }
  for (std::size_t i = 0; i < analysis.includes.size(); ++i) {
    const include_record& include = analysis.includes[i];
    check(within(analysis, include.directive) && within(analysis, include.name_span));
    check(include.opened_file == -1 || names_a(analysis.files.size(), include.opened_file));
    check(include.includer == -1 || names_a(i, include.includer));
  }
  for (const replacement_record& replacement : analysis.replacements) {
    check(within(analysis, replacement.name_span) && names_a(definitions.size(), replacement.definition));
    const std::string& text = analysis.files[static_cast<std::size_t>(replacement.name_span.file)].text;
    const std::string_view name(text.data() + replacement.name_span.begin,
                                replacement.name_span.end - replacement.name_span.begin);
    check(name == definitions[static_cast<std::size_t>(replacement.definition)].name);
    check(analysis.ended_early || replacement.output_at <= analysis.output.size());
  }
  for (const region_record& region : analysis.regions) check(within(analysis, region.span));
  for (const message_record& message : analysis.messages) {
    check(message.place.file == -1 || within(analysis, message.place));
    // A message's bytes lie in the file it names.
    check(message.subject.file == message.place.file && (message.subject.file == -1 || within(analysis, message.subject)));
    check(message.cause.file == -1 || within(analysis, message.cause));
    check(message.include == -1 || names_a(analysis.includes.size(), message.include));
  }
}

void prepare_once() {
  char pattern[] = "/tmp/zaXXXXXX";
  const fuzz_scratch made = make_fuzz_scratch(pattern);
  scratch = made.directory;
  saved_standard_error = made.saved_standard_error;
  unsetenv("ZPP_DIAGNOSTICS");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare_once(), true);
  (void)prepared;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (std::size_t part = 0; part < 3; ++part) {
    const std::size_t end = part < 2 ? input.find('\0') : std::string_view::npos;
    parts[part] = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  write_file(scratch + "/main.c", parts[0]);
  write_file(scratch + "/inc.h", parts[1]);
  write_file(scratch + "/sub/deep.h", parts[2]);
  ::unlink((scratch + "/main.p").c_str());

  const int status = run_zpp();
  check(status == 0 || status == 10);
  const std::optional<std::string> output = read_file(scratch + "/main.p");
  ::unlink((scratch + "/main.p").c_str());

  analysis_request request;
  request.directory = scratch;
  request.include_dirs = {"sub"};
  request.document_name = "main.c";
  request.document_text = std::string(parts[0]);
  const document_analysis analysis = analyse_document(request);

  check(analysis.ended_early == (status == 10));
  if (analysis.ended_early) {
    check(analysis.output.empty() && !analysis.messages.empty());
  } else {
    check(output.has_value() && analysis.output == *output);
    check(rebuilt_output(analysis) == analysis.output);
  }
  check_records(analysis);
  check(!read_file(scratch + "/main.p").has_value());
  for (int handle = 3; handle < handle_limit; ++handle) check(!dos_handle_in_use(handle));
  return 0;
}
