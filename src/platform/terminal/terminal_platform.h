#pragma once
// The real machine: the screen, keyboard, speaker and clock of the terminal the
// program runs in (ncursesw for output and the terminal mode; keys are read as
// raw bytes and decoded by KeyDecoder), and the free memory of the host.
//
// One per process, since the terminal is. While it is alive the terminal is in
// raw mode on the alternate screen; it is given back as it was by restore(),
// by the destructor, and on SIGINT, SIGTERM and SIGHUP (the process then ends
// with 128 + the signal number).
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/screen_buffer.h"
#include "platform/terminal/key_decoder.h"

struct screen;  // the terminal library's screen

namespace dk {

// How one PC attribute looks on the terminal. Colours are PC colour numbers
// (0 black, 1 blue, ... 7 white); -1 is the terminal's own default colour.
struct CellLook {
  int foreground = -1;
  int background = -1;
  bool bold = false, underline = false, reverse = false, blink = false;
  bool operator==(const CellLook&) const = default;
};

// Normal (7 on 0) is the terminal's default colours, reverse (0 on 7) is its
// reverse video, field video (1 on 0) is blue or, without colour, underlined.
// Blinking cells are also shown in reverse video so that the editing cursor
// stays visible on terminals that do not blink.
CellLook lookOf(uint8_t attribute, bool colour);

// `title` made safe to send inside the title sequence: printable ASCII and
// whole UTF-8 characters from U+00A0 up stay; control characters (C0, DEL,
// C1) and broken UTF-8, which could end the sequence early, become '?'.
std::string titleText(std::string_view title);

class TerminalPlatform : public Presenter, public KeySource, public Clock, public MachineInfo {
 public:
  // Takes over the terminal on standard input and output. On failure (no
  // terminal, unknown terminal type) returns nothing, the terminal untouched,
  // and `error` says why.
  static std::unique_ptr<TerminalPlatform> start(std::string& error);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Gives the terminal back as it was. Safe to call more than once.
  void restore();

  // --- Presenter: draws the buffer at the top left through the PC character
  // set; a window smaller than 80x25 shows a notice to make it larger instead.
  void present(const ScreenBuffer& screen) override;
  void beep() override;
  void setTitle(const std::string& title) override;

  // --- KeySource: keys from the terminal's bytes; a lone ESC is the Esc key
  // once no further byte came within 25 ms.
  std::optional<PcKey> poll() override;
  PcKey wait() override;
  void discardTypedAhead() override;

  // --- Clock: local time; pauses keep typed keys for later.
  LocalTime now() override;
  void pauseTicks(int ticks) override;

  // --- MachineInfo: the memory the host has free for us (at most 4 GiB - 1),
  // and DOS 3.30.
  uint32_t freeMemory() override;
  int osMajorVersion() override { return 3; }

 private:
  TerminalPlatform() = default;
  void draw();
  void drawTooSmall(int rows, int cols);
  void handleSignals();
  [[noreturn]] void terminate(int signo);
  void readAvailable();
  void readBytes();
  void flushIfStale();
  int escapeWaitLeftMs() const;

  ::screen* screen_ = nullptr;
  bool active_ = false;
  bool colour_ = false;
  bool utf8_ = false;
  ScreenBuffer last_;
  bool haveLast_ = false;
  KeyDecoder decoder_;
  std::deque<PcKey> keys_;
  std::chrono::steady_clock::time_point lastByte_{};
};

}  // namespace dk
