#include "command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_machine.h"

namespace dk {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + ("[" + a + "]");
  return s.empty() ? "(no arguments)" : s;
}

const CommandLineEnvironment kEnv{"", "/home/u"};

TEST(CommandLine, RunsWithDrivesPrinterAndDataFolder) {
  struct Case {
    std::vector<std::string> args;
    CommandLineEnvironment env;
    std::string data, driveA, driveB, driveF, printer;
  };
  const std::string home = "/home/u/.local/share/dirkeep";
  const Case cases[] = {
      {{}, kEnv, home, home + "/A", home + "/B", home + "/F", home + "/LPT1.PRN"},
      {{}, {"/srv/dk", "/home/u"}, "/srv/dk", "/srv/dk/A", "/srv/dk/B", "/srv/dk/F", "/srv/dk/LPT1.PRN"},
      {{"--data", "/d"}, {"/srv/dk", ""}, "/d", "/d/A", "/d/B", "/d/F", "/d/LPT1.PRN"},
      {{"--data=/d", "--drive", "a=/img/one.img"}, kEnv, "/d", "/img/one.img", "/d/B", "/d/F", "/d/LPT1.PRN"},
      {{"--drive", "A=x", "--drive", "B=/dev/sdb", "--drive=f=/cat"},
       {"/d", ""},
       "/d",
       "x",
       "/dev/sdb",
       "/cat",
       "/d/LPT1.PRN"},
      {{"--drive", "A=first", "--drive", "A=second"},
       {"/d", ""},
       "/d",
       "second",
       "/d/B",
       "/d/F",
       "/d/LPT1.PRN"},
      {{"--drive", "A=path=with=equals"},
       {"/d", ""},
       "/d",
       "path=with=equals",
       "/d/B",
       "/d/F",
       "/d/LPT1.PRN"},
      {{"--printer", "|lp -o raw"}, {"/d", ""}, "/d", "/d/A", "/d/B", "/d/F", "|lp -o raw"},
      {{"--printer=/dev/usb/lp0"}, {"/d", ""}, "/d", "/d/A", "/d/B", "/d/F", "/dev/usb/lp0"},
  };
  for (const Case& k : cases) {
    CommandLine c = parseCommandLine(k.args, k.env);
    ASSERT_EQ(c.action, CommandLine::Action::Run) << joined(k.args) << ": " << c.text;
    EXPECT_EQ(c.exitCode, 0) << joined(k.args);
    EXPECT_EQ(c.drives.dataDir, k.data) << joined(k.args);
    EXPECT_EQ(c.drives.pathFor('A'), k.driveA) << joined(k.args);
    EXPECT_EQ(c.drives.pathFor('B'), k.driveB) << joined(k.args);
    EXPECT_EQ(c.drives.pathFor('F'), k.driveF) << joined(k.args);
    EXPECT_EQ(c.printerTarget, k.printer) << joined(k.args);
  }
}

TEST(CommandLine, WriteProtectTabsPerDrive) {
  const CommandLine none = parseCommandLine({}, kEnv);
  for (size_t d = 0; d < 6; ++d) EXPECT_FALSE(none.drives.writeProtected[d]) << d;
  const CommandLine c = parseCommandLine(
      {"--write-protect", "a", "--drive", "A=/x.img", "--write-protect=C", "scan"}, kEnv, {{"scan", ""}});
  ASSERT_EQ(c.action, CommandLine::Action::Run) << c.text;
  EXPECT_TRUE(c.drives.writeProtected[0]);
  EXPECT_FALSE(c.drives.writeProtected[1]);
  EXPECT_TRUE(c.drives.writeProtected[2]);
  EXPECT_EQ(c.drives.pathFor('A'), "/x.img");
  EXPECT_EQ(c.subcommand, "scan");
  for (const char* bad : {"G", "AB", "1", ""}) {
    const CommandLine e = parseCommandLine({"--write-protect", bad}, kEnv);
    EXPECT_EQ(e.action, CommandLine::Action::Error) << bad;
    EXPECT_EQ(e.exitCode, 2) << bad;
  }
  EXPECT_NE(parseCommandLine({"--help"}, kEnv).text.find("--write-protect"), std::string::npos);
}

