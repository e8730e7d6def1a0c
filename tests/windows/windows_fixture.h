// What the Windows host tests share besides tests/common: the drives that
// exist.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/windows_calls.h"
#include "tests/common/file_contents.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"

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
