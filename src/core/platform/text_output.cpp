#include "platform/text_output.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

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
  size_t done = 0;
  while (ok() && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EPIPE) {
      fail(State::ReaderGone, "the reader has gone");
    } else if (errno != EINTR && errno != EAGAIN) {
      fail(State::Failed, std::strerror(errno));
    }
  }
  buffer_.clear();
  return ok();
}

}  // namespace dk
