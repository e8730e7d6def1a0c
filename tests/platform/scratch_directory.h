// A fresh directory for one test, with helpers for exact file contents.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_calls.h"

// Creates a directory with mkdtemp, makes it current, and on destruction
// returns to the previous directory and removes everything in it, also after
// a failed assertion.
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  // The absolute host path of the directory.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_directory_;
};

// Writes bytes to a file exactly, without any translation.
void write_bytes(const std::string& file, const std::string& bytes);
// Reads a whole file exactly; empty when it cannot be read.
std::string read_bytes(const std::string& file);
// The number of descriptors this process has open.
int count_open_descriptors();

// A test in a scratch directory that puts the real POSIX calls back afterwards.
class platform_test : public ::testing::Test {
 protected:
  void TearDown() override { restore_real_posix_calls(); }

  scratch_directory scratch;
};
