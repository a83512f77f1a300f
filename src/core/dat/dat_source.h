#pragma once
// Where the bytes of a DAT file come from, a chunk at a time: a string in
// memory (tests, fuzzing) or a file read through the host's file system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host_files.h"
#include "platform/status.h"

namespace dk {

class DatByteSource {
 public:
  virtual ~DatByteSource() = default;
  // Up to `size` bytes into `out`; `got` is 0 at the end. A failure says
  // what failed with the file named.
  virtual Status read(char* out, size_t size, size_t& got) = 0;
};

class StringDatSource : public DatByteSource {
 public:
  explicit StringDatSource(std::string_view bytes) : rest_(bytes) {}
  Status read(char* out, size_t size, size_t& got) override;

 private:
  std::string_view rest_;
};

// An open file of `host`, read from its start; `name` names it in messages.
// The descriptor stays the caller's.
class HostFileDatSource : public DatByteSource {
 public:
  HostFileDatSource(HostFiles& host, int fd, std::string name)
      : host_(host), fd_(fd), name_(std::move(name)) {}
  Status read(char* out, size_t size, size_t& got) override;

 private:
  HostFiles& host_;
  int fd_;
  std::string name_;
  uint64_t offset_ = 0;
};

}  // namespace dk
