#include "key_decoder.h"

#include <array>
#include <optional>

#include "text/cp437.h"

namespace dk {
namespace {

constexpr uint8_t kEsc = 27;

// Modifier bits as the terminals report them: the reported number minus 1.
struct Mods {
  bool shift = false, alt = false, ctrl = false;
  bool capsLock = false;  // kitty reports the lock states too: Caps Lock 64, Num Lock 128
};

Mods modsFrom(int reported) {
  Mods m;
  if (reported < 2) return m;
  int bits = reported - 1;
  m.shift = bits & 1;
  m.alt = bits & 2;
  m.ctrl = bits & 4;
  m.capsLock = bits & 64;  // super, hyper, meta and Num Lock change nothing
  return m;
}

// One parameter of a sequence: the number and its ':'-separated sub-numbers.
using Param = std::vector<int>;

// Splits "13;2" or "97:65;2" into numbers; a missing number is 0. False for
// text that is no parameter list (private markers, intermediates).
bool parseParams(std::string_view text, std::vector<Param>& out) {
  out.assign(1, Param{0});
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      int& v = out.back().back();
      if (v < 100000) v = v * 10 + (c - '0');
    } else if (c == ';') {
      out.push_back(Param{0});
    } else if (c == ':') {
      out.back().push_back(0);
    } else {
      return false;
    }
  }
  return true;
}

int paramAt(const std::vector<Param>& ps, size_t i, size_t sub = 0) {
  if (i >= ps.size() || sub >= ps[i].size()) return 0;
  return ps[i][sub];
}

// A function key F1-F10 with its modifiers, as the PC numbers them:
// plain 59-68, Shift 84-93, Ctrl 94-103, Alt 104-113.
std::optional<PcKey> functionKey(int n, Mods m) {
  if (n < 1 || n > 10) return std::nullopt;
  int base = m.alt ? 104 : m.ctrl ? 94 : m.shift ? scan::kShiftF1 : scan::kF1;
  return extKey(static_cast<uint8_t>(base + n - 1), m.shift);
}

// An editing or cursor key. Alt combinations are no keys of the program;
// Ctrl is ignored so that the key still does what it says.
std::optional<PcKey> editingKey(uint8_t scanCode, Mods m) {
  if (m.alt) return std::nullopt;
  return extKey(scanCode, m.shift);
}

// One control byte as the key it is.
std::optional<PcKey> controlKey(uint8_t byte) {
  switch (byte) {
    case 0:
      return std::nullopt;  // Ctrl+Space: no PC character key
    case 10:
      return charKey(13, true);  // Ctrl+J stands for Shift+Enter
    case 127:
      return charKey(8);  // Backspace
    default:
      return charKey(byte);  // Enter 13, Tab 9, Backspace 8, Esc 27, Ctrl+letters
  }
}

// A key reported by its character code with modifiers: kitty's CSI u names
// the key by its unshifted character (`shifted` is the shifted one when
// reported), xterm's modifyOtherKeys by the character it types
// (`typedCharacter`), Shift and the terminal's Caps Lock already applied.
std::optional<PcKey> codeKey(int code, int shifted, Mods m, bool typedCharacter = false) {
  if (m.alt) return std::nullopt;
  if (code == 13 || code == 9 || code == 27 || code == 8 || code == 127) {
    if (code == 9 && m.shift) return extKey(15, true);  // Shift+Tab
    PcKey k = *controlKey(static_cast<uint8_t>(code));
    k.shift = m.shift;
    return k;
  }
  if (m.ctrl) {
    if (code >= 'a' && code <= 'z') code -= 32;
    if (code >= '@' && code <= '_') return controlKey(static_cast<uint8_t>(code & 0x1F));
    return std::nullopt;
  }
  // The keypad and editing keys kitty numbers in its private-use range.
  if (code >= 57399 && code <= 57408) return charKey(static_cast<uint8_t>('0' + code - 57399), m.shift);
  switch (code) {
    case 57409:
      return charKey('.', m.shift);
    case 57410:
      return charKey('/', m.shift);
    case 57411:
      return charKey('*', m.shift);
    case 57412:
      return charKey('-', m.shift);
    case 57413:
      return charKey('+', m.shift);
    case 57414:
      return charKey(13, m.shift);
    case 57415:
      return charKey('=', m.shift);
    case 57416:
      return charKey(',', m.shift);
    case 57417:
      return editingKey(scan::kLeft, m);
    case 57418:
      return editingKey(scan::kRight, m);
    case 57419:
      return editingKey(scan::kUp, m);
    case 57420:
      return editingKey(scan::kDown, m);
    case 57421:
      return editingKey(scan::kPgUp, m);
    case 57422:
      return editingKey(scan::kPgDn, m);
    case 57423:
      return editingKey(scan::kHome, m);
    case 57424:
      return editingKey(scan::kEnd, m);
    case 57425:
      return editingKey(scan::kIns, m);
    case 57426:
      return editingKey(scan::kDel, m);
    default:
      break;
  }
  if (!typedCharacter) {
    if (code >= 'a' && code <= 'z') {
      if (m.shift != m.capsLock) code -= 32;  // the letter as typed
    } else if (m.shift && shifted > 0) {
      code = shifted;
    }
  }
  if (code >= 32 && code < 127) return charKey(static_cast<uint8_t>(code), m.shift);
  if (code >= 128) {
    if (auto b = cp437::fromUnicode(static_cast<char32_t>(code))) return charKey(*b, m.shift);
  }
  return std::nullopt;
}

