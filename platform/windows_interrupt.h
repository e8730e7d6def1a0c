// The console event handler of the Windows host, for tests that cannot
// have Windows deliver Ctrl-C: given CTRL_C_EVENT, CTRL_BREAK_EVENT or
// CTRL_CLOSE_EVENT, it deletes the files named in the cleanup slots and
// ends the process with STATUS_CONTROL_C_EXIT; other events give FALSE.
#pragma once

#include "platform/windows_calls.h"

BOOL WINAPI handle_console_event(DWORD event);
