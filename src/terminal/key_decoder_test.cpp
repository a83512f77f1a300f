#include "key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dk {
namespace {

// "\x1b[3;2~" shown as "ESC[3;2~" in failure messages.
std::string visible(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 27) {
      s += "ESC";
    } else if (c < 32 || c >= 127) {
      s += "<" + std::to_string(c) + ">";
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::string describe(const std::vector<PcKey>& keys) {
  std::string s;
  for (const PcKey& k : keys) {
    if (!s.empty()) s += ' ';
    s += k.extended() ? "ext" + std::to_string(k.scan) : "chr" + std::to_string(k.code);
    if (k.shift) s += "+S";
  }
  return s.empty() ? "(nothing)" : s;
}

PcKey c(uint8_t code, bool shift = false) { return charKey(code, shift); }
PcKey x(uint8_t scanCode, bool shift = false) { return extKey(scanCode, shift); }

struct Case {
  std::string bytes;
  std::vector<PcKey> keys;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Plain bytes.
      {"a", {c('a')}},
      {"A", {c('A')}},  // with Caps Lock, or Shift where the terminal cannot say
      {"1 ~", {c('1'), c(' '), c('~')}},
      {"\r", {c(13)}},
      {"\n", {c(13, true)}},  // Ctrl+J stands for Shift+Enter
      {"\x7f", {c(8)}},
      {"\b", {c(8)}},
      {"\t", {c(9)}},
      {"\x0b", {c(11)}},  // Ctrl+K, the service key
      {std::string(1, '\0'), {}},
      // The editing keys of the xterm family, with and without Shift.
      {"\x1b[2~", {x(scan::kIns)}},
      {"\x1b[2;2~", {x(scan::kIns, true)}},
      {"\x1b[3~", {x(scan::kDel)}},
      {"\x1b[3;2~", {x(scan::kDel, true)}},
      {"\x1b[F", {x(scan::kEnd)}},
      {"\x1bOF", {x(scan::kEnd)}},
      {"\x1b[1;2F", {x(scan::kEnd, true)}},
      {"\x1b[H", {x(scan::kHome)}},
      {"\x1bOH", {x(scan::kHome)}},
      {"\x1b[1;5H", {x(scan::kHome)}},  // Ctrl is ignored on editing keys
      {"\x1b[5~", {x(scan::kPgUp)}},
      {"\x1b[6~", {x(scan::kPgDn)}},
      {"\x1b[A", {x(scan::kUp)}},
      {"\x1b[B", {x(scan::kDown)}},
      {"\x1b[C", {x(scan::kRight)}},
      {"\x1b[D", {x(scan::kLeft)}},
      {"\x1bOA", {x(scan::kUp)}},
      {"\x1b[1;2D", {x(scan::kLeft, true)}},
      {"\x1b[1;3D", {}},  // Alt+Left is no key of the program
      // tmux and rxvt Home/End.
      {"\x1b[1~", {x(scan::kHome)}},
      {"\x1b[4~", {x(scan::kEnd)}},
      {"\x1b[7~", {x(scan::kHome)}},
      {"\x1b[8~", {x(scan::kEnd)}},
      // Function keys.
      {"\x1bOP", {x(59)}},
      {"\x1bOQ", {x(60)}},
      {"\x1bOR", {x(61)}},
      {"\x1bOS", {x(62)}},
      {"\x1b[15~", {x(63)}},
      {"\x1b[17~", {x(64)}},
      {"\x1b[18~", {x(65)}},
      {"\x1b[19~", {x(66)}},
      {"\x1b[20~", {x(67)}},
      {"\x1b[21~", {x(68)}},
      {"\x1b[11~", {x(59)}},
      {"\x1b[13~", {x(61)}},  // kitty's F3
      {"\x1b[[A", {x(59)}},   // Linux console F1-F5
      {"\x1b[[B", {x(60)}},
      {"\x1b[[C", {x(61)}},
      {"\x1b[[D", {x(62)}},
      {"\x1b[[E", {x(63)}},
      {"\x1b[1;2P", {x(84, true)}},  // Shift+F1
      {"\x1b[1;2S", {x(87, true)}},
      {"\x1bO2P", {x(84, true)}},
      {"\x1b[15;2~", {x(88, true)}},
      {"\x1b[21;2~", {x(93, true)}},  // Shift+F10
      {"\x1b[25~", {x(84, true)}},    // Linux console Shift+F1
      {"\x1b[34~", {x(91, true)}},    // Linux console Shift+F8
      {"\x1b[1;5P", {x(94)}},         // Ctrl+F1
      {"\x1b[21;3~", {x(113)}},       // Alt+F10
      {"\x1b[23~", {}},               // F11: no such key on the PC
      {"\x1b[24;2~", {}},
      // Shift+Enter and other modified keys.
      {"\x1b[13;2u", {c(13, true)}},
      {"\x1b[27;2;13~", {c(13, true)}},
      {"\x1b[13u", {c(13)}},
      {"\x1b[27u", {c(27)}},  // kitty's Esc
      {"\x1b[9u", {c(9)}},
      {"\x1b[127u", {c(8)}},
      {"\x1b[9;2u", {x(15, true)}},  // Shift+Tab
      {"\x1b[Z", {x(15, true)}},
      {"\x1b[107;5u", {c(11)}},        // kitty Ctrl+K
      {"\x1b[27;5;107~", {c(11)}},     // xterm Ctrl+K
      {"\x1b[106;5u", {c(13, true)}},  // Ctrl+J, reported
      {"\x1b[97u", {c('a')}},
      {"\x1b[97;2u", {c('A', true)}},
      {"\x1b[49:33;2u", {c('!', true)}},  // the shifted key kitty names
      {"\x1b[27;2;32~", {c(' ', true)}},
      {"\x1b[97;3u", {}},                // Alt+a
      {"\x1b[57425u", {x(scan::kIns)}},  // kitty keypad Insert
      {"\x1b[57426;2u", {x(scan::kDel, true)}},
      {"\x1b[57399u", {c('0')}},
      {"\x1b[233u", {c(0x82)}},  // é
      // Letters with the terminal's Caps Lock and Num Lock: kitty reports the
      // lock states (Caps Lock 64, Num Lock 128) and the key unshifted; xterm
      // reports the letter as typed, Shift as a sequence.
      {"\x1b[97;65u", {c('A')}},         // Caps Lock
      {"\x1b[97;66u", {c('a', true)}},   // Caps Lock and Shift
      {"\x1b[97;129u", {c('a')}},        // Num Lock
      {"\x1b[97;193u", {c('A')}},        // both
      {"\x1b[97;130u", {c('A', true)}},  // Num Lock and Shift
      {"\x1b[49;65u", {c('1')}},
      {"\x1b[13;65u", {c(13)}},
      {"\x1b[13;66u", {c(13, true)}},   // Shift+Enter with Caps Lock
      {"\x1b[13;130u", {c(13, true)}},  // and with Num Lock
      {"\x1b[3;129~", {x(scan::kDel)}},
      {"\x1b[1;65A", {x(scan::kUp)}},
      {"\x1b[1;129P", {x(scan::kF1)}},
      {"\x1b[57400;129u", {c('1')}},
      {"\x1b[27;2;65~", {c('A', true)}},  // xterm Shift+a
      {"\x1b[27;2;97~", {c('a', true)}},  // xterm Shift+a with Caps Lock
      // Ctrl+C, Ctrl+Z and Ctrl+\ in every encoding: the control byte (the
      // terminal platform turns 3 into the SIGINT path and drops 26 and 28).
      {"\x03", {c(3)}},
      {"\x1b[99;5u", {c(3)}},     // kitty
      {"\x1b[27;5;99~", {c(3)}},  // xterm modifyOtherKeys
      {"\x1b[27;5;67~", {c(3)}},  // xterm with Caps Lock
      {"\x1b[99;69u", {c(3)}},    // kitty with Caps Lock
      {"\x1b[99;133u", {c(3)}},   // kitty with Num Lock
      {"\x1b[99;197u", {c(3)}},   // kitty with both
      {"\x1b[99;6u", {c(3)}},     // Ctrl+Shift+C
      {"\x1b[27;6;67~", {c(3)}},  // xterm Ctrl+Shift+C
      {"\x1a", {c(26)}},
      {"\x1b[122;5u", {c(26)}},
      {"\x1b[27;5;122~", {c(26)}},
      {"\x1b[27;5;90~", {c(26)}},  // xterm with Caps Lock
      {"\x1b[122;69u", {c(26)}},
      {"\x1c", {c(28)}},
      {"\x1b[92;5u", {c(28)}},
      {"\x1b[27;5;92~", {c(28)}},
      {"\x1b[92;69u", {c(28)}},
      {"\x1b[92;133u", {c(28)}},
      // Keypad in application mode.
      {"\x1bOp", {c('0')}},
      {"\x1bOy", {c('9')}},
      {"\x1bOM", {c(13)}},
      // Esc.
      {"\x1b", {c(27)}},
      {"\x1b\x1b", {c(27), c(27)}},
      {"\x1b\r", {c(27), c(13)}},
      {"\x1bx", {}},  // Alt+x
      // Unknown, malformed and over-long sequences are dropped whole.
      {"\x1b[99~", {}},
      {"\x1b[?1;2c", {}},  // a terminal's reply
      {"\x1b[>1u", {}},
      {"\x1b[200~ab\x1b[201~", {c('a'), c('b')}},
      {"\x1b[E", {}},
      {"\x1b[[Z", {}},
      {"\x1b[3", {}},                    // cut short
      {"\x1b[3;2\rz", {c(13), c('z')}},  // broken by a control byte
      {"\x1b[3;\x1b[3~", {x(scan::kDel)}},
      {"\x1b[" + std::string(40, '1') + "~a", {c('a')}},
      {"\x1b[" + std::string(200, ';') + "A", {}},
      {"\x1b[" + std::string(31, '0') + "3~", {x(scan::kDel)}},
      {"\x1b[99999999999999999999~", {}},
      {"\x1b[1 q", {}},
      // UTF-8 input of characters the PC set has.
      {"\xc3\xa9", {c(0x82)}},      // é
      {"\xe2\x95\x90", {c(205)}},   // U+2550
      {"\xc3\xa9\xc3", {c(0x82)}},  // a cut character is dropped
      {"\xe2\x82\xac", {}},         // the euro sign is not in the set
      {"\xe2\x98\xba", {}},         // U+263A: the glyph of byte 1, not typed
      {"\xc0\xaf", {}},             // over-long encoding
      {"\xed\xa0\x80", {}},         // a surrogate
      {"\xff\xfe", {}},
      {"\xc3z", {c('z')}},
      {"\x80"
       "b",
       {c('b')}},
      {"\xf0\x9f\x98\x80", {}},  // an emoji
  };
  return table;
}

TEST(KeyDecoder, DecodesTheTableOfByteStrings) {
  for (const Case& k : cases()) {
    EXPECT_EQ(describe(decodeKeys(k.bytes)), describe(k.keys)) << "input " << visible(k.bytes);
  }
}

// A terminal's bytes may arrive in any pieces; fed one at a time they decode the same.
TEST(KeyDecoder, GivesTheSameKeysFedByteByByte) {
  for (const Case& k : cases()) {
    KeyDecoder d;
    std::vector<PcKey> out;
    for (char b : k.bytes) d.feed(static_cast<uint8_t>(b), out);
    d.flush(out);
    EXPECT_EQ(describe(out), describe(k.keys)) << "input " << visible(k.bytes);
  }
}

TEST(KeyDecoder, HoldsALoneEscUntilTheCallerFlushes) {
  KeyDecoder d;
  std::vector<PcKey> out;
  d.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.feed("[3", out);
  EXPECT_TRUE(d.pending());
  d.feed("~", out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describe(out), describe({x(scan::kDel)}));

  out.clear();
  d.feed("\x1b", out);
  d.flush(out);
  EXPECT_FALSE(d.pending());
  d.feed("[", out);  // typed after the Esc was taken: an ordinary character
  EXPECT_EQ(describe(out), describe({c(27), c('[')}));
}

// Bytes with the times they were read from the terminal: held bytes that
// waited the Esc delay or longer before the next bytes came are their key
// then, however late the program takes them all.
TEST(KeyDecoder, TellsAnEscFromAnAltKeyByTheTimesTheBytesCame) {
  using std::chrono::milliseconds;
  struct Timed {
    int ms;  // when the bytes came
    std::string bytes;
  };
  struct TimedCase {
    std::vector<Timed> typed;
    int expireAtMs;  // -1: no expiry asked for
    std::vector<PcKey> keys;
  };
  const TimedCase cases[] = {
      {{{0, "\x1b"}, {30, "x"}}, -1, {c(27), c('x')}},  // Esc, then x a moment later
      {{{0, "\x1b"}, {25, "x"}}, -1, {c(27), c('x')}},  // exactly the delay
      {{{0, "\x1b"}, {24, "x"}}, -1, {}},               // within it: Alt+x
      {{{0, "\x1bx"}}, -1, {}},                         // in one read: Alt+x
      {{{0, "\x1b"}, {2200, "\x1b[3~"}}, -1, {c(27), x(scan::kDel)}},
      {{{0, "\x1b"}, {1, "["}, {2, "3~"}}, -1, {x(scan::kDel)}},     // a sequence in pieces
      {{{0, "\x1b"}, {10, "["}, {40, "3~"}}, -1, {c('3'), c('~')}},  // cut short: dropped, the rest typed
      {{{0, "\x1b"}, {30, "\x1b"}, {60, "\r"}}, -1, {c(27), c(27), c(13)}},
      {{{0, "a\x1b"}, {100, "\x1b"}}, 200, {c('a'), c(27), c(27)}},
      {{{0, "\x1b"}}, 24, {}},  // still held
      {{{0, "\x1b"}}, 25, {c(27)}},
      {{{0, "\xc3"}, {100, "\xa9"}}, -1, {}},  // a character cut by a pause is dropped
  };
  for (const TimedCase& t : cases) {
    KeyDecoder d;
    std::vector<PcKey> out;
    std::string shown;
    for (const Timed& piece : t.typed) {
      d.feed(piece.bytes, KeyDecoder::Time{milliseconds(piece.ms)}, out);
      shown += "@" + std::to_string(piece.ms) + " " + visible(piece.bytes) + " ";
    }
    if (t.expireAtMs >= 0) d.expire(KeyDecoder::Time{milliseconds(t.expireAtMs)}, out);
    EXPECT_EQ(describe(out), describe(t.keys)) << shown << "expire " << t.expireAtMs;
  }
}

TEST(KeyDecoder, IsDueTheEscDelayAfterTheLastByte) {
  using std::chrono::milliseconds;
  KeyDecoder d;
  std::vector<PcKey> out;
  d.feed("\x1b", KeyDecoder::Time{milliseconds(100)}, out);
  EXPECT_EQ(d.due(), KeyDecoder::Time{milliseconds(125)});
  d.feed("[", KeyDecoder::Time{milliseconds(110)}, out);
  EXPECT_EQ(d.due(), KeyDecoder::Time{milliseconds(135)}) << "the delay runs from the last byte";
  d.expire(KeyDecoder::Time{milliseconds(134)}, out);
  EXPECT_TRUE(d.pending());
  d.expire(KeyDecoder::Time{milliseconds(135)}, out);
  EXPECT_FALSE(d.pending());
  EXPECT_TRUE(out.empty()) << "a part sequence is dropped, never typed";
}

TEST(KeyDecoder, ResetForgetsAPartSequence) {
  KeyDecoder d;
  std::vector<PcKey> out;
  d.feed("\x1b[2", out);
  d.reset();
  EXPECT_FALSE(d.pending());
  d.feed("~", out);
  EXPECT_EQ(describe(out), describe({c('~')}));
}

TEST(KeyDecoder, RecoversAfterEveryTwoByteStringOfGarbage) {
  // Whatever came before, a flush leaves the decoder ready for the next key.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      KeyDecoder d;
      std::vector<PcKey> out;
      d.feed(static_cast<uint8_t>(a), out);
      d.feed(static_cast<uint8_t>(b), out);
      d.flush(out);
      out.clear();
      d.feed("\x1b[3~", out);
      ASSERT_EQ(describe(out), describe({x(scan::kDel)})) << "after bytes " << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace dk