// The '~' sequences: ESC [ number ; modifiers ~.
std::optional<PcKey> tildeKey(const std::vector<Param>& ps) {
  int n = paramAt(ps, 0);
  Mods m = modsFrom(paramAt(ps, 1));
  switch (n) {
    case 1:
    case 7:
      return editingKey(scan::kHome, m);
    case 2:
      return editingKey(scan::kIns, m);
    case 3:
      return editingKey(scan::kDel, m);
    case 4:
    case 8:
      return editingKey(scan::kEnd, m);
    case 5:
      return editingKey(scan::kPgUp, m);
    case 6:
      return editingKey(scan::kPgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return functionKey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return functionKey(n - 11, m);
    case 27:
      return codeKey(paramAt(ps, 2), 0, m, true);  // xterm modifyOtherKeys
    default:
      break;
  }
  // The Linux console sends Shift+F1..F8 as its F13..F20.
  static constexpr std::array<int, 8> kShifted = {25, 26, 28, 29, 31, 32, 33, 34};
  for (size_t i = 0; i < kShifted.size(); ++i) {
    if (kShifted[i] == n) {
      m.shift = true;
      return functionKey(static_cast<int>(i) + 1, m);
    }
  }
  return std::nullopt;  // F11, F12, paste brackets and the like
}

// Keys named by the final letter: ESC [ 1 ; modifiers X, or ESC O X.
std::optional<PcKey> letterKey(uint8_t finalByte, Mods m) {
  switch (finalByte) {
    case 'A':
      return editingKey(scan::kUp, m);
    case 'B':
      return editingKey(scan::kDown, m);
    case 'C':
      return editingKey(scan::kRight, m);
    case 'D':
      return editingKey(scan::kLeft, m);
    case 'H':
      return editingKey(scan::kHome, m);
    case 'F':
      return editingKey(scan::kEnd, m);
    case 'P':
      return functionKey(1, m);
    case 'Q':
      return functionKey(2, m);
    case 'R':
      return functionKey(3, m);
    case 'S':
      return functionKey(4, m);
    default:
      return std::nullopt;
  }
}

std::optional<PcKey> csiKey(std::string_view text, uint8_t finalByte) {
  std::vector<Param> ps;
  if (!parseParams(text, ps)) return std::nullopt;  // replies, private modes
  Mods m = modsFrom(paramAt(ps, 1));
  switch (finalByte) {
    case '~':
      return tildeKey(ps);
    case 'u':
      return codeKey(paramAt(ps, 0), paramAt(ps, 0, 1), m);
    case 'Z':
      return extKey(15, true);  // Shift+Tab
    default:
      return letterKey(finalByte, m);
  }
}

// ESC O: F1-F4, cursor keys, End and Home, and the keypad in application mode.
std::optional<PcKey> ss3Key(std::string_view text, uint8_t finalByte) {
  std::vector<Param> ps;
  if (!parseParams(text, ps)) return std::nullopt;
  Mods m = modsFrom(paramAt(ps, 0));  // old xterm: ESC O 2 P is Shift+F1
  if (finalByte >= 'p' && finalByte <= 'y') return charKey(static_cast<uint8_t>('0' + finalByte - 'p'));
  switch (finalByte) {
    case 'M':
      return charKey(13, m.shift);
    case 'j':
      return charKey('*');
    case 'k':
      return charKey('+');
    case 'm':
      return charKey('-');
    case 'n':
      return charKey('.');
    case 'o':
      return charKey('/');
    default:
      return letterKey(finalByte, m);
  }
}

void emit(std::optional<PcKey> k, std::vector<PcKey>& out) {
  if (k) out.push_back(*k);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Time at, std::vector<PcKey>& out) {
  if (bytes.empty()) return;
  expire(at, out);
  lastAt_ = at;
  feed(bytes, out);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<PcKey>& out) {
  for (char c : bytes) feed(static_cast<uint8_t>(c), out);
}

void KeyDecoder::expire(Time now, std::vector<PcKey>& out) {
  if (pending() && now >= due()) flush(out);
}

void KeyDecoder::feed(uint8_t byte, std::vector<PcKey>& out) {
  switch (state_) {
    case State::Ground:
      ground(byte, out);
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (byte == kEsc) {
        out.push_back(charKey(kEsc));  // the first of two Escs; the second waits
      } else if (byte >= 0x20 && byte < 0x7F) {
        state_ = State::Ground;  // Alt+key: no key of the program
      } else {
        out.push_back(charKey(kEsc));
        state_ = State::Ground;
        ground(byte, out);
      }
      return;
    case State::Csi:
      if (byte == '[' && params_.empty()) {
        state_ = State::LinuxFunction;
        return;
      }
      sequenceByte(byte, out);
      return;
    case State::Ss3:
    case State::Overlong:
      sequenceByte(byte, out);
      return;
    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        out.push_back(extKey(static_cast<uint8_t>(scan::kF1 + byte - 'A')));
      } else if (byte < 0x20 || byte >= 0x7F) {
        ground(byte, out);
      }
      return;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {  // broken character: dropped, the byte starts afresh
        state_ = State::Ground;
        ground(byte, out);
        return;
      }
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Left_ > 0) return;
      state_ = State::Ground;
      {
        static constexpr std::array<char32_t, 5> kMinimum = {0, 0, 0x80, 0x800, 0x10000};
        bool valid = utf8Value_ >= kMinimum[utf8Length_] && utf8Value_ <= 0x10FFFF &&
                     !(utf8Value_ >= 0xD800 && utf8Value_ <= 0xDFFF);
        if (!valid) return;
        if (auto b = cp437::fromUnicode(utf8Value_)) out.push_back(charKey(*b));
      }
      return;
  }
}

