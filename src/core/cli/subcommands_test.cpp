#include "cli/subcommands.h"

#include <gtest/gtest.h>

#include <set>

#include "cli_test_support.h"
#include "command_line.h"
#include "test_machine.h"

namespace dk {
namespace {

std::vector<SubcommandName> tableNames() {
  std::vector<SubcommandName> names;
  for (const Subcommand& s : subcommandTable())
    if (!s.name.empty()) names.push_back({std::string(s.name), std::string(s.help)});
  return names;
}

TEST(Subcommands, OneTableWithTheInteractiveProgramAsTheEntryWithNoName) {
  std::set<std::string_view> seen;
  for (const Subcommand& s : subcommandTable()) {
    EXPECT_TRUE(seen.insert(s.name).second) << "twice: " << s.name;
    EXPECT_FALSE(s.help.empty()) << s.name;
    EXPECT_EQ(findSubcommand(s.name), &s);
  }
  EXPECT_EQ(subcommandTable().front().name, "");
  EXPECT_EQ(findSubcommand("no-such-command"), nullptr);

  StringOutput out, err;
  CliContext ctx{DriveMap{}, out, err};
  ctx.interactive = [] { return 42; };
  EXPECT_EQ(runSubcommand(*findSubcommand(""), ctx, {}), 42);
}

TEST(Subcommands, TheCommandLineHandsTheArgumentsAfterTheNameOver) {
  struct Case {
    std::vector<std::string> args;
    std::string subcommand;
    std::vector<std::string> rest;
    std::string dataDir;
  } cases[] = {
      {{}, "", {}, "/home/u/.local/share/dirkeep"},
      {{"--data", "/d", "scan", "B:ABC", "x.img"}, "scan", {"B:ABC", "x.img"}, "/d"},
      {{"scan", "--help"}, "scan", {"--help"}, "/home/u/.local/share/dirkeep"},
      {{"scan", "--label-from-name", "--data", "/e", "B:X"},
       "scan",
       {"--label-from-name", "--data", "/e", "B:X"},
       "/home/u/.local/share/dirkeep"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = parseCommandLine(c.args, {"", "/home/u"}, tableNames());
    ASSERT_EQ(cl.action, CommandLine::Action::Run) << cl.text;
    EXPECT_EQ(cl.subcommand, c.subcommand);
    EXPECT_EQ(cl.subcommandArgs, c.rest);
    EXPECT_EQ(cl.drives.dataDir, c.dataDir);
  }
  const CommandLine help = parseCommandLine({"--help"}, {"", "/home/u"}, tableNames());
  EXPECT_NE(help.text.find("scan"), std::string::npos);
  const CommandLine bad = parseCommandLine({"bogus"}, {"", "/home/u"}, tableNames());
  EXPECT_EQ(bad.action, CommandLine::Action::Error);
  EXPECT_EQ(bad.exitCode, 2);
}

// Standard output that cannot be written: a closed pipe ends quietly with
// 141, any other failure is reported and gives 1.
TEST(Subcommands, OutputFailuresBecomeExitStatuses) {
  TempDir dir;
  CliRunner cli;
  cli.drives = DriveMap::defaults(dir.path());
  cli.readerGone = true;
  const CliRun gone = cli.run("scan", {"--help"});
  EXPECT_EQ(gone.status, exitcode::kReaderGone);
  EXPECT_EQ(gone.err, "");

  cli.readerGone = false;
  cli.outFailure = "No space left on device";
  const CliRun full = cli.run("scan", {"--help"});
  EXPECT_EQ(full.status, exitcode::kFailure);
  EXPECT_EQ(full.err, "dirkeep scan: cannot write the output: No space left on device\n");
}

}  // namespace
}  // namespace dk
