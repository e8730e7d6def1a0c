// Fuzzes whole runs of zpp through the real platform layer, in process.
//
// The input holds up to three files separated by NUL bytes: main.c, inc.h
// and sub/deep.h, and the run is `zpp -Isub main.c` in a scratch directory
// with a private store directory. The process exit of a run is replaced by a
// throw, so fatal ends come back here too. Besides ending without a crash,
// every run must hold these properties:
// - it ends with status 0 or 10, and no store file is left behind;
// - a main.c without '$', CR or Ctrl-Z comes out byte for byte, each LF as
//   CR LF;
// - defining a name that occurs nowhere first changes no output byte and
//   not the status;
// - the scan with the sixteen-byte marker of code gives the same output and
//   status as with the AVX2 one (when the processor has it).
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

#include "platform/handles.h"
#include "platform/posix_calls.h"
#include "platform/system.h"
#include "preprocessor/code_marks.h"
#include "preprocessor/driver.h"
#include "preprocessor/run_state.h"
#include "tests/common/text_mode.h"

namespace {

struct run_ended {
  int status;
};

void throw_run_ended(int status) { throw run_ended{status}; }

constexpr std::string_view unused_name = "zq_unused_name";

std::string scratch;  // the run's directory
int saved_standard_error = -1;

void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) std::abort();
  ::close(fd);
}

std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[4096];
  long count;
  while ((count = ::read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(count));
  ::close(fd);
  return bytes;
}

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

void empty_scratch() {
  for (const char* name : {"main.c", "main.p", "inc.h", "sub/deep.h"}) ::unlink((scratch + "/" + name).c_str());
}

struct run_result {
  int status;
  std::optional<std::string> output;
};

run_result run_zpp(std::string_view main_source, std::string_view include, std::string_view deep_include) {
  empty_scratch();
  write_file(scratch + "/main.c", main_source);
  write_file(scratch + "/inc.h", include);
  write_file(scratch + "/sub/deep.h", deep_include);
  macro_index.fill(0);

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
  // A fatal end closes standard error; put it back for the next run.
  ::dup2(saved_standard_error, 2);
  dos_restore_standard_handles();

  if (status != 0 && status != 10) std::abort();
  if (!directory_is_empty(scratch + "/t")) std::abort();
  return {status, read_file(scratch + "/main.p")};
}

void prepare_once() {
  char pattern[] = "/tmp/zfXXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  scratch = pattern;
  ::mkdir((scratch + "/t").c_str(), 0700);
  ::mkdir((scratch + "/sub").c_str(), 0700);
  if (::chdir(scratch.c_str()) != 0) std::abort();
  setenv("ZIRVOTMP", (scratch + "/t").c_str(), 1);
  unsetenv("DBPATH");
  saved_standard_error = ::dup(2);
  int null_output = ::open("/dev/null", O_WRONLY);
  ::dup2(null_output, 1);  // messages of the runs are not the fuzzer's output
  ::close(null_output);
  active_posix_calls().exit = throw_run_ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (prepare_once(), true);
  (void)prepared;
  static const bool wide_marker_here = choose_wide_code_marker(true);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t end = i < 2 ? input.find('\0') : std::string_view::npos;
    parts[i] = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
  }

  const run_result plain = run_zpp(parts[0], parts[1], parts[2]);
  if (wide_marker_here) {
    choose_wide_code_marker(false);
    const run_result narrow = run_zpp(parts[0], parts[1], parts[2]);
    choose_wide_code_marker(true);
    if (narrow.status != plain.status || narrow.output != plain.output) std::abort();
  }

  if (parts[0].find_first_of("$\r\x1a") == std::string_view::npos) {
    if (plain.status != 0 || plain.output != crlf(parts[0])) std::abort();
  }

  bool name_occurs = false;
  for (std::string_view part : parts) name_occurs |= part.find(unused_name) != std::string_view::npos;
  if (!name_occurs) {
    std::string defined = "$define " + std::string(unused_name) + " 1\n" + std::string(parts[0]);
    const run_result with_definition = run_zpp(defined, parts[1], parts[2]);
    if (with_definition.status != plain.status || with_definition.output != plain.output) std::abort();
  }
  return 0;
}