TEST(CommandLine, HashIsTheInteractiveProgramsAndRefusedBeforeASubcommand) {
  EXPECT_FALSE(parseCommandLine({}, kEnv).drives.hashContents);
  const CommandLine c = parseCommandLine({"--hash", "--drive", "A=/x.img"}, kEnv);
  ASSERT_EQ(c.action, CommandLine::Action::Run) << c.text;
  EXPECT_TRUE(c.drives.hashContents);
  EXPECT_EQ(c.drives.pathFor('A'), "/x.img");
  const CommandLine e = parseCommandLine({"--hash", "scan", "B:ABC", "a.img"}, kEnv, {{"scan", ""}});
  EXPECT_EQ(e.action, CommandLine::Action::Error);
  EXPECT_EQ(e.exitCode, 2);
  EXPECT_NE(e.text.find("dirkeep scan --hash"), std::string::npos) << e.text;
  // After the subcommand's name it is the subcommand's own.
  const CommandLine sub = parseCommandLine({"scan", "--hash", "B:ABC"}, kEnv, {{"scan", ""}});
  ASSERT_EQ(sub.action, CommandLine::Action::Run) << sub.text;
  EXPECT_FALSE(sub.drives.hashContents);
  EXPECT_EQ(sub.subcommandArgs, (std::vector<std::string>{"--hash", "B:ABC"}));
  EXPECT_NE(parseCommandLine({"--help"}, kEnv).text.find("--hash"), std::string::npos);
}

TEST(CommandLine, RefusesBadOptionsWithOneLineNamingTheProblem) {
  struct Case {
    std::vector<std::string> args;
    CommandLineEnvironment env;
    std::string mentions;
  };
  const Case cases[] = {
      {{"--drive", "G=/x"}, kEnv, "G=/x"},
      {{"--drive", "1=/x"}, kEnv, "A to F"},
      {{"--drive", "A"}, kEnv, "--drive A"},
      {{"--drive", "AB=/x"}, kEnv, "AB=/x"},
      {{"--drive", "A="}, kEnv, "path is missing"},
      {{"--drive"}, kEnv, "drive"},
      {{"--printer", ""}, kEnv, "--printer"},
      {{"--printer", "|"}, kEnv, "command"},
      {{"--data"}, kEnv, "data"},
      {{"--colour"}, kEnv, "--colour"},
      {{"stray"}, kEnv, "stray"},
      {{}, {"", ""}, "HOME"},
      {{"--drive", "A\x1b[2J=/x"}, kEnv, "--drive A\\x1b[2J=/x"},  // echoed escaped
      {{"--\x1b]0;x\x07"}, kEnv, "\\x1b]0;x\\x07"},
  };
  for (const Case& k : cases) {
    CommandLine c = parseCommandLine(k.args, k.env);
    ASSERT_EQ(c.action, CommandLine::Action::Error) << joined(k.args);
    EXPECT_EQ(c.exitCode, 2) << joined(k.args);
    EXPECT_NE(c.text.find(k.mentions), std::string::npos) << joined(k.args) << " gave: " << c.text;
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << joined(k.args) << " gave: " << c.text;
    EXPECT_EQ(c.text.find('\x1b'), std::string::npos) << joined(k.args) << " gave: " << c.text;
  }
}

TEST(CommandLine, ShowsHelpAndVersion) {
  CommandLine help = parseCommandLine({"--help"}, kEnv);
  EXPECT_EQ(help.action, CommandLine::Action::ShowText);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"--drive", "--printer", "--data", "--version", "X=PATH", "pdf:FILE.pdf"}) {
    EXPECT_NE(help.text.find(word), std::string::npos) << word;
  }
  CommandLine version = parseCommandLine({"--drive", "A=x", "--version"}, kEnv);
  EXPECT_EQ(version.action, CommandLine::Action::ShowText);
  EXPECT_EQ(version.text, "DIRKEEP Version 2.4\n");
}

TEST(DataFolder, IsMadeWithTheFoldersAboveIt) {
  TempDir dir;
  std::string problem;
  const std::string data = dir.path() + "/one/two/dirkeep";
  EXPECT_TRUE(makeDataFolder(data, problem)) << problem;
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_TRUE(makeDataFolder(data, problem)) << "an existing folder: " << problem;
}

TEST(DataFolder, SaysWhyItCannotBeMade) {
  TempDir dir;
  const std::string file = dir.path() + "/plain-file";
  std::ofstream(file) << "x";
  for (const std::string& path : {file, file + "/dirkeep", std::string("/proc/no/such/dirkeep")}) {
    std::string problem;
    EXPECT_FALSE(makeDataFolder(path, problem)) << path;
    EXPECT_EQ(problem.rfind("cannot make the data folder " + path + ": ", 0), 0u) << problem;
  }
}

}  // namespace
}  // namespace dk
