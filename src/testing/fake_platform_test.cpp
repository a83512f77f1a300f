// The fake platform's end requests behave as the terminal's signals do: once
// requested, every key wait, poll and pause leaves with Interrupted, and
// interruptRequested() answers the signal; one scripted among the keys is made
// when the program waits for the key after those before it.
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace dk {
namespace {

int signalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Interrupted& i) {
    return i.signal;
  }
  return 0;
}

TEST(FakePlatform, AnEndRequestedLeavesEveryWaitPollAndPause) {
  FakePlatform fake;
  fake.type("ab");
  EXPECT_EQ(fake.interruptRequested(), 0);
  EXPECT_EQ(fake.wait(), charKey('a'));
  fake.requestEnd(SIGTERM);
  EXPECT_EQ(fake.interruptRequested(), SIGTERM);
  EXPECT_EQ(signalOf([&] { fake.wait(); }), SIGTERM);
  EXPECT_EQ(signalOf([&] { fake.poll(); }), SIGTERM);
  EXPECT_EQ(signalOf([&] { fake.pauseTicks(40); }), SIGTERM);
  EXPECT_EQ(fake.pauses, 0) << "a pause was made after the request";
  EXPECT_EQ(fake.keysLeft(), 1u) << "a key was read after the request";
}

TEST(FakePlatform, AnEndRequestInTheScriptIsMadeWhenItsTurnComes) {
  FakePlatform fake;
  fake.type("a").endRequest(SIGHUP).type("b");
  EXPECT_EQ(fake.poll(), std::nullopt);  // nothing typed ahead: no request yet
  EXPECT_EQ(fake.wait(), charKey('a'));
  EXPECT_EQ(fake.interruptRequested(), 0);
  EXPECT_EQ(signalOf([&] { fake.wait(); }), SIGHUP);
  EXPECT_EQ(fake.interruptRequested(), SIGHUP);
  EXPECT_EQ(signalOf([&] { fake.wait(); }), SIGHUP) << "the request stands";
  EXPECT_EQ(fake.keysLeft(), 1u);
}

}  // namespace
}  // namespace dk
