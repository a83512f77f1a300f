#include "prompt/prompt_field.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/console.h"
#include "test_machine.h"

namespace dk {
namespace {

const PcKey kEnter = charKey(13);
const PcKey kShiftEnter = charKey(13, true);
const PcKey kEsc = charKey(27);
const PcKey kTab = charKey(9);
const PcKey kBack = charKey(8);
const PcKey kIns = extKey(scan::kIns, true);
const PcKey kDel = extKey(scan::kDel, true);
const PcKey kEnd = extKey(scan::kEnd, true);
PcKey ch(char c) { return charKey(static_cast<uint8_t>(c)); }

struct Case {
  const char* name;
  int width;  // 0: promptChar
  const char* defaultValue;
  std::vector<PcKey> keys;
  const char* value;
  bool escaped;
};

// Asks at row 5 after the question "Q?" (the field starts at column 4).
void ask(TestMachine& m, int width, const std::string& defaultValue) {
  locate(m.p, 5, 1);
  writeText(m.p, "Q?");
  m.p.prompt.promptValue = defaultValue;
  m.p.prompt.promptLength = width;
  if (width == 0) {
    promptChar(m.p);
  } else {
    promptField(m.p);
  }
}

TEST(PromptField, EditsAsTheKeysSay) {
  const Case cases[] = {
      {"char: typed letter completes, upper case", 0, "N", {ch('y')}, "Y", false},
      {"char: Enter takes the default", 0, "N", {kEnter}, "N", false},
      {"char: empty default shows as _", 0, "", {kEnter}, "_", false},
      {"char: blank default shows as _", 0, " ", {kEnter}, "_", false},
      {"char: a typed blank is an empty answer", 0, "", {ch(' ')}, "", false},
      {"one letter is upper-cased", 3, "", {ch('a'), kEnter}, "A", false},
      {"longer answers keep their case", 3, "", {ch('a'), ch('b'), kEnter}, "ab", false},
      {"typing into the last position completes", 3, "", {ch('a'), ch('b'), ch('c')}, "abc", false},
      {"Tab keeps the character and moves",
       11,
       "VOLUMELABEL",
       {kTab, kTab, kTab, kEnter},
       "VOLUMELABEL",
       false},
      {"Shift+Enter keeps what is left of the cursor",
       11,
       "VOLUMELABEL",
       {kTab, kTab, kTab, kShiftEnter},
       "VOL",
       false},
      {"trailing blanks are removed", 11, "AB", {kEnter}, "AB", false},
      {"Tab past the end completes keeping the whole field", 2, "XY", {kTab, kTab}, "XY", false},
      {"Esc returns the changed text", 11, "VOLUMELABEL", {ch('X'), kEsc}, "XOLUMELABEL", true},
      {"Esc at once returns the default", 3, "ABC", {kEsc}, "ABC", true},
      {"Backspace moves left without deleting",
       5,
       "ABCDE",
       {kTab, kTab, kBack, ch('x'), kEnter},
       "AxCDE",
       false},
      {"Backspace at the first position does nothing", 5, "ABCDE", {kBack, ch('x'), kEnter}, "xBCDE", false},
      {"Del 3 on position 2", 5, "ABCDE", {kTab, kDel, ch('3'), kEnter}, "AE", false},
      {"Del 9 past the end completes", 5, "ABCDE", {kTab, kDel, ch('9')}, "A", false},
      {"Del on the last position completes", 3, "ABC", {kTab, kTab, kDel, ch('1')}, "AB", false},
      {"Del then a letter deletes one and types nothing", 5, "ABCDE", {kDel, ch('z'), kEnter}, "BCDE", false},
      {"Del then 0 deletes one", 5, "ABCDE", {kDel, ch('0'), kEnter}, "BCDE", false},
      {"Del emptying the field completes", 2, "AB", {kDel, ch('5')}, "", false},
      {"Ins inserts until Ins", 5, "ABC", {kTab, kIns, ch('X'), ch('Y'), kIns, kEnter}, "AXYBC", false},
      {"Enter in insert mode finishes", 5, "ABC", {kIns, ch('Z'), kEnter}, "ZABC", false},
      {"Shift+Enter in insert mode cuts at the cursor",
       5,
       "ABC",
       {kTab, kIns, ch('Z'), kShiftEnter},
       "AZ",
       false},
      {"Esc in insert mode", 5, "ABC", {kIns, ch('Z'), kEsc}, "ZABC", true},
      {"Backspace, Del, End, Tab and F1 are ignored in insert mode",
       5,
       "ABC",
       {kIns, kBack, kDel, kEnd, kTab, extKey(scan::kF1), ch('Z'), kIns, kEnter},
       "ZABC",
       false},
      {"End restores the default at its width",
       5,
       "ABCDE",
       {kDel, ch('2'), kIns, ch('Q'), ch('R'), kIns, ch('s'), kEnd, kTab, kEnter},
       "ABCDE",
       false},
      {"PgUp acts as Enter", 5, "ABCDE", {ch('x'), extKey(scan::kPgUp)}, "xBCDE", false},
      {"F10 acts as Backspace", 5, "ABCDE", {kTab, extKey(scan::kF10), ch('x'), kEnter}, "xBCDE", false},
      {"F1 and F2 stay two characters and are ignored",
       3,
       "ABC",
       {extKey(scan::kF1), extKey(60), kEnter},
       "ABC",
       false},
      {"control characters are ignored", 3, "ABC", {charKey(1), charKey(31), kEnter}, "ABC", false},
      {"a default wider than the width widens the field",
       2,
       "ABCD",
       {kTab, kTab, kTab, kShiftEnter},
       "ABC",
       false},
  };
  for (const Case& c : cases) {
    TestMachine m;
    for (const PcKey& k : c.keys) m.fake.key(k);
    ask(m, c.width, c.defaultValue);
    EXPECT_EQ(m.p.prompt.promptValue, c.value) << c.name;
    EXPECT_EQ(m.p.prompt.promptEscaped, c.escaped) << c.name;
    EXPECT_EQ(m.fake.keysLeft(), 0u) << c.name;
    EXPECT_EQ(m.p.console.screen.cursorRow, 6) << c.name;
    EXPECT_EQ(m.p.console.screen.cursorColumn, 1) << c.name;
  }
}

TEST(PromptField, SetsNumLockOnCapsLockOffAndDropsTypedAheadKeys) {
  TestMachine m;
  m.p.console.capsLock = true;
  m.fake.keyAhead(ch('q')).key(kEnter);
  ask(m, 3, "ABC");
  EXPECT_EQ(m.p.prompt.promptValue, "ABC");
  EXPECT_FALSE(m.p.console.capsLock);
  EXPECT_TRUE(m.p.console.numLock);
  EXPECT_FALSE(m.p.console.screen.cursorVisible);
}

TEST(PromptField, DrawsLeftOfTheCursorNormalTheCursorBlinkingAndTheRestAsField) {
  TestMachine m;
  m.fake.key(ch('a')).key(ch('b'));
  EXPECT_EQ(m.run([&] { ask(m, 5, ""); }), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.row(5), "Q? ab_");
  EXPECT_EQ(m.attrAt(5, 3), attr::kNormal);  // the blank between question and field
  EXPECT_EQ(m.attrAt(5, 4), attr::kNormal);
  EXPECT_EQ(m.attrAt(5, 5), attr::kNormal);
  EXPECT_EQ(m.attrAt(5, 6), attr::kCursor);
  EXPECT_EQ(m.p.console.screen.at(5, 6).ch, '_');  // a blank under the cursor shows as _
  EXPECT_EQ(m.attrAt(5, 7), attr::kField);
  EXPECT_EQ(m.attrAt(5, 8), attr::kField);
  EXPECT_EQ(m.attrAt(5, 9), attr::kNormal);
}

TEST(PromptField, FinishedFieldIsRedrawnInNormalVideo) {
  TestMachine m;
  m.fake.key(kEnter);
  ask(m, 5, "AB");
  EXPECT_EQ(m.row(5), "Q? AB");
  for (int c = 4; c <= 8; ++c) EXPECT_EQ(m.attrAt(5, c), attr::kNormal) << c;
  EXPECT_TRUE(m.transcriptHas("Q? AB"));
}

TEST(PromptField, DeletionRedrawsTheShorterField) {
  TestMachine m;
  m.fake.key(kTab).key(kDel).key(ch('3'));
  EXPECT_EQ(m.run([&] { ask(m, 5, "ABCDE"); }), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.row(5), "Q? AE");
  EXPECT_EQ(m.attrAt(5, 4), attr::kNormal);
  EXPECT_EQ(m.attrAt(5, 5), attr::kCursor);  // the cursor stays on position 2, now E
  EXPECT_EQ(m.attrAt(5, 6), attr::kNormal);  // the freed columns are blank
}

TEST(PromptField, FieldAtColumn80IsOnePositionWide) {
  TestMachine m;
  m.fake.key(kEnter);
  locate(m.p, 5, 79);
  m.p.prompt.promptValue = "ABC";
  m.p.prompt.promptLength = 3;
  promptField(m.p);
  EXPECT_EQ(m.p.prompt.promptValue, "A");
  EXPECT_EQ(m.p.console.screen.at(5, 80).ch, 'A');
}

TEST(PromptField, NoRoomToInsertShowsTheMessageAndKeepsTheField) {
  TestMachine m;  // the field ends at column 78: columns 71-78
  m.fake.key(kIns).key(ch('x')).key(kEnter);
  locate(m.p, 5, 70);
  m.p.prompt.promptValue = "ABCDEFGH";
  m.p.prompt.promptLength = 8;
  promptField(m.p);
  EXPECT_EQ(m.fake.pauses, 1);
  EXPECT_EQ(m.fake.screenAtPause.rowText(6).substr(24, 29), "CAN'T INSERT - FIELD TOO LONG");
  EXPECT_EQ(m.row(6), "");                        // the message was erased after the pause
  EXPECT_EQ(m.p.prompt.promptValue, "xBCDEFGH");  // back in normal mode: x overtypes
}

TEST(PromptField, InsertingUpToColumn78ShowsTheMessageAfterTheLastInsertion) {
  TestMachine m;  // columns 71-76
  m.fake.key(kIns).key(ch('1')).key(ch('2')).key(ch('3')).key(kEnter);
  locate(m.p, 5, 70);
  m.p.prompt.promptValue = "ABCDEF";
  m.p.prompt.promptLength = 6;
  promptField(m.p);
  EXPECT_EQ(m.fake.pauses, 1);
  EXPECT_EQ(m.fake.screenAtPause.rowText(6).substr(24, 29), "CAN'T INSERT - FIELD TOO LONG");
  EXPECT_EQ(m.fake.screenAtPause.rowText(5).substr(70, 8), "12ABCDEF");
  // After 1 the field ends at column 78 and 2 still fits; then the room test fails and 3
  // overtypes in normal mode.
  EXPECT_EQ(m.p.prompt.promptValue, "123BCDEF");
}

TEST(PromptField, NoRoomMessageFollowsAScrollOnRow24) {
  TestMachine m;
  m.fake.key(kIns).key(ch('x')).key(kEnter);
  locate(m.p, 24, 70);
  m.p.prompt.promptValue = "ABCDEFGH";
  m.p.prompt.promptLength = 8;
  promptField(m.p);
  EXPECT_EQ(m.p.prompt.promptValue, "xBCDEFGH");
  EXPECT_EQ(m.row(23).substr(70), "xBCDEFGH");  // the field moved up with the scroll
}

}  // namespace
}  // namespace dk
