// The terminal platform's keyboard: the keyboard thread, which notes when
// the terminal's bytes arrive, and the key reading of the program's thread,
// which decodes them with those times. (The rest of the class is in
// terminal_platform.cpp.)
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>

#include "process_policy.h"
#include "terminal_platform.h"

namespace dk {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

void signalEvent(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

void drainEvent(int fd) {
  if (fd < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
}

}  // namespace

void TerminalPlatform::stopKeyboard() {
  if (!keyboard_.joinable()) return;
  signalEvent(quitKeyboard_);
  keyboard_.join();
}

// --- The keyboard thread -----------------------------------------------------

// Notes when bytes arrive from the terminal and takes the signals left to
// the terminal watcher, until restore(). The bytes themselves stay in the
// terminal until the program reads them, so that keys typed as it ends go to
// the shell; while some wait unread they are looked at every couple of
// milliseconds, since the terminal then stays readable.
void TerminalPlatform::watchKeyboard() {
  constexpr int kUnreadLookMs = 2;
  Seen seen = Seen::Nothing;
  for (;;) {
    const bool waitForBytes = seen == Seen::Nothing;
    struct pollfd p[3] = {{quitKeyboard_, POLLIN, 0},
                          {process::watchDescriptor(), POLLIN, 0},
                          {waitForBytes ? streams_.in : -1, POLLIN, 0}};
    const int n = ::poll(p, 3, seen == Seen::Unread ? kUnreadLookMs : -1);
    if (n < 0) continue;  // EINTR: a stop and continue of the process
    if (p[1].revents & POLLIN) {
      process::drainWatch();
      handleWatch();
    }
    if (p[0].revents & POLLIN) return;
    if (seen == Seen::Gone) continue;
    seen = noteArrivals(p[2].revents);
  }
}

// Notes the bytes that came since last looked, with the time now and whether
// the window was too small to show the screen then. `revents`: what a poll
// of the terminal said. Any thread.
TerminalPlatform::Seen TerminalPlatform::noteArrivals(short revents) {
  std::lock_guard<std::mutex> hold(input_);
  if (gone_) return Seen::Gone;
  int unread = 0;
  if (ioctl(streams_.in, FIONREAD, &unread) != 0) unread = 0;
  if (unread == 0 && (revents & POLLIN) == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
    markGone();
    return Seen::Gone;
  }
  const uint64_t total = consumed_ + static_cast<uint64_t>(std::max(unread, 0));
  if (total > seen_) {
    arrivals_.push_back({total, keyNow(), hiddenNow()});
    seen_ = total;
    bytesSeen_.store(total, std::memory_order_release);
    signalEvent(typedEvent_);
  }
  // Readable with nothing counted: the program's read finds out what it is.
  return unread > 0 || (revents & POLLIN) ? Seen::Unread : Seen::Nothing;
}

// Whether keys typed now are typed blind (the window too small to show the
// screen); a resize is taken first, so the keys answer the screen the user
// sees. Requires: input_ held (never drawing_).
bool TerminalPlatform::hiddenNow() {
  std::lock_guard<std::mutex> screen(drawing_);
  if (applyResize() && haveLast_) drawLast();
  return active_ && screen_->tooSmall();
}

// Requires: input_ held.
void TerminalPlatform::markGone() {
  gone_ = true;
  signalEvent(typedEvent_);
}

// Reads every byte the terminal has sent so far, without waiting, each with
// the time it was seen to arrive (now, for bytes not seen yet); appended to
// `into` unless that is null (the bytes are dropped). Requires: input_ held.
void TerminalPlatform::readArrived(std::vector<Typed>* into) {
  std::optional<bool> hiddenAtRead;
  while (!gone_) {
    struct pollfd p = {streams_.in, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if ((p.revents & POLLIN) == 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) markGone();
      break;
    }
    char buf[256];
    const ssize_t n = read(streams_.in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      markGone();
      break;
    }
    for (ssize_t i = 0; i < n && into != nullptr; ++i) {
      const uint64_t offset = consumed_ + static_cast<uint64_t>(i);
      while (!arrivals_.empty() && arrivals_.front().total <= offset) arrivals_.pop_front();
      Time at{};
      bool hidden = false;
      if (!arrivals_.empty()) {
        at = arrivals_.front().at;
        hidden = arrivals_.front().hidden;
      } else {
        if (!hiddenAtRead) hiddenAtRead = hiddenNow();
        at = keyNow();
        hidden = *hiddenAtRead;
      }
      if (into->empty() || into->back().at != at || into->back().hidden != hidden)
        into->push_back({"", at, hidden});
      into->back().bytes += buf[i];
    }
    consumed_ += static_cast<uint64_t>(n);
  }
  while (!arrivals_.empty() && arrivals_.front().total <= consumed_) arrivals_.pop_front();
  if (seen_ < consumed_) {
    seen_ = consumed_;
    bytesSeen_.store(seen_, std::memory_order_release);
  }
}

// --- KeySource ---------------------------------------------------------------

TerminalPlatform::Time TerminalPlatform::keyNow() const {
  return keyClock_ ? keyClock_() : steady_clock::now();
}

void TerminalPlatform::takeKeys(const std::vector<PcKey>& keys, bool hidden) {
  for (const PcKey& k : keys) {
    switch (routeKey(k)) {
      case KeyRoute::Interrupt:
        process::requestEnd(SIGINT);
        break;
      case KeyRoute::Drop:
        break;
      case KeyRoute::Deliver:
        if (!hidden) keys_.push_back(k);  // the user cannot see what the key would answer
        break;
    }
  }
}

// Decodes every byte the terminal has sent so far, each with the time it
// came, and flushes held bytes whose delay is over.
void TerminalPlatform::takeTyped() {
  drainEvent(typedEvent_);
  std::vector<Typed> typed;
  {
    std::lock_guard<std::mutex> hold(input_);
    readArrived(&typed);
    goneSeen_ = gone_;
  }
  std::vector<PcKey> out;
  for (const Typed& t : typed) {
    out.clear();
    decoder_.feed(t.bytes, t.at, out);
    takeKeys(out, t.hidden);
    lastHidden_ = t.hidden;
  }
  out.clear();
  decoder_.expire(keyNow(), out);
  takeKeys(out, lastHidden_);
}

int TerminalPlatform::escapeWaitLeftMs() const {
  const auto left = std::chrono::ceil<milliseconds>(decoder_.due() - keyNow()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, KeyDecoder::kEscDelay.count()));
}

// Waits until bytes come, a signal wakes the program or `timeoutMs` is over
// (-1: no limit). True when bytes came (or the terminal went).
bool TerminalPlatform::waitForTyped(int timeoutMs) {
  struct pollfd p[2] = {{typedEvent_, POLLIN, 0}, {process::wakeDescriptor(), POLLIN, 0}};
  const int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeoutMs);
  return n > 0 && (p[0].revents & POLLIN) && !(p[1].revents & POLLIN);
}

