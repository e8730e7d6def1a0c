// What the platform tests share: a test in a scratch directory that puts the
// real POSIX calls back afterwards, and a count of open descriptors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix_calls.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

class platform_test : public ::testing::Test {
 protected:
  void TearDown() override { restore_real_posix_calls(); }

  scratch_directory scratch;
};

// The number of descriptors this process has open.
inline int count_open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
