#include "platform/write_all.h"

#include <errno.h>
#include <unistd.h>

namespace dk {

int writeAll(int fd, const void* data, size_t size, int64_t offset) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n =
        offset >= 0 ? ::pwrite(fd, at, size, static_cast<off_t>(offset)) : ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    at += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return 0;
}

}  // namespace dk
