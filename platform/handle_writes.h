// What the handle table, the writer behind it (platform/write_behind.cc)
// and the streams share about writes; nothing outside platform/ includes it.
#pragma once

#include <cstddef>

#include "platform/host_files.h"

// Writes all size bytes to the host file, looping on short writes and
// retrying after EINTR; size, or -1 with errno set.
long write_to_host(host_file file, const void* buffer, std::size_t size);
// The host file of an open handle that is about to be written, once the
// write behind under way is done (settle_write_behind for the handle);
// false with errno set when the handle is not open (EBADF) or a write behind
// to it failed (that write's errno, reported once).
bool host_file_for_write(int handle, host_file& file);

// Waits for the write behind under way, if any: every call on a handle but
// a read does so first, naming its handle (-1 for none). A failed one is
// noted for its handle, and handed to the program's handler, if it set
// one, unless the call is on that handle (whose write or close reports it).
void settle_write_behind(int handle = -1);
// True, with errno set, when a write behind to handle failed and was not
// reported yet; it is reported once.
bool take_failed_write(int handle);
