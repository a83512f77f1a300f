#include "terminal_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "process_policy.h"

namespace dk {
namespace {

TEST(TerminalTitle, KeepsOnlyWhatCannotEndTheTitleSequence) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"A: disk07.img", "A: disk07.img"},
      {"caf\xc3\xa9 \xe2\x95\x90", "caf\xc3\xa9 \xe2\x95\x90"},
      {"a\x07"
       "b\x1b\\c",
       "a?b?\\c"},
      {"x\x7f", "x?"},
      {"\xc2\x9c", "??"},                        // U+009C, the string terminator
      {"\x9c", "?"},                             // the same as one byte
      {"\xe2\x95", "??"},                        // cut short
      {"\xc0\x80", "??"},                        // over-long encoding
      {"\xed\xa0\x80", "???"},                   // a surrogate
      {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},  // a floppy disk
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleText(c.in), c.out) << "title " << ::testing::PrintToString(c.in);
  }
}

TEST(TerminalKeys, RoutesCtrlCToTheInterruptAndDropsCtrlZAndCtrlBackslash) {
  struct Case {
    PcKey key;
    KeyRoute route;
  };
  const Case cases[] = {
      {charKey(3), KeyRoute::Interrupt}, {charKey(26), KeyRoute::Drop},     {charKey(28), KeyRoute::Drop},
      {charKey(11), KeyRoute::Deliver},  {charKey('c'), KeyRoute::Deliver}, {charKey(13), KeyRoute::Deliver},
      {extKey(3), KeyRoute::Deliver},  // an extended key with scan code 3 is no Ctrl+C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(routeKey(c.key), c.route) << "code " << int(c.key.code) << " scan " << int(c.key.scan);
  }
}

TEST(TerminalLocale, HonoursALocaleThatIsSetAndDrawsUtf8OnABareMachine) {
  using C = CursesScreen::Charset;
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    bool wasSet, utf8;
    C charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true, false, C::Utf8},  // nothing set: a bare machine
      {"", "", "", true, false, C::Utf8},
      {"C", nullptr, "C", true, false, C::Ascii},  // the user asked for ASCII
      {nullptr, nullptr, "C", true, false, C::Ascii},
      {nullptr, nullptr, "POSIX", true, false, C::Ascii},
      {nullptr, nullptr, "en_US.UTF-8", true, true, C::Utf8},
      {"C", nullptr, "en_US.UTF-8", true, false, C::Ascii},  // LC_ALL wins
      {nullptr, "de_DE.ISO-8859-1", nullptr, true, false, C::Ascii},
      {nullptr, nullptr, "xx_YY.UTF-8", false, false, C::Utf8},  // not installed: the name says UTF-8
      {nullptr, nullptr, "xx_YY.utf8", false, false, C::Utf8},
      {nullptr, nullptr, "xx_YY", false, false, C::Ascii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charsetFor(c.lcAll, c.lcCtype, c.lang, c.wasSet, c.utf8), c.charset)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

