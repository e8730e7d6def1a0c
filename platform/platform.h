// The DOS-like platform over POSIX: handles, streams, process and drives.
#pragma once

#include "platform/handles.h"
#include "platform/stream.h"
#include "platform/system.h"
