#pragma once
// The real machine: the screen, keyboard, speaker and clock of the terminal the
// program runs in (ncursesw for output and the terminal mode; keys are read as
// raw bytes and decoded by KeyDecoder), and the free memory of the host.
//
// One per process, since the terminal is. While it is alive the terminal is in
// raw mode on the alternate screen; restore() and the destructor give it back
// as it was. End requests (SIGINT, SIGTERM, SIGHUP, and Ctrl+C in any encoding
// the terminal sends) follow the process policy (process_policy.h): the key
// wait, the poll and the pause throw Interrupted, and main gives the terminal
// back and ends with 128 + the signal number.
//
// Three threads: the program's; a drawing thread, which draws a presented
// screen once its frame is over; and a keyboard thread, which notes when the
// terminal's bytes arrive, whatever the program is doing, so that each key is
// decoded with the time it was typed however late the program reads it. The
// bytes stay in the terminal until read: keys typed as the program ends go to
// the shell. The keyboard thread also takes the signals the process policy leaves to a
// terminal watcher: a stop from outside (SIGTSTP) gives the terminal back and
// stops the process; once continued (SIGCONT) the terminal is taken again and
// the screen drawn afresh; a second end request gives the terminal back and
// ends the process. All that work is done holding the drawing lock, so its
// escape sequences never land inside a frame.
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "curses_screen.h"
#include "key_decoder.h"
#include "platform/platform.h"
#include "platform/screen_buffer.h"

namespace dk {

// `title` made safe to send inside the title sequence: printable ASCII and
// whole UTF-8 characters from U+00A0 up stay; control characters (C0, DEL,
// C1) and broken UTF-8, which could end the sequence early, become '?'.
std::string titleText(std::string_view title);

// What the terminal platform does with a key the decoder produced.
enum class KeyRoute {
  Deliver,    // a key for the program
  Interrupt,  // Ctrl+C: the SIGINT path (an end request)
  Drop,       // Ctrl+Z and Ctrl+\: nothing, in every encoding
};
KeyRoute routeKey(const PcKey& key);

// The character set to draw with, from the locale variables (nullptr or ""
// when unset) and whether the locale they name could be set. With none set (a
// bare machine) the screen is drawn in UTF-8 through C.UTF-8; a locale that is
// set is honoured: UTF-8 when its code set is (`codesetIsUtf8`), else the
// terminal's own character set. A locale that could not be set counts as UTF-8
// when its name says so.
CursesScreen::Charset charsetFor(const char* lcAll, const char* lcCtype, const char* lang, bool localeWasSet,
                                 bool codesetIsUtf8);

// The terminal to take over: standard input and output unless a test names others.
struct TerminalStreams {
  int in = 0;
  int out = 1;
  const char* term = nullptr;  // nullptr: $TERM
};

// The clock the keys' arrival times are read from: the Esc delay is measured
// on it. The steady clock unless a test sets its own.
using KeyClock = std::function<std::chrono::steady_clock::time_point()>;

class TerminalPlatform : public Presenter, public KeySource, public Clock, public MachineInfo {
 public:
  // Takes over the terminal into `out`. On failure (no terminal, an unknown
  // terminal type, or one that cannot place the cursor) `out` is empty, the
  // terminal untouched, and the failure says why (with the errno where a
  // system call failed).
  // Requires: process::installPolicy() was called (it is called here otherwise).
  static Status start(std::unique_ptr<TerminalPlatform>& out, TerminalStreams streams = {},
                      KeyClock keyClock = nullptr);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Gives the terminal back as it was. Safe to call more than once.
  void restore();

  // --- Presenter: draws the buffer at the top left through the PC character
  // set; a window smaller than 80x25 shows a notice to make it larger instead.
  // Presenting is no safe point: it never throws Interrupted.
  // While work runs the terminal is drawn at most once a frame (kFrame): a
  // screen presented sooner after the last drawing is drawn when the frame
  // is over (by a drawing thread, whatever the program is doing then), or
  // before that at a key wait, a poll, a pause, a beep and the end. So the
  // screen that stands at a wait is the last one presented, and no screen is
  // shown more than a frame late.
  static constexpr std::chrono::milliseconds kFrame{16};
  void present(const ScreenBuffer& screen) override;
  void beep() override;
  // The title through titleText(); on a terminal that is not UTF-8 every byte
  // from 0x80 up is '?' as well.
  void setTitle(const std::string& title) override;