void KeyDecoder::ground(uint8_t byte, std::vector<PcKey>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte < 0x20 || byte == 0x7F) {
    emit(controlKey(byte), out);
  } else if (byte < 0x7F) {
    // A capital typed as a plain byte came with Caps Lock, or with Shift on a
    // terminal that does not report it (xterm reports Shift+letter as a
    // sequence): either way it is the letter as typed, not a Shift+letter.
    out.push_back(charKey(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    utf8Left_ = utf8Length_ - 1;
    utf8Value_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
  }
  // Other bytes of 128 and above are no start of a UTF-8 character: dropped.
}

// A byte inside ESC [ ... or ESC O ...: parameters and intermediates are
// collected, a final byte ends the sequence, anything else breaks it.
void KeyDecoder::sequenceByte(uint8_t byte, std::vector<PcKey>& out) {
  if (byte >= 0x40 && byte <= 0x7E) {
    finishSequence(byte, out);
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (state_ == State::Overlong) return;
    if (params_.size() >= kMaxSequence) {
      state_ = State::Overlong;  // dropped up to its final byte
      params_.clear();
      return;
    }
    params_ += static_cast<char>(byte);
    return;
  }
  // A control byte or a byte of 128 and above: the sequence so far is dropped
  // and the byte counts on its own.
  state_ = State::Ground;
  params_.clear();
  ground(byte, out);
}

void KeyDecoder::finishSequence(uint8_t finalByte, std::vector<PcKey>& out) {
  State was = state_;
  state_ = State::Ground;
  if (was == State::Csi) emit(csiKey(params_, finalByte), out);
  if (was == State::Ss3) emit(ss3Key(params_, finalByte), out);
  params_.clear();
}

void KeyDecoder::flush(std::vector<PcKey>& out) {
  if (state_ == State::Escape) out.push_back(charKey(kEsc));
  reset();
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  params_.clear();
  utf8Left_ = 0;
}

std::vector<PcKey> decodeKeys(std::string_view bytes) {
  std::vector<PcKey> out;
  KeyDecoder d;
  d.feed(bytes, out);
  d.flush(out);
  return out;
}

}  // namespace dk
