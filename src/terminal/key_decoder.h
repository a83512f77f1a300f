#pragma once
// Turns the bytes a terminal sends for key presses into PC keys. Pure: bytes
// with the times they arrived in, keys out, no system call and no clock of its
// own; the terminal platform does the reading and the timing around it.
//
// Known: plain bytes (Enter 13, Ctrl+J 10 as Shift+Enter, Backspace 127/8 as 8,
// Tab, control keys such as the service key Ctrl+K), UTF-8 characters that the
// PC set has, and the key sequences of the xterm family, tmux, the Linux console
// and the kitty keyboard protocol. The editing keys arrive as the PC's extended
// keys whether or not Shift is held: a modern keyboard's Ins, Del and End stand
// for the PC's Shift+pad keys. Unknown and malformed sequences are dropped
// whole, never typed as text.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_key.h"

namespace dk {

class KeyDecoder {
 public:
  // The longest parameter text of a sequence kept; a longer one is dropped whole.
  static constexpr size_t kMaxSequence = 32;

  using Time = std::chrono::steady_clock::time_point;
  // How long held bytes wait for the rest of their sequence: a terminal sends
  // a key's sequence at once, a person types the next key later.
  static constexpr std::chrono::milliseconds kEscDelay{25};

  // Takes bytes that arrived from the terminal at `at` (never earlier than the
  // bytes before); the keys they complete are appended to `out`. Bytes held
  // kEscDelay or longer before these came are flushed first: an Esc typed well
  // before the next key is the Esc key, however late both are read.
  void feed(std::string_view bytes, Time at, std::vector<PcKey>& out);
  // Bytes that arrived together with the bytes before.
  void feed(std::string_view bytes, std::vector<PcKey>& out);
  void feed(uint8_t byte, std::vector<PcKey>& out);

  // True while held bytes may still grow into a longer sequence (an ESC, part
  // of a sequence or of a UTF-8 character). They become their key at due()
  // unless more bytes come: expire() or flush() then.
  bool pending() const { return state_ != State::Ground; }
  Time due() const { return lastAt_ + kEscDelay; }
  // Flushes held bytes once `now` is due() or later.
  void expire(Time now, std::vector<PcKey>& out);

  // No more bytes came in time: a lone ESC becomes the Esc key; anything else
  // held is dropped. Afterwards pending() is false.
  void flush(std::vector<PcKey>& out);

  // Forgets every held byte (typed-ahead keys are being discarded).
  void reset();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8, Overlong };

  void ground(uint8_t byte, std::vector<PcKey>& out);
  void sequenceByte(uint8_t byte, std::vector<PcKey>& out);
  void finishSequence(uint8_t finalByte, std::vector<PcKey>& out);

  State state_ = State::Ground;
  Time lastAt_{};       // when the last byte arrived
  std::string params_;  // the bytes between the introducer and the final byte
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
};

// Decodes a whole byte string and flushes at its end (for tests and tools).
std::vector<PcKey> decodeKeys(std::string_view bytes);

}  // namespace dk
