#include "printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "test_machine.h"

namespace dk {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HostPrinter, AppendsToAFileAcrossOpenings) {
  TempDir dir;
  std::string path = defaultPrinterTarget(dir.path());
  HostPrinter lpt(path);
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write(std::string("\x1b@line 1\r\n", 10)).isOk());
  EXPECT_TRUE(lpt.close().isOk());
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write(std::string("\x0c\0end", 5)).isOk());
  EXPECT_TRUE(lpt.close().isOk());
  EXPECT_EQ(slurp(path), std::string("\x1b@line 1\r\n\x0c\0end", 15));
}

TEST(HostPrinter, PipesIntoACommand) {
  TempDir dir;
  std::string out = dir.path() + "/piped.prn";
  HostPrinter lpt("|cat > '" + out + "'");
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write("page one\x0c").isOk());
  EXPECT_TRUE(lpt.close().isOk());  // waits for the command
  EXPECT_EQ(slurp(out), "page one\x0c");

  // What the command prints must not reach the screen; its own redirections still work.
  std::string screen = dir.path() + "/screen.txt";
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int capture = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  dup2(capture, STDOUT_FILENO);
  HostPrinter noisy("|echo request accepted; echo oops >&2; cat > '" + out + "'");
  bool opened = noisy.open().isOk();
  bool written = opened && noisy.write("two").isOk();
  (void)noisy.close();  // what it wrote is checked below
  dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(capture);
  EXPECT_TRUE(written);
  EXPECT_EQ(slurp(out), "two");
  EXPECT_EQ(slurp(screen), "");
}

TEST(HostPrinter, IsNotReadyWhenTheTargetCannotBeOpenedOrWritten) {
  TempDir dir;
  HostPrinter missingFolder(dir.path() + "/no/such/folder/LPT1.PRN");
  const Status notOpened = missingFolder.open();
  EXPECT_NE(notOpened.message().find("LPT1.PRN"), std::string::npos) << notOpened.toString();
  EXPECT_EQ(notOpened.errnoValue(), ENOENT);
  EXPECT_FALSE(missingFolder.write("x").isOk());

  HostPrinter full("/dev/full");
  ASSERT_TRUE(full.open().isOk());
  const Status notWritten = full.write("x");
  EXPECT_EQ(notWritten.errnoValue(), ENOSPC) << notWritten.toString();
  EXPECT_EQ(notWritten.message(), "/dev/full");

  // A command that ends without reading: the writes fail instead of killing us.
  auto old = std::signal(SIGPIPE, SIG_IGN);
  HostPrinter gone("|true");
  ASSERT_TRUE(gone.open().isOk());
  bool allWritten = true;
  for (int i = 0; i < 64 && allWritten; ++i) allWritten = gone.write(std::string(4096, 'x')).isOk();
  EXPECT_FALSE(allWritten);
  (void)gone.close();  // it ended on its own: how is not the point here
  std::signal(SIGPIPE, old);
}

// The first bytes fit the pipe even when the command never ran: the first
// write waits for the command, so one that cannot start or ends at once is
// not ready before a listing begins.
TEST(HostPrinter, ACommandThatCannotStartOrEndsAtOnceIsNotReady) {
  TempDir dir;
  auto old = std::signal(SIGPIPE, SIG_IGN);
  // Why, in the command's own words where it said something on its standard error.
  const std::pair<const char*, const char*> cases[] = {
      {"|no-such-printer-command-here -o raw", "no-such-printer-command-here: not found"},
      {"|exit 0", "did not start or ended"},
      {"|exec 0<&-; sleep 0.3", "did not start or ended"},
      {"|echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "lp: The printer or class does not exist."},
  };
  for (const auto& [command, why] : cases) {
    HostPrinter lpt(command);
    ASSERT_TRUE(lpt.open().isOk()) << command;
    const Status refused = lpt.write("\x0f");
    EXPECT_FALSE(refused.isOk()) << command;
    EXPECT_NE(refused.message().find(why), std::string::npos) << command << ": " << refused.toString();
    (void)lpt.close();  // the command has ended already: its status adds nothing
    // Asked again (the user pressed a key at "Printer NOT Ready"): the same answer.
    ASSERT_TRUE(lpt.open().isOk());
    EXPECT_FALSE(lpt.write("\x0f").isOk()) << command;
    (void)lpt.close();  // as above
  }
  std::signal(SIGPIPE, old);
  const std::string out = dir.path() + "/slow.prn";
  HostPrinter slow("|sleep 0.3; cat > '" + out + "'");
  ASSERT_TRUE(slow.open().isOk());
  EXPECT_TRUE(slow.write("\x0f").isOk());
  EXPECT_TRUE(slow.close().isOk());
  EXPECT_EQ(slurp(out), "\x0f");
}

// A printer command that fails (lp with no such printer, a full spool) ends
// with a status other than 0: closing reports it, so the listing is not
// taken as printed.
TEST(HostPrinter, ReportsACommandThatEndsWithAnError) {
  TempDir dir;
  struct Case {
    std::string command;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"|cat > /dev/null", true, ""},
      {"|cat > /dev/null; exit 3", false, "the command ended with status 3"},
      {"|kill -TERM $$", false, "the command was ended by signal 15"},
      {"|no-such-printer-command-here", false, "no-such-printer-command-here: not found"},
      {"|cat > /dev/null; echo 'lp: out of paper' >&2; exit 1", false, "lp: out of paper"},
  };
  auto old = std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    HostPrinter lpt(c.command);
    ASSERT_TRUE(lpt.open().isOk()) << c.command;
    (void)lpt.write("page\x0c");  // may fail already when the command has ended
    const Status closed = lpt.close();
    EXPECT_EQ(closed.isOk(), c.ok) << c.command;
    EXPECT_NE(closed.message().find(c.error), std::string::npos) << c.command << ": " << closed.toString();
  }
  std::signal(SIGPIPE, old);
  HostPrinter file(dir.path() + "/LPT1.PRN");
  ASSERT_TRUE(file.open().isOk());
  EXPECT_TRUE(file.close().isOk());
}

}  // namespace
}  // namespace dk
