#pragma once
// The platform for tests: scripted keys, scripted end requests (the signals
// that end the program), a virtual clock, a printer capture, a screen that is
// simply the program's buffer, and faults to inject.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dk {

// Thrown by the fake keyboard when the program waits for a key and the script is used up.
struct ScriptExhausted {};

class FakePlatform : public Presenter, public KeySource, public Clock, public Printer, public MachineInfo {
 public:
  // --- Script -------------------------------------------------------------
  // A key the user presses when the program next waits for one.
  FakePlatform& key(PcKey k);
  // A key already typed before the program asks (discarding drops it).
  FakePlatform& keyAhead(PcKey k);
  // Each byte of `text` as a key, pressed when asked. "\r" is Enter, "\x1b" Esc.
  FakePlatform& type(std::string_view text);
  FakePlatform& enter() { return key(charKey(13)); }
  FakePlatform& shiftEnter() { return key(charKey(13, true)); }
  FakePlatform& esc() { return key(charKey(27)); }
  FakePlatform& ext(uint8_t scanCode, bool shift = false) { return key(extKey(scanCode, shift)); }
  size_t keysLeft() const { return script_.size() + buffer_.size(); }
  // Asked for the next key when the program waits and the script is used up,
  // with the screen as shown: a key, or nothing to end the run (ScriptExhausted).
  using Responder = std::function<std::optional<PcKey>(const ScreenBuffer& shown)>;
  void setResponder(Responder r) { responder_ = std::move(r); }
  // The process is asked to end with `signal`, as the terminal's signal
  // handlers ask it: from now on interruptRequested() answers `signal`, and
  // every wait(), poll() and pauseTicks() throws Interrupted. A test calls it
  // at the moment it chooses (from a host-file hook: at a write, a sync).
  void requestEnd(int signal) { endSignal_ = signal; }
  // An end request in the key script: made when the program waits for the
  // key that would come after the keys scripted before it.
  FakePlatform& endRequest(int signal);

  // --- Presenter ----------------------------------------------------------
  void present(const ScreenBuffer& screen) override;
  void beep() override { ++beeps; }
  void setTitle(const std::string& t) override { title = t; }

  // --- KeySource ----------------------------------------------------------
  std::optional<PcKey> poll() override;
  PcKey wait() override;
  void discardTypedAhead() override;
  int interruptRequested() override { return endSignal_; }

  // --- Clock --------------------------------------------------------------
  LocalTime now() override { return time; }
  void pauseTicks(int ticks) override;

  // --- Printer ------------------------------------------------------------
  Status open() override;
  Status write(std::string_view bytes) override;
  Status close() override {
    printerOpen = false;
    return Status::ok();
  }

  // --- MachineInfo --------------------------------------------------------
  uint32_t freeMemory() override { return freeBytes; }
  int osMajorVersion() override { return osVersion; }

  // Observations and settings for tests.
  int beeps = 0;
  int presents = 0;
  ScreenBuffer lastPresented;  // the screen as last shown (before a wait or a pause)
  // Every line the program ended, as shown, without trailing blanks. The
  // console shows the screen as each line ends, and again before every wait
  // and pause: a present that no wait, poll or pause follows is a line's end,
  // the row above the cursor.
  std::vector<std::string> lines;
  bool keepLines = true;       // false: `lines` stays empty (fuzz targets, which never read it)
  ScreenBuffer screenAtPause;  // the screen as shown during the last pause
  std::string title;
  LocalTime time;
  long ticksPaused = 0;  // virtual clock: ticks spent in pauses
  int pauses = 0;
  std::string printed;  // every byte the printer took
  bool printerReady = true;
  std::string printerProblem;  // what the printer says when it is not ready
  int printerErrno = 0;        // and the errno behind it
  bool printerOpen = false;
  uint32_t freeBytes = 61184;
  int osVersion = 3;
  int discards = 0;

 private:
  struct Scripted {
    PcKey key;
    bool ahead = false;
    int endSignal = 0;  // not a key: the end request made when the program waits for it
  };
  void pullTypedAhead();
  void presentWasForAWait();
  Status printerFailure() const;
  void leaveIfEndRequested() const;
  std::deque<Scripted> script_;
  std::deque<PcKey> buffer_;  // typed, not yet read
  Responder responder_;
  bool lineEndShown_ = false;  // the last present was taken for a line's end
  int endSignal_ = 0;
};

}  // namespace dk
