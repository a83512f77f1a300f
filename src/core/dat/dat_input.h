#pragma once
// The bytes of a DAT file as its readers take them: one character at a time
// from a buffer of a fixed size that is filled from a source, with the number
// of the line they are on. A file is never held whole. Private to the DAT
// readers.
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "dat/dat_source.h"
#include "platform/status.h"

namespace dk::dat_detail {

// A DAT that cannot be read: thrown by the readers, caught by readDat.
struct DatFailure {
  int line = 0;  // 0: not a fault of a line (the source failed)
  std::string what;
  Status status;  // the source's failure, when it was one
};

[[noreturn]] void fail(int line, std::string what);

class DatInput {
 public:
  explicit DatInput(DatByteSource& source);

  // The next byte (0-255), or -1 at the end. A failing source throws.
  int peek() {
    if (at_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int get() {
    const int c = peek();
    if (c >= 0) {
      ++at_;
      if (c == '\n' && line_ < kLastLine) ++line_;
    }
    return c;
  }
  // The line the next byte is on, 1 for the first (counted up to kLastLine).
  int line() const { return line_; }

 private:
  static constexpr int kLastLine = INT_MAX;
  bool fill();

  DatByteSource& source_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  int line_ = 1;
};

// The longest element or attribute name, keyword or number read.
constexpr size_t kMaxDatWordBytes = 256;
// The longest value kept (a name, a description, a header field).
constexpr size_t kMaxDatValueBytes = size_t{64} * 1024;
// The deepest nesting of elements or blocks.
constexpr int kMaxDatDepth = 64;

// Appends `c` to `value`, failing on `line` when it passes `limit` bytes.
void appendBounded(std::string& value, char c, size_t limit, int line, const char* what);

}  // namespace dk::dat_detail
