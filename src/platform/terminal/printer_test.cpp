#include "platform/terminal/printer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/fake/test_machine.h"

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
  ASSERT_TRUE(lpt.open());
  ASSERT_TRUE(lpt.write(std::string("\x1b@line 1\r\n", 10)));
  lpt.close();
  ASSERT_TRUE(lpt.open());
  ASSERT_TRUE(lpt.write(std::string("\x0c\0end", 5)));
  lpt.close();
  EXPECT_EQ(slurp(path), std::string("\x1b@line 1\r\n\x0c\0end", 15));
}

TEST(HostPrinter, PipesIntoACommand) {
  TempDir dir;
  std::string out = dir.path() + "/piped.prn";
  HostPrinter lpt("|cat > '" + out + "'");
  ASSERT_TRUE(lpt.open());
  ASSERT_TRUE(lpt.write("page one\x0c"));
  lpt.close();  // waits for the command
  EXPECT_EQ(slurp(out), "page one\x0c");
}

TEST(HostPrinter, IsNotReadyWhenTheTargetCannotBeOpenedOrWritten) {
  TempDir dir;
  HostPrinter missingFolder(dir.path() + "/no/such/folder/LPT1.PRN");
  EXPECT_FALSE(missingFolder.open());
  EXPECT_NE(missingFolder.lastError(), "");
  EXPECT_FALSE(missingFolder.write("x"));

  HostPrinter full("/dev/full");
  ASSERT_TRUE(full.open());
  EXPECT_FALSE(full.write("x"));

  // A command that ends without reading: the writes fail instead of killing us.
  auto old = std::signal(SIGPIPE, SIG_IGN);
  HostPrinter gone("|true");
  ASSERT_TRUE(gone.open());
  bool allWritten = true;
  for (int i = 0; i < 64 && allWritten; ++i) allWritten = gone.write(std::string(4096, 'x'));
  EXPECT_FALSE(allWritten);
  gone.close();
  std::signal(SIGPIPE, old);
}

}  // namespace
}  // namespace dk
