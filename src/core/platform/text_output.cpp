#include "platform/text_output.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/write_all.h"

namespace dk {

namespace {
constexpr size_t kBufferBytes = size_t{64} * 1024;
}

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {
  buffer_.reserve(kBufferBytes);
}

DescriptorOutput::~DescriptorOutput() { flush(); }

bool DescriptorOutput::write(std::string_view bytes) {
  if (!ok()) return false;
  if (buffer_.size() + bytes.size() > kBufferBytes && !flush()) return false;
  buffer_.append(bytes);
  return true;
}

bool DescriptorOutput::flush() {
  if (ok() && !buffer_.empty()) {
    const int err = writeAll(fd_, buffer_.data(), buffer_.size());
    if (err == EPIPE)
      fail(State::ReaderGone, "the reader has gone");
    else if (err != 0)
      fail(State::Failed, std::strerror(err));
  }
  buffer_.clear();
  return ok();
}

}  // namespace dk
