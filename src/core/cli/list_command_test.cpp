#include "cli/list_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "catalog_fixture.h"
#include "cli_test_support.h"
#include "listing/listing_command.h"
#include "test_support.h"

namespace dk {
namespace {

// Diskettes sharing labels and files sharing names, with descriptions that
// tell the equal keys apart: their order is the Shell sort's own.
std::vector<CatalogRecord> tangledCatalog() {
  std::vector<CatalogRecord> entries;
  const char* labels[] = {"ZED", "ALPHA", "ZED", "MID", "ALPHA"};
  int n = 0;
  for (const char* label : labels) {
    for (const char* name : {"SAME", "OTHER", "SAME2", "A"}) {
      CatalogRecord r = fileEntry(name, "TXT", label, static_cast<uint32_t>(100 + n));
      r.setLeft(field::description, "copy " + std::to_string(n++));
      entries.push_back(r);
    }
    entries.push_back(labelEntry(label, 4, 400));
  }
  return entries;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// What the interactive listing prints, one wide, without its control codes
// and page heading: the lines `dirkeep list` must give in the same order.
std::vector<std::string> printedListing(char key) {
  CatalogMachine m;
  m.put(tangledCatalog());
  m.command(key);
  m.fake.type("p1tst \r");
  EXPECT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);
  std::vector<std::string> lines;
  for (std::string line : linesOf(m.fake.printed, "\r\n")) {
    while (!line.empty() && (line[0] == '\x0f' || line[0] == '\f' || line[0] == '\x1b' || line[0] == '@'))
      line.erase(0, 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  lines.erase(lines.begin(), lines.begin() + 3);  // the heading of the one page
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(List, TheSameOrderAndLinesAsTheInteractiveListings) {
  for (const auto& [key, by] : {std::pair{'F', "name"}, std::pair{'V', "label"}}) {
    SCOPED_TRACE(by);
    CatalogMachine m;
    m.put(tangledCatalog());
    CliRunner cli;
    cli.drives = DriveMap::defaults(m.dir.path());
    const CliRun r = cli.run("list", {"B:TST", "--by", by});
    ASSERT_EQ(r.status, exitcode::kOk) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> listed = linesOf(r.out);
    const std::vector<std::string> printed = printedListing(key);
    EXPECT_EQ(listed, printed);
    EXPECT_EQ(listed.back(), "Number filenames listed 20  diskettes 5  total 25");
  }
}

TEST(List, CsvAndJsonCarryTheListedEntriesInOrder) {
  CatalogMachine m;
  std::vector<CatalogRecord> entries = tangledCatalog();
  entries[0].setLeft(field::description, "Tax, \"1985\" \x82t\x82");
  m.put(entries);
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun text = cli.run("list", {"B:TST"});
  const CliRun csv = cli.run("list", {"B:TST", "--csv"});
  const CliRun json = cli.run("list", {"B:TST", "--json"});
  ASSERT_EQ(csv.status, exitcode::kOk) << csv.err;
  ASSERT_EQ(json.status, exitcode::kOk) << json.err;
  const std::vector<std::string> rows = linesOf(csv.out, "\r\n");
  ASSERT_EQ(rows.size(), 21u);  // the header row and the 20 files
  EXPECT_EQ(rows[0],
            "record,kind,marked,name,ext,size,date,time,files,label,category,description,part_of,origin,"
            "path,long_path,attributes,size_exact,crc32,md5,sha1");
  EXPECT_NE(rows[1].find(",file,false,A,TXT,"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(",ALPHA,"), std::string::npos)
      << "A.TXT of an ALPHA diskette comes first: " << rows[1];
  bool quoted = false;
  for (const std::string& row : rows)
    quoted = quoted || row.find(",\"Tax, \"\"1985\"\" \xc3\xa9t\xc3\xa9\",") != std::string::npos;
  EXPECT_TRUE(quoted) << csv.out;
  // The JSON array holds one object a line, in the same order as the text.
  const std::vector<std::string> objects = linesOf(json.out);
  ASSERT_EQ(objects.size(), 22u);
  EXPECT_EQ(objects.front(), "[");
  EXPECT_EQ(objects.back(), "]");
  const std::vector<std::string> lines = linesOf(text.out);
  for (size_t i = 0; i < 20; ++i) {
    const std::string& o = objects[i + 1];
    const std::string name = lines[i].substr(0, lines[i].find(' '));
    EXPECT_NE(o.find("\"name\":\"" + name + "\""), std::string::npos) << o << " for " << lines[i];
    EXPECT_EQ(o.back(), i + 1 < 20 ? ',' : '}');
  }
}

// Every row names the record it shows, byte-equal twins (the same diskette
// catalogued twice) included: the number travels with the listed entry.
TEST(List, EachRowCarriesTheNumberOfTheRecordItShows) {
  CatalogMachine m;
  std::vector<CatalogRecord> entries;
  for (int twin = 0; twin < 2; ++twin) {
    for (const char* name : {"SAME", "OTHER"}) entries.push_back(fileEntry(name, "TXT", "TWIN", 100));
    entries.push_back(labelEntry("TWIN", 2, 200));
  }
  m.put(entries);
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  for (const std::string by : {"name", "label"}) {
    SCOPED_TRACE(by);
    const CliRun csv = cli.run("list", {"B:TST", "--by", by, "--csv"});
    ASSERT_EQ(csv.status, exitcode::kOk) << csv.err;
    std::vector<std::string> rows = linesOf(csv.out, "\r\n");
    rows.erase(rows.begin());
    std::vector<int> numbers;
    numbers.reserve(rows.size());
    for (const std::string& row : rows) numbers.push_back(std::stoi(row.substr(0, row.find(','))));
    std::sort(numbers.begin(), numbers.end());
    const std::vector<int> files = {2, 3, 5, 6}, all = {2, 3, 4, 5, 6, 7};
    EXPECT_EQ(numbers, by == "name" ? files : all) << csv.out;
  }
}

// Three diskettes of 50 files each: three printed pages one wide.
std::vector<CatalogRecord> longCatalog() {
  std::vector<CatalogRecord> entries;
  for (const char* label : {"ONE", "TWO", "THREE"}) {
    for (int i = 0; i < 50; ++i)
      entries.push_back(fileEntry("F" + std::to_string(100 + i), "DAT", label, static_cast<uint32_t>(i)));
    entries.push_back(labelEntry(label, 50, 1225));
  }
  return entries;
}

LocalTime listingTime() { return LocalTime{1985, 6, 2, 9, 14, 5, 0}; }

// What list --pdf draws is the byte stream the interactive listing sends to
// the printer with the same answers: mode code, headings, pages, totals,
// the skip to the top of the next page and the reset.
TEST(List, APdfOfTheSameBytesTheInteractiveListingPrints) {
  struct Case {
    char key;
    const char* by;
    std::vector<std::string> options;
    bool elite;           // the start-up answer
    const char* answers;  // printer, width, extension, top of page, skip
  } cases[] = {
      {'F', "name", {}, false, "p1tst \r"},
      {'F', "name", {"--elite"}, true, "p1tst \r"},
      {'V', "label", {}, false, "p1tst \r"},
      {'F', "name", {"--wide", "3"}, false, "p3tst \r"},
      {'V', "label", {"--wide", "3", "--elite"}, true, "p3tst \r"},  // three wide is always condensed
  };
  for (const std::vector<CatalogRecord>& entries : {tangledCatalog(), longCatalog()}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {"B:TST", "--by", c.by, "--pdf", "out.pdf"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      std::string shown;
      for (const std::string& a : args) shown += " " + a;
      SCOPED_TRACE(std::to_string(entries.size()) + " entries," + shown);
      CatalogMachine m;
      m.put(entries);
      m.fake.time = listingTime();
      m.p.frame.printerHasElite = c.elite;
      m.command(c.key);
      m.fake.type(c.answers);
      ASSERT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);

      CliRunner cli;
      cli.drives = DriveMap::defaults(m.dir.path());
      cli.localTime = listingTime;
      std::string drawn, path;
      int draws = 0;
      cli.drawPdf = [&](std::string_view bytes, const std::string& file) {
        ++draws;
        drawn = bytes;
        path = file;
        return Status::ok();
      };
      const CliRun r = cli.run("list", args);
      ASSERT_EQ(r.status, exitcode::kOk) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(draws, 1);
      EXPECT_EQ(path, "out.pdf");
      EXPECT_EQ(drawn, m.fake.printed);
      const std::string indent(c.answers[1] == '3' ? 28 : 13, ' ');
      EXPECT_NE(drawn.find("B:DKEEPFIL.TST " + indent + "DIRKEEP FILE DIRECTORY 06-02-1985 09:14:05\r\n"),
                std::string::npos);
      if (entries.size() > 100 && c.options.empty()) {
        EXPECT_NE(drawn.find("Page 3"), std::string::npos);
      }
    }
  }
}

// A catalog given by its path: the heading shows its file name where the
// drive form stands, so the title keeps its column.
TEST(List, APdfOfACatalogGivenByItsPath) {
  CatalogMachine m;
  m.put(tangledCatalog());
  CliRunner cli;
  cli.localTime = listingTime;
  std::string drawn;
  cli.drawPdf = [&](std::string_view bytes, const std::string&) {
    drawn = bytes;
    return Status::ok();
  };
  const CliRun r = cli.run("list", {m.dir.path() + "/B/DKEEPFIL.TST", "--pdf", "out.pdf"});
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_NE(drawn.find("\x0f"
                       "DKEEPFIL.TST    " +
                       std::string(13, ' ') + "DIRKEEP FILE DIRECTORY 06-02-1985 09:14:05\r\n"),
            std::string::npos)
      << drawn.substr(0, 200);
}

TEST(List, APdfThatCannotBeDrawnOrIsStoppedIsAFailure) {
  CatalogMachine m;
  m.put(tangledCatalog());
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  int draws = 0;
  cli.drawPdf = [&](std::string_view, const std::string& file) {
    ++draws;
    return Status::fileFailure(FileError::None, file + ": No space left on device");
  };
  const CliRun refused = cli.run("list", {"B:TST", "--pdf", "out.pdf"});
  EXPECT_EQ(refused.status, exitcode::kFailure);
  EXPECT_EQ(refused.err, "dirkeep list: out.pdf: No space left on device\n");
  EXPECT_EQ(draws, 1);
  // Asked to end while it lists: no PDF is drawn.
  cli.endRequest = [] { return 2; };
  EXPECT_EQ(cli.run("list", {"B:TST", "--pdf", "out.pdf"}).status, 130);
  EXPECT_EQ(draws, 1);
  cli.endRequest = [] { return 0; };
  // A program without the helper says so.
  cli.drawPdf = nullptr;
  const CliRun none = cli.run("list", {"B:TST", "--pdf", "out.pdf"});
  EXPECT_EQ(none.status, exitcode::kFailure);
  EXPECT_EQ(none.err, "dirkeep list: this program cannot draw PDFs\n");
  // Options that go with --pdf only, and formats that do not go with it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"B:TST", "--wide", "3"},
                                             {"B:TST", "--elite"},
                                             {"B:TST", "--pdf", "out.pdf", "--wide", "2"},
                                             {"B:TST", "--pdf", "out.pdf", "--csv"},
                                             {"B:TST", "--pdf", "out.pdf", "--json"},
                                             {"B:TST", "--pdf", ""}}) {
    const CliRun r = cli.run("list", args);
    EXPECT_EQ(r.status, exitcode::kUsage) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
  }
  // The catalog's own file is never drawn over.
  cli.drawPdf = [&](std::string_view, const std::string&) {
    ++draws;
    return Status::ok();
  };
  const std::string before = slurp(m.dir.path() + "/B/DKEEPFIL.TST");
  for (const std::string& file : {m.dir.path() + "/B/DKEEPFIL.TST", m.dir.path() + "/B/../B/DKEEPFIL.TST"}) {
    const CliRun itself = cli.run("list", {"B:TST", "--pdf", file});
    EXPECT_EQ(itself.status, exitcode::kUsage) << file;
    EXPECT_NE(itself.err.find("is the catalog itself"), std::string::npos) << itself.err;
  }
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(slurp(m.dir.path() + "/B/DKEEPFIL.TST"), before);
  const std::string help = cli.run("list", {"--help"}).out;
  for (const char* option : {"--pdf", "--wide", "--elite"}) EXPECT_NE(help.find(option), std::string::npos);
}

TEST(List, ExitStatuses) {
  CatalogMachine m;
  m.put(tangledCatalog());
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  EXPECT_EQ(cli.run("list", {}).status, exitcode::kUsage);
  EXPECT_EQ(cli.run("list", {"B:TST", "--by", "size"}).status, exitcode::kUsage);
  EXPECT_EQ(cli.run("list", {"B:TST", "--csv", "--json"}).status, exitcode::kUsage);
  const CliRun missing = cli.run("list", {"B:NOP"});
  EXPECT_EQ(missing.status, exitcode::kFailure);
  EXPECT_EQ(missing.err, "dirkeep list: B:DKEEPFIL.NOP: no such catalog\n");
  EXPECT_EQ(missing.out, "");
  cli.readerGone = true;
  const CliRun gone = cli.run("list", {"B:TST"});
  EXPECT_EQ(gone.status, exitcode::kReaderGone);
  EXPECT_EQ(gone.err, "");
}

// A header that counts more records than the file holds is refused by every
// reading command, as the writing commands refuse it: its end record is no
// file named END OF F.ILE.
TEST(ReadingCommands, RefuseAHeaderThatCountsMoreThanTheFileHolds) {
  CatalogMachine m;
  m.put({fileEntry("A", "TXT", "L"), labelEntry("L", 1)}, HeaderCounts{1, 2, 3});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const std::vector<std::vector<std::string>> runs = {{"list", "B:TST", "--by", "name", "--json"},
                                                      {"list", "B:TST", "--by", "label"},
                                                      {"export", "B:TST", "--csv"},
                                                      {"export", "B:TST", "--json"},
                                                      {"find", "*.*", "B:TST"},
                                                      {"dupes", "B:TST"}};
  for (const std::vector<std::string>& run : runs) {
    std::string shown;
    for (const std::string& a : run) shown += " " + a;
    const CliRun r = cli.run(run[0], std::vector<std::string>(run.begin() + 1, run.end()));
    EXPECT_EQ(r.status, exitcode::kFailure) << shown;
    EXPECT_NE(
        r.err.find("B:DKEEPFIL.TST: the header counts do not agree with the records - catalog not read"),
        std::string::npos)
        << shown << ": " << r.err;
    EXPECT_EQ(r.out.find("END"), std::string::npos) << shown << ": " << r.out;
  }
}

}  // namespace
}  // namespace dk
