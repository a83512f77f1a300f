#include "cli/cli_text.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "catalog/catalog.h"
#include "catalog_fixture.h"
#include "cli_test_support.h"
#include "platform/dos_files.h"

namespace dk {
namespace {

TEST(CliText, Cp437BytesBecomeTheirUtf8Glyphs) {
  struct Case {
    std::string bytes, utf8;
  } cases[] = {
      {"", ""},
      {"PLAIN TEXT 123", "PLAIN TEXT 123"},
      {"\xc4\xc4", "\u2500\u2500"},
      {"A\xc4"
       "B",
       "A\u2500B"},
      {"NAME\x01", "NAME\u263a"},
      {"\x7f", "\u2302"},
      {std::string("A\0B", 3), "A B"},
  };
  std::string buffer = "left from before";
  for (const Case& c : cases) {
    EXPECT_EQ(utf8FromCp437(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(utf8ViewOfCp437(c.bytes, buffer), c.utf8) << c.bytes;
  }
  // Plain text is passed over eight bytes at a time: one byte that is not
  // plain ASCII is found at every place of a long line, whatever it is.
  for (const char odd : {'\x1f', '\x7f', '\x80', '\xc4', '\xff', '\0'}) {
    for (size_t at = 0; at < 20; ++at) {
      std::string line(20, 'A');
      line[at] = odd;
      const std::string want = utf8FromCp437(line);
      EXPECT_NE(want, line) << at;
      EXPECT_EQ(utf8ViewOfCp437(line, buffer), want) << static_cast<int>(odd) << " at " << at;
    }
  }
  const std::string plain = "COMMAND .COM  23210  3-07-85  1:00P SYSTEM      ~!{}";
  EXPECT_EQ(utf8ViewOfCp437(plain, buffer).data(), plain.data()) << "plain text is not copied";
}

TEST(PrintableHostText, EscapesControlCharactersAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"disk07.img", "disk07.img"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"bell\x07", "bell\\x07"},
      {"line\nend\r", "line\\x0aend\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J"},  // U+009B, the one-character CSI
      {"caf\xc3\xa9 \xe2\x95\x90", "caf\xc3\xa9 \xe2\x95\x90"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"cut\xe2\x95", "cut??"},
      {"\xff", "?"},
  };
  for (const Case& c : cases) {
    const std::string once = printableHostText(c.in);
    EXPECT_EQ(once, c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(printableHostText(once), once) << "twice " << ::testing::PrintToString(c.in);
  }
}

bool hasControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 32 && b != '\n') || b == 127) return true;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

// What the user typed comes back in a message with its control characters
// escaped: a pattern, an option's value, an unknown option.
TEST(Messages, EchoTheUsersArgumentsWithControlCharactersEscaped) {
  CatalogMachine m;
  m.put({fileEntry("A", "TXT", "L"), labelEntry("L", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const std::vector<std::vector<std::string>> runs = {
      {"find", "\x1b]0;owned\x07*.*"},           {"list", "B:TST", "--by", "\x1b[2Jname"},
      {"list", "B:TST", "--\x1b[31mred"},        {"export", "B:TST", "--csv", "\x9b"},
      {"scan", "B:TST", "/no/such/\x1b[2J.img"},
  };
  for (const std::vector<std::string>& run : runs) {
    const CliRun r = cli.run(run[0], std::vector<std::string>(run.begin() + 1, run.end()));
    EXPECT_NE(r.status, exitcode::kOk) << run[0];
    EXPECT_FALSE(r.err.empty()) << run[0];
    EXPECT_FALSE(hasControl(r.err)) << run[0] << ": " << ::testing::PrintToString(r.err);
  }
}

// A process name is anyone's to choose: the one holding a catalog is shown
// escaped in "in use by".
TEST(Messages, ShowTheLockHoldersNameWithControlCharactersEscaped) {
  CatalogMachine m;
  m.put({fileEntry("A", "TXT", "L"), labelEntry("L", 1)});
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_NAME, "x\x1b[2Jy", 0, 0, 0);
    DosFiles files(DriveMap::defaults(m.dir.path()));
    std::unique_ptr<Catalog> held;
    const bool ok =
        Catalog::open(files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, held).isOk();
    [[maybe_unused]] ssize_t n = write(ready[1], ok ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  close(ready[1]);
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("list", {"B:TST"});
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_NE(r.err.find("in use by"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("x\\x1b[2Jy"), std::string::npos) << ::testing::PrintToString(r.err);
  EXPECT_FALSE(hasControl(r.err)) << ::testing::PrintToString(r.err);
}

}  // namespace
}  // namespace dk
