#include "frame/keyboard.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace dk {
namespace {

TEST(Keyboard, CapsLockInvertsTheCaseOfLettersOnly) {
  const struct {
    PcKey typed;
    bool caps;
    uint8_t delivered;
  } cases[] = {
      {charKey('a'), true, 'A'},
      {charKey('A', true), true, 'a'},
      {charKey('a'), false, 'a'},
      {charKey('A', true), false, 'A'},
      {charKey('1'), true, '1'},
      {charKey('['), true, '['},
      // With the terminal's own Caps Lock on a plain key arrives as a capital
      // and Shift+key as a small letter: the PC's Caps Lock gives the same.
      {charKey('A'), true, 'A'},
      {charKey('a', true), true, 'a'},
      {charKey('A'), false, 'A'},
  };
  for (const auto& c : cases) {
    TestMachine m;
    setLockState(m.p, c.caps, true);
    m.fake.key(c.typed);
    EXPECT_EQ(waitKey(m.p).code, c.delivered) << c.typed.code << " caps " << c.caps;
  }
}

TEST(Keyboard, ArmedHandlerTakesF1ToF10AndOtherKeysPassThrough) {
  TestMachine m;
  std::vector<int> seen;
  m.p.console.functionKeyHandler = [&](Program&, int n) { seen.push_back(n); };
  m.fake.ext(scan::kF1).ext(scan::kF10).ext(scan::kShiftF1).ext(scan::kF10);
  EXPECT_EQ(waitKey(m.p), extKey(scan::kShiftF1));
  EXPECT_EQ(seen, (std::vector<int>{1, 10}));
  m.p.console.functionKeyHandler = nullptr;
  EXPECT_EQ(waitKey(m.p), extKey(scan::kF10));
}

TEST(Keyboard, AWaitCanEndAfterTheArmedHandlerRan) {
  TestMachine m;
  std::vector<int> seen;
  m.p.console.functionKeyHandler = [&](Program&, int n) { seen.push_back(n); };
  setLockState(m.p, true, true);
  m.fake.ext(static_cast<uint8_t>(scan::kF1 + 8)).key(charKey('a'));
  EXPECT_FALSE(waitKeyOrHandledFunctionKey(m.p).has_value());
  EXPECT_EQ(seen, (std::vector<int>{9}));
  EXPECT_EQ(waitKeyOrHandledFunctionKey(m.p), charKey('A')) << "other keys as waitKey gives them";
}

TEST(Keyboard, PollReturnsNothingWhenNoKeyWasTyped) {
  TestMachine m;
  m.fake.key(charKey('x'));
  EXPECT_FALSE(pollKey(m.p).has_value());
  m.fake.keyAhead(charKey('y'));
  EXPECT_EQ(waitKey(m.p).code, 'x');
  EXPECT_EQ(pollKey(m.p)->code, 'y');
}

TEST(Keyboard, ShowsTheScreenBeforeWaiting) {
  TestMachine m;
  m.fake.key(charKey('x'));
  waitKey(m.p);
  EXPECT_EQ(m.fake.presents, 1);
}

}  // namespace
}  // namespace dk
