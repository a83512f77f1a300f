#include "cli/export_command.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "cli_test_support.h"

namespace dk {
namespace {

TEST(Export, EveryEntryWithEveryFieldInRecordOrder) {
  CatalogMachine m;
  CatalogRecord f = fileEntry("LETTER", "DOC", "WORK", 4218);
  f.setLeft(field::dateText, " 21185");
  f.setRight(field::timeText, " 442P");
  f.setLeft(field::description, "To \"Bob\", re: \xe1ta");  // CP437 225 is ß
  m.put({f, labelEntry("WORK", 1, 4218)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun csv = cli.run("export", {m.catalogPath(), "--csv"});
  EXPECT_EQ(csv.status, exitcode::kOk) << csv.err;
  EXPECT_EQ(csv.out,
            "record,kind,marked,name,ext,size,date,time,files,label,category,description,part_of,origin,"
            "path,long_path,attributes,size_exact,crc32,md5,sha1\r\n"
            "2,file,false,LETTER,DOC,4218,1985-02-11,16:42,,WORK,,\"To \"\"Bob\"\", re: \xc3\x9f"
            "ta\",,,\\LETTER.DOC,\\LETTER.DOC,,true,,,\r\n"
            "3,diskette,false,,,4218,,,1,WORK,,,,,,,,true,,,\r\n");
  const CliRun json = cli.run("export", {"B:TST", "--json"});
  EXPECT_EQ(json.status, exitcode::kOk) << json.err;
  EXPECT_EQ(
      json.out.substr(0, json.out.find('\n')),
      "{\"catalog\":\"B:DKEEPFIL.TST\",\"labelCount\":1,\"filenameCount\":1,\"totalCount\":2,\"entries\":[");
  EXPECT_NE(json.out.find("\"description\":\"To \\\"Bob\\\", re: \xc3\x9f"
                          "ta\""),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "\n]}\n");
}

// Text typed into a description that a spreadsheet would run: --csv guards
// it, --csv-raw and --json keep it exactly.
TEST(Export, CsvGuardsFormulasAndCsvRawAndJsonKeepThem) {
  CatalogMachine m;
  CatalogRecord f = fileEntry("CALC", "WKS", "WORK", 10);
  f.setLeft(field::description, "=1+2");
  f.setLeft(field::origin, "@home");
  m.put({f, labelEntry("WORK", 1, 10)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  // The rows go on with the entry's path, attributes, whether its size is exact, and its digests.
  const CliRun guarded = cli.run("export", {"B:TST", "--csv"});
  EXPECT_NE(guarded.out.find(",'=1+2,,'@home,"), std::string::npos) << guarded.out;
  const CliRun raw = cli.run("export", {"B:TST", "--csv-raw"});
  EXPECT_EQ(raw.status, exitcode::kOk) << raw.err;
  EXPECT_NE(raw.out.find(",=1+2,,@home,"), std::string::npos) << raw.out;
  const CliRun json = cli.run("export", {"B:TST", "--json"});
  EXPECT_NE(json.out.find("\"description\":\"=1+2\""), std::string::npos) << json.out;
  for (const char* command : {"list", "find"}) {
    std::vector<std::string> args = command == std::string("find")
                                        ? std::vector<std::string>{"*.WKS", "B:TST"}
                                        : std::vector<std::string>{"B:TST"};
    args.push_back("--csv");
    const std::string end = ",";
    EXPECT_NE(cli.run(command, args).out.find(",'=1+2,,'@home" + end), std::string::npos) << command;
    args.back() = "--csv-raw";
    EXPECT_NE(cli.run(command, args).out.find(",=1+2,,@home" + end), std::string::npos) << command;
  }
  EXPECT_EQ(cli.run("export", {"B:TST", "--csv", "--csv-raw"}).status, exitcode::kUsage);
}

TEST(Export, ExitStatuses) {
  CatalogMachine m;
  m.put({});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  EXPECT_EQ(cli.run("export", {"B:TST"}).status, exitcode::kUsage) << "--csv or --json";
  EXPECT_EQ(cli.run("export", {"--csv"}).status, exitcode::kUsage);
  EXPECT_EQ(cli.run("export", {"B:NOP", "--csv"}).status, exitcode::kFailure);
  const CliRun empty = cli.run("export", {"B:TST", "--json"});
  EXPECT_EQ(empty.status, exitcode::kOk);
  EXPECT_EQ(empty.out,
            "{\"catalog\":\"B:DKEEPFIL.TST\",\"labelCount\":0,\"filenameCount\":0,\"totalCount\":0,"
            "\"entries\":[]}\n");
}

}  // namespace
}  // namespace dk
