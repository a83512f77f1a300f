#pragma once
// Writing every byte of a buffer to a host file descriptor: the one loop that
// goes on after partial writes and interrupted calls.
#include <cstddef>
#include <cstdint>

#include "platform/host_files.h"

namespace dk {

// Writes all `size` bytes of `data` to `fd` through `host`: at byte `offset`
// (pwrite) when it is 0 or more, at the file position (write) when it is
// negative. Returns 0 when every byte was written, or the errno of the
// failure. A device that takes no more bytes (a write of 0) is ENOSPC, so
// the loop always ends; a descriptor that would block is waited for by the
// host's pwrite, never spun on.
int writeAll(HostFiles& host, int fd, const void* data, size_t size, int64_t offset = -1);

// The same on the host's own file system (standard output, standard error).
int writeAll(int fd, const void* data, size_t size, int64_t offset = -1);

}  // namespace dk