// The real terminal platform on a pseudo-terminal: the test types bytes as a
// terminal would send them and reads what the platform does with them.
class PtyTerminal : public ::testing::Test {
 protected:
  static constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH};
  // How long a state the test waits for may take to come before the test fails: generous, as every processor
  // may be busy.
  static constexpr std::chrono::seconds kStateBound{60};

  void SetUp() override {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &savedActions_[i]);
    savedLocale_ = std::setlocale(LC_ALL, nullptr);
    process::installPolicy();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    setSize(25, 80);
    ASSERT_EQ(tcgetattr(slave_, &modeBefore_), 0);
  }

  void TearDown() override {
    terminal_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    process::installPolicy();  // no end request left for the next test
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &savedActions_[i], nullptr);
    std::setlocale(LC_ALL, savedLocale_.c_str());
  }

  void setSize(int rows, int cols) {
    struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  void start() {
    const Status started = TerminalPlatform::start(terminal_, {slave_, slave_, "xterm"});
    ASSERT_TRUE(started.isOk()) << started.toString();
    ASSERT_TRUE(terminal_);
  }

  // The terminal sends `bytes`, and they are waited for until they all stand
  // in the program's input queue (they pass from the master side on the
  // kernel's own time); what the platform wrote so far is read away.
  void type(const std::string& bytes) {
    int queued = 0;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &queued), 0);
    const int want = queued + static_cast<int>(bytes.size());
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto bound = std::chrono::steady_clock::now() + kStateBound;
    while (ioctl(slave_, FIONREAD, &queued) == 0 && queued < want) {
      ASSERT_LT(std::chrono::steady_clock::now(), bound) << "the typed bytes never reached the program";
      struct pollfd p = {slave_, POLLIN, 0};
      ::poll(&p, 1, 5);  // a part has come: a short pause before looking again
    }
    drain();
  }

  // Reads what the platform sends until every one of `wanted` has come; after
  // kStateBound, what came (the checks then say what is missing).
  std::string readUntil(const std::vector<std::string>& wanted) {
    std::string got;
    auto allCame = [&] {
      return std::all_of(wanted.begin(), wanted.end(),
                         [&](const std::string& w) { return got.find(w) != std::string::npos; });
    };
    const auto bound = std::chrono::steady_clock::now() + kStateBound;
    while (!allCame() && std::chrono::steady_clock::now() < bound) {
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  // The platform started with a key clock the test moves (milliseconds).
  void startWithClock() {
    const Status started = TerminalPlatform::start(terminal_, {slave_, slave_, "xterm"}, [this] {
      return std::chrono::steady_clock::time_point{std::chrono::milliseconds(clockMs_.load())};
    });
    ASSERT_TRUE(started.isOk()) << started.toString();
  }

  // The terminal sends `bytes`; returns once the platform has noted their arrival.
  void typeAndWaitUntilSeen(const std::string& bytes) {
    const uint64_t before = terminal_->bytesSeen();
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    while (terminal_->bytesSeen() < before + bytes.size()) std::this_thread::yield();
  }

  void drain() {
    char buf[4096];
    while (read(master_, buf, sizeof buf) > 0) {
    }
  }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<TerminalPlatform> terminal_;
  std::atomic<long long> clockMs_{1000};
  termios modeBefore_{};

 private:
  std::array<struct sigaction, kSignals.size()> savedActions_{};
  std::string savedLocale_;
};

// A start that fails says why and leaves the terminal as it was: no platform,
// the mode unchanged.
TEST_F(PtyTerminal, AStartThatFailsSaysWhyAndLeavesTheTerminalAlone) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  Status started = TerminalPlatform::start(terminal_, {null, null, "xterm"});
  close(null);
  EXPECT_EQ(started.message(), "standard input and output must be a terminal");
  EXPECT_FALSE(terminal_);

  started = TerminalPlatform::start(terminal_, {slave_, slave_, "no-such-terminal"});
  EXPECT_FALSE(started.isOk());
  EXPECT_NE(started.message().find("cannot use the terminal type 'no-such-terminal'"), std::string::npos)
      << started.toString();
  EXPECT_FALSE(terminal_);
  termios now{};
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag, modeBefore_.c_lflag);
  EXPECT_EQ(now.c_iflag, modeBefore_.c_iflag);
}

// Ctrl+C as xterm and kitty report it, with or without the lock states, is no
// key: it takes the SIGINT path and the key wait leaves with it. (The plain
// byte 3 never reaches the program: the terminal turns it into SIGINT itself.)
TEST_F(PtyTerminal, TurnsCtrlCInEveryEncodingIntoTheSigintPath) {
  for (const char* bytes : {"\x1b[27;5;99~", "\x1b[99;5u", "\x1b[27;5;67~", "\x1b[99;69u", "\x1b[99;6u"}) {
    process::installPolicy();
    start();
    type(bytes);
    int seen = 0;
    try {
      terminal_->wait();
    } catch (const Interrupted& i) {
      seen = i.signal;
    }
    EXPECT_EQ(seen, SIGINT) << "after " << ::testing::PrintToString(std::string(bytes));
    EXPECT_EQ(process::endRequest(), SIGINT);
    terminal_->restore();
    terminal_.reset();
    drain();
  }
}

TEST_F(PtyTerminal, LeavesTheKeyWaitThePollAndThePauseOnASignal) {
  start();
  std::raise(SIGTERM);
  EXPECT_EQ(terminal_->interruptRequested(), SIGTERM);
  for (int step = 0; step < 3; ++step) {
    int seen = 0;
    try {
      if (step == 0) terminal_->wait();
      if (step == 1) terminal_->poll();
      if (step == 2) terminal_->pauseTicks(1000);  // about 55 s unless it leaves
    } catch (const Interrupted& i) {
      seen = i.signal;
    }
    EXPECT_EQ(seen, SIGTERM) << "step " << step;
  }
  terminal_->present(ScreenBuffer{});  // presenting is no safe point: it does not throw
  terminal_->restore();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, modeBefore_.c_lflag);
  EXPECT_EQ(after.c_iflag, modeBefore_.c_iflag);
  EXPECT_EQ(after.c_cc[VINTR], modeBefore_.c_cc[VINTR]);
  EXPECT_EQ(after.c_cc[VSUSP], modeBefore_.c_cc[VSUSP]);
}

