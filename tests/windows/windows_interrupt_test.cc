// The console event handler of the Windows host. Wine does not deliver
// console events to a program whose standard handles are files, so the
// handler is called directly, in a child process (a death test): it must
// delete the files named in the cleanup slots, even while they are open,
// and end the process as Windows ends a program that Ctrl-C stopped.
// The child works in its parent's scratch directory (see
// tests/common/scratch_directory.h), where the parent checks afterwards.
#include <filesystem>
#include <string>

#include "platform/handles.h"
#include "platform/interrupt.h"
#include "platform/windows_interrupt.h"
#include "tests/windows/windows_fixture.h"

namespace {

class ConsoleEventHandler : public testing::TestWithParam<DWORD> {
 protected:
  scratch_directory scratch_;
};

TEST_P(ConsoleEventHandler, RemovesTheNamedFilesAndEndsAsACtrlC) {
  const std::string output = scratch_ / "s.p";
  const std::string store = scratch_ / "pl00001.0";
  const std::string kept = scratch_ / "kept";
  const std::string reached = scratch_ / "reached";
  write_file(kept, "kept");
  const DWORD event = GetParam();
  EXPECT_EXIT(
      {
        const int open_output = dos_open(output.c_str(), open_write_only | open_create | open_text);
        const int open_store = dos_open(store.c_str(), open_read_write | open_create | open_exclusive | open_binary,
                                        permission_owner_only);
        if (open_output < 0 || open_store < 0) std::exit(1);
        dos_write(open_output, "partial", 7);
        // Left behind on purpose: it shows the parent that the child worked in its directory.
        if (dos_close(dos_open(reached.c_str(), open_write_only | open_create | open_binary)) < 0) std::exit(1);
        set_interrupt_cleanup_path(0, output.c_str());
        set_interrupt_cleanup_path(1, store.c_str());
        handle_console_event(event);
        std::exit(2);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_TRUE(std::filesystem::exists(reached)) << "the child made its files somewhere else";
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_EQ(read_file(kept), "kept");
}

std::string event_name(const testing::TestParamInfo<DWORD>& info) {
  switch (info.param) {
    case CTRL_C_EVENT: return "CtrlC";
    case CTRL_BREAK_EVENT: return "CtrlBreak";
    default: return "ConsoleClosed";
  }
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEventHandler, testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT),
                         event_name);

// Other events are Windows' to handle.
TEST(OtherConsoleEvents, AreLeftToWindows) {
  EXPECT_FALSE(handle_console_event(CTRL_LOGOFF_EVENT));
}

}  // namespace
