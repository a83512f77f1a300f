#include "process_policy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace dk {
namespace {

bool readable(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Runs `body` in a child process and gives its wait status; a child that
// stopped instead of ending is killed and reported as stopped. The body's
// checks end it with 1 when they fail, 0 when they hold. The child has a
// process group of its own, which is never orphaned (the kernel drops the
// default stop of an orphaned one), whoever started the tests.
int inChild(const std::function<bool()>& body) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    int ignored = 0;
    waitpid(child, &ignored, 0);
  }
  return status;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The policy is process-wide: each test puts the handlers back as they were.
class ProcessPolicy : public ::testing::Test {
 protected:
  static constexpr std::array<int, 8> kSignals = {SIGINT,   SIGTERM, SIGHUP,  SIGPIPE,
                                                  SIGWINCH, SIGTSTP, SIGCONT, SIGXFSZ};
  void SetUp() override {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    process::installPolicy();
  }
  void TearDown() override {
    process::watchTerminal(false);
    process::installPolicy();
    process::drainWakeups();
    process::drainWatch();
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  std::array<struct sigaction, kSignals.size()> saved_{};
};

// Every handler writes to a pipe to wake the program; with the pipe full
// that write fails and sets errno, which the handler puts back, since the
// code it interrupted may be about to read it.
TEST_F(ProcessPolicy, EveryHandlerLeavesErrnoAsItFoundIt) {
  process::watchTerminal(true);
  for (int fd : {process::wakeDescriptor(), process::watchDescriptor()}) {
    ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, 4096), 0);
  }
  for (int i = 0; i < 4096; ++i) std::raise(SIGWINCH);  // fills the wake pipe
  for (int i = 0; i < 4096; ++i) std::raise(SIGCONT);   // and the watcher's
  for (int signo : {SIGWINCH, SIGCONT, SIGTSTP, SIGTERM}) {
    errno = EDOM;
    std::raise(signo);
    EXPECT_EQ(errno, EDOM) << "signal " << signo;
  }
  EXPECT_EQ(process::endRequest(), SIGTERM);
  EXPECT_TRUE(process::takeResize());
}

TEST_F(ProcessPolicy, ASignalSetsItsFlagOnceAndWakesTheOneWhoWaitsForIt) {
  process::drainWakeups();
  std::raise(SIGWINCH);
  EXPECT_TRUE(readable(process::wakeDescriptor()));
  EXPECT_TRUE(process::takeResize());
  EXPECT_FALSE(process::takeResize());
  process::drainWakeups();
  EXPECT_FALSE(readable(process::wakeDescriptor()));

  process::watchTerminal(true);
  process::drainWatch();
  std::raise(SIGCONT);
  EXPECT_TRUE(readable(process::watchDescriptor()));
  EXPECT_FALSE(readable(process::wakeDescriptor())) << "the program was woken for the watcher's signal";
  EXPECT_TRUE(process::takeContinued());
  EXPECT_FALSE(process::takeContinued());

  std::raise(SIGTERM);
  EXPECT_TRUE(readable(process::wakeDescriptor()));
  EXPECT_EQ(process::endRequest(), SIGTERM);
}

// A stop from outside only asks the watcher while a terminal is watched; the
// watcher gives the terminal back before it stops the process.
TEST_F(ProcessPolicy, AStopIsLeftToTheWatcherOnlyWhileATerminalIsWatched) {
  const int watched = inChild([] {
    process::installPolicy();
    process::watchTerminal(true);
    std::raise(SIGTSTP);  // the process goes on
    return process::takeStopRequest() && !process::takeStopRequest() && readable(process::watchDescriptor());
  });
  EXPECT_TRUE(exitedWith(watched, 0)) << watched;
  const int given = inChild([] {
    process::installPolicy();
    process::watchTerminal(true);
    process::watchTerminal(false);
    std::raise(SIGTSTP);  // the default stop
    return true;
  });
  EXPECT_TRUE(WIFSTOPPED(given)) << given;
}

// The first end request is noted; a second ends the process at once with the
// first one's status; with a terminal watched the watcher is asked to end it
// (giving the terminal back first), and a third ends it from the handler.
TEST_F(ProcessPolicy, ASecondEndRequestEndsTheProcessAndAThirdWhenAWatcherDidNot) {
  EXPECT_TRUE(exitedWith(inChild([] {
                           process::installPolicy();
                           std::raise(SIGINT);
                           if (process::endRequest() != SIGINT) return false;
                           std::raise(SIGTERM);
                           return false;  // not reached
                         }),
                         128 + SIGINT));
  EXPECT_TRUE(exitedWith(inChild([] {
                           process::installPolicy();
                           process::requestEnd(SIGINT);  // Ctrl+C reported as a sequence
                           std::raise(SIGHUP);
                           return false;
                         }),
                         128 + SIGINT));
  EXPECT_TRUE(exitedWith(inChild([] {
                           process::installPolicy();
                           process::watchTerminal(true);
                           process::drainWatch();
                           std::raise(SIGTERM);
                           if (process::insistedEnd() != 0) return false;
                           std::raise(SIGINT);
                           if (process::insistedEnd() != SIGTERM || !readable(process::watchDescriptor()))
                             return false;
                           std::raise(SIGINT);
                           return false;
                         }),
                         128 + SIGTERM));
}

}  // namespace
}  // namespace dk
