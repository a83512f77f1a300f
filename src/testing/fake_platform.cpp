#include "fake_platform.h"

#include <stdexcept>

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
  leaveIfEndRequested();
  if (buffer_.empty()) return std::nullopt;
  PcKey k = buffer_.front();
  buffer_.pop_front();
  pullTypedAhead();
  return k;
}

PcKey FakePlatform::wait() {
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
  leaveIfEndRequested();
  ++pauses;
  screenAtPause = lastPresented;
  ticksPaused += ticks;
}

bool FakePlatform::open() {
  printerOpen = printerReady;
  return printerReady;
}

bool FakePlatform::write(std::string_view bytes) {
  if (!printerReady || !printerOpen) return false;
  printed.append(bytes);
  return true;
}

}  // namespace dk
