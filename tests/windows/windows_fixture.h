// What the Windows host tests share: a scratch directory on a given drive
// that is current while it lives, an environment variable set for one
// scope, byte-exact file helpers, and the drives that exist.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/windows_calls.h"

// The root of the drive that holds the system's temporary directory ("C:\").
inline std::string temporary_drive_root() { return std::filesystem::temp_directory_path().string().substr(0, 3); }

// A fresh directory zpp-<process>-<n> in base (by default the root of the
// drive of the temporary directory, so that its path is short), made current;
// on destruction the previous directory is current again and everything in
// the scratch one is removed, also after a failed assertion.
class windows_scratch {
 public:
  explicit windows_scratch(std::string base = temporary_drive_root()) : previous_(std::filesystem::current_path()) {
    if (base.back() != '\\') base += '\\';
    for (int n = 0;; ++n) {
      path_ = base + "zpp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
      if (std::filesystem::create_directory(path_)) break;
    }
    std::filesystem::current_path(path_);
  }
  ~windows_scratch() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  windows_scratch(const windows_scratch&) = delete;
  windows_scratch& operator=(const windows_scratch&) = delete;

  // "C:\zpp-12-0", without a separator at the end.
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::string path_;
};

// Sets name to value (removes it for std::nullopt) until the end of the
// scope, through the C run-time, which passes it on to Windows.
class scoped_variable {
 public:
  scoped_variable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    set(value);
  }
  ~scoped_variable() { set(previous_); }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    const std::string assignment = name_ + "=" + value.value_or("");
    _putenv(assignment.c_str());
  }
  std::string name_;
  std::optional<std::string> previous_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of path, or "(missing)" when there is no such file.
inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The letter of an existing drive other than `other`, or 0 when there is none.
inline char another_drive(char other) {
  const DWORD drives = GetLogicalDrives();
  for (int drive = 2; drive < 26; ++drive) {
    const char letter = static_cast<char>('A' + drive);
    if ((drives & (1u << drive)) == 0 || letter == other) continue;
    const UINT type = GetDriveTypeA((std::string(1, letter) + ":\\").c_str());
    if (type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_RAMDISK) return letter;
  }
  return 0;
}

// The letter of a drive that does not exist.
inline char missing_drive() {
  const DWORD drives = GetLogicalDrives();
  for (int drive = 25; drive >= 0; --drive)
    if ((drives & (1u << drive)) == 0) return static_cast<char>('A' + drive);
  return 0;
}
