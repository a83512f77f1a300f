#include "frame/keyboard.h"

namespace dk {

namespace {

// With Caps Lock on, a letter key gives a capital, or a small letter when
// Shift is held with it, as on a PC. The key's own case does not count: with
// the terminal's Caps Lock on, a plain key already arrives as a capital.
PcKey applyLocks(const Program& p, PcKey k) {
  if (p.console.capsLock && !k.extended()) {
    bool lower = k.code >= 'a' && k.code <= 'z';
    bool upper = k.code >= 'A' && k.code <= 'Z';
    if (lower && !k.shift) k.code = static_cast<uint8_t>(k.code - 'a' + 'A');
    if (upper && k.shift) k.code = static_cast<uint8_t>(k.code - 'A' + 'a');
  }
  return k;
}

// Runs the armed handler for F1-F10; true when the key was taken by it.
bool takenByHandler(Program& p, const PcKey& k) {
  if (!p.console.functionKeyHandler || !k.extended()) return false;
  if (k.scan < scan::kF1 || k.scan > scan::kF10) return false;
  auto handler = p.console.functionKeyHandler;  // the handler may disarm itself
  handler(p, k.scan - scan::kF1 + 1);
  return true;
}

}  // namespace

void setLockState(Program& p, bool capsLock, bool numLock) {
  p.console.capsLock = capsLock;
  p.console.numLock = numLock;
}

void discardTypedAhead(Program& p) { p.platform.keys->discardTypedAhead(); }

PcKey waitKey(Program& p) {
  for (;;) {
    p.platform.presenter->present(p.console.screen);
    PcKey k = p.platform.keys->wait();
    if (!takenByHandler(p, k)) return applyLocks(p, k);
  }
}

std::optional<PcKey> waitKeyOrHandledFunctionKey(Program& p) {
  p.platform.presenter->present(p.console.screen);
  PcKey k = p.platform.keys->wait();
  if (takenByHandler(p, k)) return std::nullopt;
  return applyLocks(p, k);
}

std::optional<PcKey> pollKey(Program& p) {
  p.platform.presenter->present(p.console.screen);
  while (auto k = p.platform.keys->poll()) {
    if (!takenByHandler(p, *k)) return applyLocks(p, *k);
  }
  return std::nullopt;
}

}  // namespace dk
