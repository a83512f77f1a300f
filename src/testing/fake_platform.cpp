#include "fake_platform.h"

#include <stdexcept>

#include "text/text.h"

namespace dk {

FakePlatform& FakePlatform::key(PcKey k) {
  script_.push_back({k, false});
  return *this;
}

FakePlatform& FakePlatform::keyAhead(PcKey k) {
  script_.push_back({k, true});
  pullTypedAhead();
  return *this;
}

FakePlatform& FakePlatform::endRequest(int signal) {
  if (signal <= 0) throw std::invalid_argument("an end request needs a signal number");
  script_.push_back({PcKey{}, false, signal});
  return *this;
}

void FakePlatform::leaveIfEndRequested() const {
  if (endSignal_ != 0) throw Interrupted{endSignal_};
}

FakePlatform& FakePlatform::type(std::string_view text) {
  for (char c : text) key(charKey(static_cast<uint8_t>(c)));
  return *this;
}

void FakePlatform::present(const ScreenBuffer& screen) {
  ++presents;
  lastPresented = screen;
  lineEndShown_ = keepLines && screen.cursorColumn == 1 && screen.cursorRow > 1;
  if (lineEndShown_) lines.push_back(trimRight(screen.rowText(screen.cursorRow - 1)));
}

void FakePlatform::presentWasForAWait() {
  if (lineEndShown_ && !lines.empty()) lines.pop_back();
  lineEndShown_ = false;
}

// Keys marked as typed ahead reach the buffer as soon as every key before them
// has been read.
void FakePlatform::pullTypedAhead() {
  while (!script_.empty() && script_.front().ahead) {
    buffer_.push_back(script_.front().key);
    script_.pop_front();
  }
}

std::optional<PcKey> FakePlatform::poll() {
  presentWasForAWait();
  leaveIfEndRequested();
  if (buffer_.empty()) return std::nullopt;
  PcKey k = buffer_.front();
  buffer_.pop_front();
  pullTypedAhead();
  return k;
}

PcKey FakePlatform::wait() {
  presentWasForAWait();
  if (auto k = poll()) return *k;
  if (!script_.empty() && script_.front().endSignal != 0) {
    requestEnd(script_.front().endSignal);
    script_.pop_front();
    leaveIfEndRequested();
  }
  if (script_.empty() && responder_) {
    if (std::optional<PcKey> k = responder_(lastPresented)) return *k;
    leaveIfEndRequested();  // the responder may have asked for the end
  }
  if (script_.empty()) throw ScriptExhausted{};
  PcKey k = script_.front().key;
  script_.pop_front();
  pullTypedAhead();
  return k;
}

void FakePlatform::discardTypedAhead() {
  ++discards;
  buffer_.clear();
}

void FakePlatform::pauseTicks(int ticks) {
  presentWasForAWait();
  leaveIfEndRequested();
  ++pauses;
  screenAtPause = lastPresented;
  ticksPaused += ticks;
}

// The printer's words, and the file error of its errno when it has one.
Status FakePlatform::printerFailure() const {
  return printerErrno != 0 ? Status::fromErrno(printerErrno, printerProblem)
                           : Status::fileFailure(FileError::None, printerProblem);
}

Status FakePlatform::open() {
  printerOpen = printerReady;
  return printerReady ? Status::ok() : printerFailure();
}

Status FakePlatform::write(std::string_view bytes) {
  if (!printerReady || !printerOpen) return printerFailure();
  printed.append(bytes);
  return Status::ok();
}

}  // namespace dk