std::optional<PcKey> TerminalPlatform::poll() {
  checkSignals();
  takeTyped();
  // Held bytes (a lone ESC, most often) wait out the rest of their short
  // delay here, at most 25 ms: a poll then sees an Esc that has arrived, even
  // when it came in the same read as the key before it and the caller (a
  // sort that takes microseconds) polls only a few times. Bytes that arrive
  // meanwhile complete the sequence as usual.
  while (decoder_.pending() && keys_.empty()) {
    const int left = escapeWaitLeftMs();
    if (left == 0 || !waitForTyped(left)) break;
    takeTyped();
  }
  takeTyped();
  checkSignals();  // a Ctrl+C among the bytes just read
  if (keys_.empty()) {
    if (goneSeen_) throw Interrupted{SIGHUP};  // the terminal is gone
    return std::nullopt;
  }
  PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

PcKey TerminalPlatform::wait() {
  for (;;) {
    checkSignals();
    takeTyped();
    if (int s = process::endRequest(); s != 0) throw Interrupted{s};
    if (!keys_.empty()) {
      PcKey k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (goneSeen_) throw Interrupted{SIGHUP};  // the terminal is gone
    waitForTyped(decoder_.pending() ? escapeWaitLeftMs() : -1);
  }
}

void TerminalPlatform::discardTypedAhead() {
  {
    std::lock_guard<std::mutex> hold(input_);
    readArrived(nullptr);
  }
  drainEvent(typedEvent_);
  decoder_.reset();
  keys_.clear();
}

}  // namespace dk
