#include "cli/find_command.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "cli_test_support.h"

namespace dk {
namespace {

struct FindMachine : CatalogMachine {
  CliRunner cli;
  FindMachine() {
    CatalogRecord command = fileEntry("COMMAND", "COM", "WORK", 25307);
    command.setLeft(field::description, "Command interpreter");
    command.setLeft(field::origin, "IBM");
    CatalogRecord game = fileEntry("GAME", "BAS", "PLAY");
    game.setLeft(field::categoryCode, "GA");
    game.setLeft(field::partOf, "Arcade");
    CatalogRecord work = labelEntry("WORK", 2);
    work.setLeft(field::description, "Office diskette 1985");
    put({command, fileEntry("README", "", "WORK"), work, game, fileEntry("GAME12", "BAS", "PLAY"),
         fileEntry("GAMES", "...", "PLAY"), labelEntry("PLAY", 3)});
    // A second catalog on drive B.
    std::string second;
    for (const CatalogRecord& r : {headerRecord({1, 1, 2}), fileEntry("PACMAN", "COM", "ARCADE"),
                                   labelEntry("ARCADE", 1), endRecord()})
      second.append(r.bytes.data(), r.bytes.size());
    std::ofstream(driveFolder('B') + "/DKEEPFIL.ZZZ", std::ios::binary) << second;
    cli.drives = DriveMap::defaults(dir.path());
  }
};

// Each hit: its catalog, then the entry line with the diskette's label.
const std::string kCommand =
    "B:DKEEPFIL.TST: COMMAND .COM 25307   -  -     :    WORK           Command interpreter                  "
    "IBM\n";
const std::string kGame =
    "B:DKEEPFIL.TST: GAME    .BAS     1   -  -     :    PLAY        GA                             Arcade\n";
const std::string kGames = "B:DKEEPFIL.TST: GAMES   ....     1   -  -     :    PLAY\n";
const std::string kReadme = "B:DKEEPFIL.TST: README  .        1   -  -     :    WORK\n";
const std::string kPacman = "B:DKEEPFIL.ZZZ: PACMAN  .COM     1   -  -     :    ARCADE\n";

TEST(Find, PatternsOverNamesAndWordsOverTheUserFields) {
  FindMachine m;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"*.COM", "B:TST"}, kCommand},
      {{"game?.*", "B:TST"}, kGame + kGames},  // not GAME12.BAS
      {{"README", "B:TST"}, kReadme},
      {{"READ", "B:TST"}, ""},
      {{"*.COM"}, kCommand + kPacman},  // every catalog on drive B, in name order
      {{"--text", "interp IBM", "B:TST"}, kCommand},
      {{"--text", "arcade", "B:TST"}, kGame},
      {{"--text", "1985"},  // volume-label records have user fields too
       "B:DKEEPFIL.TST:     DISK          0       2        WORK           Office diskette 1985\n"},
      {{"--text", "interp nothing", "B:TST"}, ""},
      {{"*.XYZ", "B:TST"}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE("dirkeep find" + shown);
    const CliRun r = m.cli.run("find", c.args);
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Find, CsvAndJsonRowsNameTheirCatalog) {
  FindMachine m;
  const CliRun csv = m.cli.run("find", {"*.COM", "--csv"});
  EXPECT_EQ(csv.out,
            "catalog,record,kind,marked,name,ext,size,date,time,files,label,category,description,part_of,"
            "origin,path,"
            "long_path,attributes,size_exact,crc32,md5,sha1\r\n"
            "B:DKEEPFIL.TST,2,file,false,COMMAND,COM,25307,,,,WORK,,Command interpreter,,IBM,\\COMMAND.COM,"
            "\\COMMAND.COM,,true,,,\r\n"
            "B:DKEEPFIL.ZZZ,2,file,false,PACMAN,COM,1,,,,ARCADE,,,,,\\PACMAN.COM,\\PACMAN.COM,,true,,,\r\n");
  const CliRun json = m.cli.run("find", {"PAC*", "--json"});
  EXPECT_EQ(
      json.out,
      "[\n{\"catalog\":\"B:DKEEPFIL.ZZZ\",\"record\":2,\"kind\":\"file\",\"marked\":false,\"name\":"
      "\"PACMAN\","
      "\"ext\":\"COM\",\"size\":1,\"date\":\"\",\"time\":\"\",\"files\":null,\"label\":\"ARCADE\","
      "\"category\":\"\",\"description\":\"\",\"part_of\":\"\",\"origin\":\"\",\"path\":\"\\\\PACMAN.COM\","
      "\"long_path\":\"\\\\PACMAN.COM\",\"attributes\":null,\"size_exact\":true,\"crc32\":null,\"md5\":null,"
      "\"sha1\":null}\n]\n");
  EXPECT_EQ(m.cli.run("find", {"NONE", "--json"}).out, "[]\n");
}

TEST(Find, ExitStatusesAndMessages) {
  FindMachine m;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, exitcode::kUsage, "PATTERN is required"},
      {{"A/B"}, exitcode::kUsage, "cannot hold '/'"},
      {{"--text", "  "}, exitcode::kUsage, "no words"},
      {{"*", "B:TST", "X:ABC"}, exitcode::kUsage, "expected X:EXT"},
      {{"*", "--catalog-drive", "Q"}, exitcode::kUsage, "one of A to F"},
      {{"*", "--catalog-drive", "C"}, exitcode::kFailure, "no catalogs DKEEPFIL.* on drive C"},
      {{"*.COM", "B:NOP", "B:TST"}, exitcode::kFailure, "B:DKEEPFIL.NOP: no such catalog"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE("dirkeep find" + shown);
    const CliRun r = m.cli.run("find", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // The catalogs that can be read are still searched.
  EXPECT_NE(m.cli.run("find", {"*.COM", "B:NOP", "B:TST"}).out.find("COMMAND"), std::string::npos);
}

}  // namespace
}  // namespace dk
