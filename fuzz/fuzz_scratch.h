// What the fuzz targets that run whole scans share: a scratch directory
// that is the run's current directory (with t/ for the store file and sub/
// for -Isub), whole files written and read back, and the process exit of a
// run turned into a throw, so that one fuzzer process runs input after
// input.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_calls.h"

// Thrown where a run would end the process; status is its exit status.
struct run_ended {
  int status;
};

inline void throw_run_ended(int status) { throw run_ended{status}; }

// Writes bytes as the whole file at path; aborts the fuzzer on failure.
inline void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) std::abort();
  ::close(fd);
}

// The whole file at path, or nullopt when it cannot be opened.
inline std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[4096];
  long count;
  while ((count = ::read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(count));
  ::close(fd);
  return bytes;
}

struct fuzz_scratch {
  std::string directory;          // the runs' current directory
  int saved_standard_error = -1;  // the fuzzer's own standard error, to put back after a run
};

// Makes a scratch directory from pattern (a mkdtemp pattern) and makes it
// current, with ZIRVOTMP at its t/ and DBPATH unset; standard output goes
// to /dev/null, since the runs' messages are not the fuzzer's output, and
// the run's process exit throws run_ended.
inline fuzz_scratch make_fuzz_scratch(char* pattern) {
  if (mkdtemp(pattern) == nullptr) std::abort();
  fuzz_scratch scratch{pattern};
  ::mkdir((scratch.directory + "/t").c_str(), 0700);
  ::mkdir((scratch.directory + "/sub").c_str(), 0700);
  if (::chdir(scratch.directory.c_str()) != 0) std::abort();
  setenv("ZIRVOTMP", (scratch.directory + "/t").c_str(), 1);
  unsetenv("DBPATH");
  scratch.saved_standard_error = ::dup(2);
  int null_output = ::open("/dev/null", O_WRONLY);
  ::dup2(null_output, 1);
  ::close(null_output);
  active_posix_calls().exit = throw_run_ended;
  return scratch;
}
