// What the macro store and the scanner tests share: a scratch directory with
// a fresh store file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/handles.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"
#include "tests/common/scratch_directory.h"

// A test with the store file "store" of a scratch directory open as
// store_handle, created and started as a run does it, and an empty index; afterwards
// the handle is closed and the index emptied, also after a failure.
class store_file_test : public testing::Test {
 protected:
  void SetUp() override {
    store_handle = dos_open(store_path().c_str(), open_read_write | open_create | open_exclusive | open_binary,
                            permission_owner_only);
    ASSERT_GE(store_handle, 0);
    start_store_file();
    next_record = 1;
    clear_macro_index();
  }
  void TearDown() override {
    if (store_handle >= 0) dos_close(store_handle);
    store_handle = -1;
    clear_macro_index();
  }

  std::string store_path() const { return scratch / "store"; }

  scratch_directory scratch;
};
