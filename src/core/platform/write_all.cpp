#include "platform/write_all.h"

#include <errno.h>

namespace dk {

int writeAll(HostFiles& host, int fd, const void* data, size_t size, int64_t offset) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    size_t put = 0;
    if (const int err = host.pwrite(fd, at, size, offset, put); err != 0) return err;
    if (put == 0) return ENOSPC;
    at += put;
    size -= put;
    if (offset >= 0) offset += static_cast<int64_t>(put);
  }
  return 0;
}

int writeAll(int fd, const void* data, size_t size, int64_t offset) {
  return writeAll(realHostFiles(), fd, data, size, offset);
}

}  // namespace dk
