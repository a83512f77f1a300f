/*
 * Feeds a DAT's bytes to the readers in chunks: a source copies them from memory or from a file
 * descriptor, and DatInput refills its one buffer whenever the last byte of it has been taken. An
 * ok read of zero bytes is the end; a failing one leaves as a DatFailure.
 */
#include "dat/dat_input.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace dk {

Status StringDatSource::read(char* out, size_t size, size_t& got) {
  got = std::min(size, rest_.size());
  std::memcpy(out, rest_.data(), got);
  rest_.remove_prefix(got);
  return Status::ok();
}

Status HostFileDatSource::read(char* out, size_t size, size_t& got) {
  for (;;) {
    const int err = host_.pread(fd_, out, size, offset_, got);
    // An interrupted read delivered nothing, so the same offset is asked for again.
    if (err == EINTR) continue;
    if (err != 0) return Status::fromErrno(err, "cannot read " + name_);
    offset_ += got;
    return Status::ok();
  }
}

namespace dat_detail {

namespace {
constexpr size_t kBufferBytes = size_t{64} * 1024;
}

void fail(int line, std::string what) { throw DatFailure{line, std::move(what), Status::ok()}; }

DatInput::DatInput(DatByteSource& source) : source_(source), buffer_(kBufferBytes) {}

bool DatInput::fill() {
  if (ended_) return false;
  size_t got = 0;
  Status s = source_.read(buffer_.data(), buffer_.size(), got);
  if (!s.isOk()) throw DatFailure{0, s.message(), s};
  at_ = 0;
  end_ = got;
  // Remembered, so that a source at its end is not read again by later peeks.
  if (got == 0) ended_ = true;
  return got > 0;
}

void appendBounded(std::string& value, char c, size_t limit, int line, const char* what) {
  // Checked before the append: with a limit of 256 the 257th byte fails, and the value never grows
  // past the limit.
  if (value.size() >= limit)
    fail(line, std::string(what) + " longer than " + std::to_string(limit) + " bytes");
  value += c;
}

}  // namespace dat_detail

}  // namespace dk