// Enter and Esc in one read: the Esc is held to tell it from a key sequence,
// and the first poll after the Enter already gets it (a short sort polls a
// few times within microseconds and must see it). A sequence is still one key.
TEST_F(PtyTerminal, APollSeesAnEscThatCameWithTheKeyBefore) {
  start();
  const std::string bytes = "\r\x1b";
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), 2);
  EXPECT_EQ(terminal_->wait(), charKey(13));
  EXPECT_EQ(terminal_->poll(), charKey(27)) << "the Esc was not seen by the first poll";
  EXPECT_EQ(terminal_->poll(), std::nullopt);

  const std::string f5 = "x\x1b[15~";
  ASSERT_EQ(write(master_, f5.data(), f5.size()), static_cast<ssize_t>(f5.size()));
  EXPECT_EQ(terminal_->wait(), charKey('x'));
  EXPECT_EQ(terminal_->poll(), extKey(63)) << "F5 split by the poll";
}

// Keys typed while the program reads none (a pause, a paused listing, a
// long piece of work) are noted as they come and keep that time: an Esc typed
// more than the Esc delay before the next key is the Esc key, and the key
// after it is kept; both within the delay are Alt+key, as when typed at a wait.
TEST_F(PtyTerminal, AnEscTypedAheadIsAnEscWhenTheNextKeyCameAfterTheDelay) {
  startWithClock();
  typeAndWaitUntilSeen("\x1b");
  clockMs_ += 30;
  typeAndWaitUntilSeen("x");
  EXPECT_EQ(terminal_->poll(), charKey(27)) << "the Esc typed ahead was lost";
  EXPECT_EQ(terminal_->poll(), charKey('x')) << "the key after the Esc was lost";

  typeAndWaitUntilSeen("\x1b");
  clockMs_ += 5;
  typeAndWaitUntilSeen("x");
  clockMs_ += 30;
  EXPECT_EQ(terminal_->poll(), std::nullopt) << "Alt+x was taken for keys";

  typeAndWaitUntilSeen("\x1b");  // a lone Esc typed ahead is the Esc key once its delay is over
  clockMs_ += 25;
  EXPECT_EQ(terminal_->wait(), charKey(27));
}

// Discarding drops what was typed ahead, noted by the platform already or not.
TEST_F(PtyTerminal, DiscardingDropsTheKeysTypedAhead) {
  startWithClock();
  typeAndWaitUntilSeen("ab\x1b");
  ASSERT_EQ(write(master_, "c", 1), 1);
  terminal_->discardTypedAhead();
  typeAndWaitUntilSeen("d");
  EXPECT_EQ(terminal_->wait(), charKey('d'));
}

// The keyboard thread only notes when bytes arrive: keys typed ahead as the
// program ends stay in the terminal for the shell.
TEST_F(PtyTerminal, KeysTypedAheadAsTheProgramEndsStayForTheShell) {
  startWithClock();
  typeAndWaitUntilSeen("ls");
  terminal_->restore();
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  char buf[16];
  const ssize_t n = read(slave_, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), "ls");
}

