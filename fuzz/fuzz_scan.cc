// Fuzzes whole runs of zpp through the real platform layer, in process.
//
// The input holds files separated by NUL bytes: one to four sources, then
// inc.h and sub/deep.h (the last two parts; missing ones are empty). The
// sources are a.c, b.c, c.c and d.c; a single source is run twice, as a.c
// and b.c, so that the second always meets the header the first read. The
// run is `zpp -Isub a.c b.c ...` in a scratch directory with a private
// store directory, so the sources share the store file, the header whose
// definitions the store keeps and the kept header file. The process exit of
// a run is replaced by a throw, so fatal ends come back here too; after
// each run the harness does what the end of a process would: it gives up
// the kept file and, after a fatal end, empties the index through the
// store. Besides ending without a crash, every run must hold these
// properties:
// - it ends with status 0 or 10, and no store file is left behind;
// - each source's output is the one it gets when run alone, in a run of its
//   own, with the outputs of the sources before it in place; a source that
//   ends the run alone ends the run of all of them there too, leaving no
//   output of its own or of any source after it;
// - a source without '$', CR or Ctrl-Z comes out byte for byte, each LF as
//   CR LF;
// - defining a name that occurs nowhere first in every source changes no
//   output byte and not the status;
// - the run with the sixteen-byte marker of code and line-end translator
//   gives the same outputs and status as with the AVX2 ones (when the
//   processor has them).
// The harness changes into its scratch directory, so a corpus or artifact
// path given to the fuzzer by hand must be absolute (scripts/fuzz does so).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/handles.h"
#include "platform/line_ends.h"
#include "platform/posix_calls.h"
#include "platform/system.h"
#include "preprocessor/code_marks.h"
#include "preprocessor/driver.h"
#include "preprocessor/macro_store.h"
#include "tests/common/scoped_path_choice.h"
#include "tests/common/text_mode.h"

namespace {


constexpr std::string_view unused_name = "zq_unused_name";

std::string scratch;  // the run's directory
int saved_standard_error = -1;


bool directory_is_empty(const std::string& path) {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) std::abort();
  bool empty = true;
  while (dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(directory);
  return empty;
}

constexpr std::size_t most_sources = 4;
constexpr const char* source_names[most_sources] = {"a.c", "b.c", "c.c", "d.c"};
constexpr const char* output_names[most_sources] = {"a.p", "b.p", "c.p", "d.p"};

void empty_scratch() {
  for (std::size_t i = 0; i < most_sources; ++i) {
    ::unlink((scratch + "/" + source_names[i]).c_str());
    ::unlink((scratch + "/" + output_names[i]).c_str());
  }
  for (const char* name : {"inc.h", "sub/deep.h"}) ::unlink((scratch + "/" + name).c_str());
}

// The files of one input.
struct run_files {
  std::vector<std::string> sources;  // a.c, b.c, ...
  std::string include;               // inc.h
  std::string deep_include;          // sub/deep.h
};

void write_files(const run_files& files) {
  empty_scratch();
  for (std::size_t i = 0; i < files.sources.size(); ++i) write_file(scratch + "/" + source_names[i], files.sources[i]);
  write_file(scratch + "/inc.h", files.include);
  write_file(scratch + "/sub/deep.h", files.deep_include);
}

struct run_result {
  int status;
  std::vector<std::optional<std::string>> outputs;  // of every source of the files, run or not
};

// Runs zpp on the sources first to first + count - 1 in the scratch
// directory as it stands, and reads the output of every source.
run_result run_zpp(std::size_t first, std::size_t count, std::size_t source_count) {
  char program[] = "zpp";
  char option[] = "-Isub";
  std::vector<std::string> names = {program, option};
  for (std::size_t i = first; i < first + count; ++i) names.push_back(source_names[i]);
  std::vector<char*> arguments;
  for (std::string& name : names) arguments.push_back(name.data());
  arguments.push_back(nullptr);
  int status = -1;
  try {
    dos_exit(zpp_main(static_cast<int>(names.size()), arguments.data()));
  } catch (const run_ended& end) {
    status = end.status;
  }
  // What a new process would start from: standard error back (a fatal end
  // closes it), no kept file, and after a fatal end no index of the source
  // it ended in.
  ::dup2(saved_standard_error, 2);
  dos_restore_standard_handles();
  dos_release_kept_file();
  if (status != 0) clear_macro_index();

  if (status != 0 && status != 10) std::abort();
  if (!directory_is_empty(scratch + "/t")) std::abort();
  run_result result{status, {}};
  for (std::size_t i = 0; i < source_count; ++i) result.outputs.push_back(read_file(scratch + "/" + output_names[i]));
  return result;
}

// One run of every source of the files.
run_result run_together(const run_files& files) {
  write_files(files);
  return run_zpp(0, files.sources.size(), files.sources.size());
}

// The input split at its NUL bytes: the sources, then the two headers.
run_files files_of(std::string_view input) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most_sources + 2) {
    const std::size_t end = input.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  parts.push_back(input);
  while (parts.size() < 3) parts.push_back({});
  run_files files;
  files.sources.assign(parts.begin(), parts.end() - 2);
  if (files.sources.size() == 1) files.sources.push_back(files.sources[0]);
  files.include = parts[parts.size() - 2];
  files.deep_include = parts[parts.size() - 1];
  return files;
}

void prepare_once() {
  char pattern[] = "/tmp/zfXXXXXX";
  const fuzz_scratch made = make_fuzz_scratch(pattern);
  scratch = made.directory;
  saved_standard_error = made.saved_standard_error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare_once(), true);
  (void)prepared;
  static const bool wide_paths_here = choose_wide_code_marker(true);

  const run_files files = files_of(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t source_count = files.sources.size();
  const run_result together = run_together(files);

  // Each source alone, after the ones before it as they left the directory.
  write_files(files);
  for (std::size_t i = 0; i < source_count; ++i) {
    const run_result alone = run_zpp(i, 1, source_count);
    if (alone.outputs[i] != together.outputs[i]) std::abort();
    if (alone.status != 0) {
      if (together.status != alone.status) std::abort();
      for (std::size_t after = i + 1; after < source_count; ++after) {
        if (together.outputs[after]) std::abort();
      }
      break;
    }
    if (i + 1 == source_count && together.status != 0) std::abort();
    if (files.sources[i].find_first_of("$\r\x1a") == std::string::npos && alone.outputs[i] != crlf(files.sources[i])) {
      std::abort();
    }
  }

  if (wide_paths_here) {
    const scoped_path_choice<choose_wide_code_marker> narrow_marker(false);
    const scoped_path_choice<choose_wide_line_ends> narrow_line_ends(false);
    const run_result narrow = run_together(files);
    if (narrow.status != together.status || narrow.outputs != together.outputs) std::abort();
  }

  bool name_occurs = files.include.find(unused_name) != std::string::npos ||
                     files.deep_include.find(unused_name) != std::string::npos;
  for (const std::string& source : files.sources) name_occurs |= source.find(unused_name) != std::string::npos;
  if (!name_occurs) {
    run_files defined = files;
    for (std::string& source : defined.sources) source = "$define " + std::string(unused_name) + " 1\n" + source;
    const run_result with_definition = run_together(defined);
    if (with_definition.status != together.status || with_definition.outputs != together.outputs) std::abort();
  }
  return 0;
}
