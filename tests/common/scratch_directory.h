// The scratch directory every test that touches files works in.
#pragma once

#include <filesystem>
#include <string>

// A fresh directory for one test, made current while it lives. It holds two
// empty directories for a run of zpp: w, the run's current directory, and
// t, its ZIRVOTMP; the run's standard output and error go to stdout and
// stderr beside them. By default it lies where paths are short, /tmp/zs...
// on POSIX and \zs... at the root of the temporary directory's drive on
// Windows, so that its t stays within the 17 characters of a ZIRVOTMP. On
// destruction the previous directory is current again and everything in
// the scratch one is removed, also after a failed assertion and after a
// test took write permission away from a directory in it.
//
// A death test's child that is a new run of the test program (on Windows
// every child is: it runs the test body again from its start) is given the
// scratch directories of its parent instead of fresh ones, in the order the
// body makes them, so that what the parent checks afterwards is what the
// child did. The parent names them in the environment, which the child
// inherits, and removes them itself.
class scratch_directory {
 public:
  scratch_directory();
  // In base instead of the short default (a directory on another drive).
  explicit scratch_directory(const std::filesystem::path& base);
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  // The absolute path of the directory, without a separator at the end.
  const std::filesystem::path& path() const { return path_; }
  // The absolute path of name inside the directory, as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  std::filesystem::path work() const { return path_ / "w"; }
  std::filesystem::path store() const { return path_ / "t"; }
  std::filesystem::path out() const { return path_ / "stdout"; }
  std::filesystem::path err() const { return path_ / "stderr"; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  bool owned_ = true;  // made by this process, which removes it
};

// The host's part (posix_host.cc, windows_host.cc).
// Where scratch directories are made by default: /tmp, or the root of the
// drive that holds the temporary directory.
std::filesystem::path short_scratch_base();
// Makes a fresh directory zs<six random characters> in base and returns its
// absolute path; throws std::runtime_error when none can be made.
std::filesystem::path make_fresh_directory(const std::filesystem::path& base);
// The identifier of the running process.
long current_process_id();
