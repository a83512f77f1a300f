#pragma once
// Writing every byte of a buffer to a host file descriptor: the one loop that
// goes on after partial writes and interrupted calls.
#include <cstddef>
#include <cstdint>

namespace dk {

// Writes all `size` bytes of `data` to `fd`: at byte `offset` (pwrite) when it
// is 0 or more, at the file position (write) when it is negative. Returns 0
// when every byte was written, or the errno of the failure; a device that
// takes no more bytes (a write of 0) is ENOSPC.
int writeAll(int fd, const void* data, size_t size, int64_t offset = -1);

}  // namespace dk
