#pragma once
// What a host file looks like from outside: which file it is and its size and
// modification time. Two equal stamps of one path mean that, as far as the
// file system tells, nobody wrote or replaced the file in between.
#include <cstdint>
#include <string>

#include "platform/host_files.h"

namespace dk {

struct FileStamp {
  bool present = false;  // false: the file could not be looked at
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // the modification time, in nanoseconds since 1970
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `hostPath` (stat through `host`); not present when there is none.
FileStamp fileStampOf(const std::string& hostPath, HostFiles& host = realHostFiles());

}  // namespace dk
