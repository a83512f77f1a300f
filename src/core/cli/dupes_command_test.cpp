#include "cli/dupes_command.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "cli_test_support.h"

namespace dk {
namespace {

TEST(Dupes, CopiesOnOtherDiskettesAndLabelsThatCollide) {
  CatalogMachine m;
  CatalogRecord described = fileEntry("COMMAND", "COM", "TWO", 25307);
  described.setLeft(field::description, "user fields do not count");
  m.put({fileEntry("COMMAND", "COM", "ONE", 25307), fileEntry("GAMES", "...", "ONE", 0),
         fileEntry("X", "TXT", "ONE"), labelEntry("ONE", 3),  //
         described, fileEntry("GAMES", "...", "TWO", 0), fileEntry("X", "TXT", "TWO", 2),
         labelEntry("TWO", 3), fileEntry("COMMAND", "COM", "ONE", 25307), labelEntry("ONE", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("dupes", {"B:TST"});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.out,
            "Files on more than one diskette (name, extension, size, date and time equal):\n"
            "COMMAND .COM 25307   -  -     :    on 3 diskettes\n"
            "    B:DKEEPFIL.TST  ONE  record 2\n"
            "    B:DKEEPFIL.TST  TWO  record 6\n"
            "    B:DKEEPFIL.TST  ONE  record 10\n"
            "\n"
            "Labels on more than one diskette:\n"
            "ONE on 2 diskettes\n"
            "    B:DKEEPFIL.TST  record 5, 3 files\n"
            "    B:DKEEPFIL.TST  record 11, 1 file\n");
}

TEST(Dupes, NoneAndTheExitStatuses) {
  CatalogMachine m;
  m.put({fileEntry("A", "TXT", "ONE"), labelEntry("ONE", 1), fileEntry("A", "TXT", "TWO", 2),
         labelEntry("TWO", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("dupes", {"B:TST"});
  EXPECT_EQ(r.out,
            "Files on more than one diskette (name, extension, size, date and time equal):\n    none\n\n"
            "Labels on more than one diskette:\n    none\n");
  EXPECT_EQ(cli.run("dupes", {}).status, exitcode::kUsage);
  const CliRun missing = cli.run("dupes", {"B:TST", "B:NOP"});
  EXPECT_EQ(missing.status, exitcode::kFailure);
  EXPECT_NE(missing.err.find("B:DKEEPFIL.NOP: no such catalog"), std::string::npos);
}

}  // namespace
}  // namespace dk