// A second end request while the program is not at a safe point: the
// terminal is given back at once and the process ends with 128 + the first
// request's signal number. The program runs in a child process on the pseudo-terminal,
// held in a wait on a pipe the test never writes.
TEST_F(PtyTerminal, ASecondEndRequestGivesTheTerminalBackAndEndsAtOnce) {
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, never orphaned: its stops are kept and no SIGHUP comes with them
    dup2(slave_, 0);
    dup2(slave_, 1);
    process::installPolicy();
    std::unique_ptr<TerminalPlatform> t;
    if (!TerminalPlatform::start(t, {0, 1, "xterm"}).isOk()) _exit(3);
    t->present(ScreenBuffer{});
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    // No safe point: only the second request ends it. (A poll, where
    // ThreadSanitizer's build runs a handler at once, as the kernel does.)
    struct pollfd p = {hold[0], POLLIN, 0};
    while (::poll(&p, 1, -1) <= 0) {
    }
    _exit(5);
  }
  close(ready[1]);
  close(hold[0]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  // Two different signals, so that the second is never merged into the first
  // while that is pending. Both pending at once, either handler may run first.
  kill(child, SIGHUP);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(hold[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_TRUE(WEXITSTATUS(status) == 128 + SIGHUP || WEXITSTATUS(status) == 128 + SIGTERM) << status;
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  const size_t end = got.rfind("\x1b[?1049l");
  EXPECT_NE(end, std::string::npos) << "the screen was not given back";
  EXPECT_NE(got.find("\x1b[<u"), std::string::npos) << "the keyboard reports were not undone";
  termios mode{};
  ASSERT_EQ(tcgetattr(slave_, &mode), 0);
  EXPECT_EQ(mode.c_lflag, modeBefore_.c_lflag) << "the terminal's mode was not given back";
}

// A stop from outside (kill -TSTP) gives the terminal back as it was while
// the program is stopped: its mode, no keyboard reports, the cursor shown, the
// shell's screen. SIGCONT takes it again and draws the whole screen afresh.
// The program runs in a child process on the pseudo-terminal, as from a shell.
TEST_F(PtyTerminal, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, never orphaned: its stops are kept and no SIGHUP comes with them
    dup2(slave_, 0);
    dup2(slave_, 1);
    process::installPolicy();
    std::unique_ptr<TerminalPlatform> t;
    if (!TerminalPlatform::start(t, {0, 1, "xterm"}).isOk()) _exit(3);
    ScreenBuffer screen;
    const std::string hello = "HELLO";
    for (size_t i = 0; i < hello.size(); ++i) screen.at(2, 5 + static_cast<int>(i)).ch = uint8_t(hello[i]);
    t->present(screen);
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    try {
      while (t->wait() != charKey('q')) {
      }
    } catch (...) {
      _exit(4);
    }
    t->restore();
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  readUntil({"HELLO"});  // the screen drawn

  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the program did not stop";
  const std::vector<std::string> givenBack = {"\x1b[<u", "\x1b[>4m", "\x1b[?25h", "\x1b[?1049l"};
  const std::string stopped = readUntil(givenBack);
  for (const std::string& sent : givenBack)
    EXPECT_NE(stopped.find(sent), std::string::npos) << "no " << ::testing::PrintToString(std::string(sent));
  termios mode{};
  ASSERT_EQ(tcgetattr(slave_, &mode), 0);
  EXPECT_EQ(mode.c_lflag, modeBefore_.c_lflag) << "the terminal's mode while stopped";
  EXPECT_EQ(mode.c_cc[VSUSP], modeBefore_.c_cc[VSUSP]);

  kill(child, SIGCONT);
  const std::vector<std::string> takenAgain = {"\x1b[?1049h", "\x1b[>1u", "\x1b[>4;2m", "\x1b[?25l", "HELLO"};
  const std::string resumed = readUntil(takenAgain);
  for (const std::string& sent : takenAgain)
    EXPECT_NE(resumed.find(sent), std::string::npos) << "no " << ::testing::PrintToString(std::string(sent))
                                                     << " in " << ::testing::PrintToString(resumed);
  ASSERT_EQ(tcgetattr(slave_, &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << "the program's mode not taken again";

  ASSERT_EQ(write(master_, "q", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PtyTerminal, CtrlZAndCtrlBackslashDoNothing) {
  start();
  type("\x1a\x1c\x1b[27;5;122~\x1b[92;5u\x1b[122;69ux");
  EXPECT_EQ(terminal_->wait(), charKey('x'));
  EXPECT_EQ(process::endRequest(), 0);
}

TEST_F(PtyTerminal, DropsKeysTypedWhileTheWindowIsTooSmall) {
  setSize(24, 80);
  start();
  terminal_->present(ScreenBuffer{});
  type("\r");
  EXPECT_EQ(terminal_->poll(), std::nullopt) << "a key typed blind was taken";
  setSize(25, 80);
  std::raise(SIGWINCH);
  type("y");
  EXPECT_EQ(terminal_->wait(), charKey('y'));
}

TEST_F(PtyTerminal, EndsAsAHangupWhenTheTerminalIsGone) {
  start();
  close(master_);
  master_ = -1;
  int seen = 0;
  try {
    terminal_->wait();
  } catch (const Interrupted& i) {
    seen = i.signal;
  }
  EXPECT_EQ(seen, SIGHUP);
}

}  // namespace
}  // namespace dk