  // --- KeySource: keys from the terminal's bytes, decoded with the times
  // they were read: a lone ESC is the Esc key once no further byte came
  // within 25 ms of it, even when the program takes both later (after a pause
  // or a long piece of work). A poll takes every byte the terminal has sent so
  // far; one that finds an ESC held waits out the rest of its 25 ms, so it
  // never misses an Esc that has arrived. Keys typed while the window is too
  // small to show the screen are dropped. Throw Interrupted on an end
  // request, and when the terminal is gone (as SIGHUP). Discarding drops the
  // keys typed ahead and the bytes the terminal has sent so far.
  std::optional<PcKey> poll() override;
  PcKey wait() override;
  void discardTypedAhead() override;
  int interruptRequested() override;

  // --- Clock: local time; pauses keep typed keys for later and throw
  // Interrupted on an end request.
  LocalTime now() override;
  void pauseTicks(int ticks) override;
  // Pauses last `percent` percent of their length (0-100; 100 unless set).
  // The tests shorten them from the environment (DIRKEEP_PAUSE_PERCENT).
  void setPausePercent(int percent) { pausePercent_ = percent; }

  // --- MachineInfo: the memory the host has available for us, in KB (at
  // most 4 GiB - 1 of them), and DOS 3.30.
  uint32_t freeMemory() override;
  int osMajorVersion() override { return 3; }

  // How many bytes the terminal has sent so far, as far as their arrival was
  // noted: a test waits on it to know that the time of the keys it typed is
  // kept.
  uint64_t bytesSeen() const { return bytesSeen_.load(std::memory_order_acquire); }

  bool colour() const { return screen_ && screen_->colour(); }
  CursesScreen::Charset charset() const { return charset_; }

 private:
  using Time = std::chrono::steady_clock::time_point;
  // Bytes read from the terminal, with the time they came and whether the
  // window was too small to show the screen then.
  struct Typed {
    std::string bytes;
    Time at;
    bool hidden = false;
  };
  // The terminal had sent `total` bytes in all by `at`.
  struct Arrival {
    uint64_t total = 0;
    Time at;
    bool hidden = false;
  };

  TerminalPlatform() = default;
  bool applyResize();
  void drawLast();
  void drawWhenDue();
  void stopDrawing();
  void sendTitle();
  void checkSignals();
  // The keyboard thread.
  void watchKeyboard();
  void stopKeyboard();
  enum class Seen { Nothing, Unread, Gone };
  Seen noteArrivals(short revents);
  bool hiddenNow();
  void markGone();
  void readArrived(std::vector<Typed>* into);
  void handleWatch();
  void stopProcess();
  void takeTerminalAgain();
  [[noreturn]] void giveBackAndEnd(int signo);
  // The program's side of the keyboard.
  void takeTyped();
  void takeKeys(const std::vector<PcKey>& keys, bool hidden);
  int escapeWaitLeftMs() const;
  bool waitForTyped(int timeoutMs);
  Time keyNow() const;
  void writeAll(std::string_view bytes) const;

  TerminalStreams streams_;
  KeyClock keyClock_;
  FILE* out_ = nullptr;  // the library's streams on copies of the descriptors
  FILE* in_ = nullptr;
  std::unique_ptr<CursesScreen> screen_;
  CursesScreen::Charset charset_ = CursesScreen::Charset::Utf8;
  bool active_ = false;
  bool haveSavedMode_ = false;
  termios savedMode_{};
  bool haveProgramMode_ = false;
  termios programMode_{};  // the program's mode, put back after a stop
  std::string giveBack_;   // the bytes that give the terminal back, and those that take it again
  std::string takeBack_;
  ScreenBuffer last_;
  bool haveLast_ = false;
  bool undrawn_ = false;  // last_ was presented but not drawn yet
  std::chrono::steady_clock::time_point drawnAt_{};
  // The drawing thread draws last_ once its frame is over. `drawing_` is held
  // for every use of the screen and of the terminal's output, for last_, and
  // for the terminal's mode.
  std::mutex drawing_;
  std::condition_variable presented_;
  bool stopDrawer_ = false;
  std::thread drawer_;
  std::string title_;  // the title last set, sent again after a stop
  // The keyboard thread notes arrivals_; `input_` is held for them, the
  // counts and gone_, and for every read of the terminal. typedEvent_ (an
  // eventfd) is written when bytes came or the terminal went; quitKeyboard_
  // ends the thread.
  std::mutex input_;
  std::deque<Arrival> arrivals_;
  uint64_t consumed_ = 0;  // bytes read (or dropped) from the terminal
  uint64_t seen_ = 0;      // bytes whose arrival was noted
  bool gone_ = false;
  std::atomic<uint64_t> bytesSeen_{0};
  int typedEvent_ = -1;
  int quitKeyboard_ = -1;
  std::thread keyboard_;
  // The program's thread alone.
  KeyDecoder decoder_;
  bool lastHidden_ = false;
  bool goneSeen_ = false;
  std::deque<PcKey> keys_;
  int pausePercent_ = 100;
};

}  // namespace dk
