#include "input/dta_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dta_fixture.h"
#include "input/dta_reader.h"

namespace dk {

namespace {

// What one record of a converted catalog must show.
struct Expected {
  std::string entryName;  // "    DISK   " for a volume-label record, "END OF FILE" for the end record
  std::string sizeText;
  std::string dateText;
  std::string volumeLabel;
};

void expectRecords(const DtaCatalog& c, const HeaderCounts& counts, const std::vector<Expected>& entries) {
  EXPECT_EQ(c.counts, counts);
  ASSERT_EQ(c.records.size(), entries.size() + 1);
  EXPECT_EQ(c.records[0].text(field::recordText), headerRecord(counts).text(field::recordText));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 2));
    const CatalogRecord& r = c.records[i + 1];
    const Expected& e = entries[i];
    EXPECT_EQ(r.text(field::entryName), e.entryName);
    EXPECT_EQ(r.text(field::sizeText), e.sizeText);
    EXPECT_EQ(r.text(field::dateText), e.dateText);
    EXPECT_EQ(r.text(field::volumeLabel), e.volumeLabel);
    EXPECT_EQ(r.bytes[86], '\r');
  }
  EXPECT_EQ(c.records.back().text(field::recordText), endRecord().text(field::recordText));
  EXPECT_EQ(c.records.size(), static_cast<size_t>(c.counts.totalCount) + 2);
}

const std::string kDisk = "    DISK   ";

TEST(ConvertDta, TwoDiskettesRecordByRecord) {
  const std::string file = dtaFileOf({
      dtaLine({"COMMAND", "COM", "DISK01", "SHOP", "OS", "Command interpreter", "DOS", "01", "05", "85",
               "25307"}),
      dtaLine({"AUTOEXEC", "BAT", "DISK01", "", "", "", "", "12", "24", "84", "128"}),
      dtaLine({"WS", "COM", "DISK01", "", "", "", "", "03", "07", "85", "20992"}),
      dtaLine({"GAME", "EXE", "DISK02", "", "", "", "", "", "", "", "362496"}),
      dtaLine({"README", "", "DISK02", "", "", "", "", "", "", "", "4"}),
  });
  const DtaCatalog c = convertDta(file);
  expectRecords(c, {2, 5, 7},
                {
                    {"COMMAND COM", " 25307", "010585", "DISK01     "},
                    {"AUTOEXECBAT", "   128", "122484", "DISK01     "},
                    {"WS      COM", " 20992", "030785", "DISK01     "},
                    {kDisk, " 46427", "     3", "DISK01     "},
                    {"GAME    EXE", "362496", "      ", "DISK02     "},
                    {"README     ", "     4", "      ", "DISK02     "},
                    {kDisk, "362500", "     2", "DISK02     "},
                    {"END OF FILE", "      ", "      ", "           "},
                });
  // A file record holds every column in its field; a volume-label record's user fields are blank.
  EXPECT_EQ(c.records[1].text(field::origin), "SHOP    ");
  EXPECT_EQ(c.records[1].text(field::categoryCode), "OS");
  EXPECT_EQ(c.records[1].text(field::partOf), "DOS     ");
  EXPECT_EQ(c.records[4].text(field::recordText),
            volumeLabelRecord(3, 46427, "DISK01").text(field::recordText));
  EXPECT_EQ(c.linesRead, 5);
  EXPECT_EQ(c.linesCut, 0);
  EXPECT_EQ(c.stoppedAtLine, 0);
  EXPECT_EQ(c.lastDiskName, "DISK02  ");
}

TEST(ConvertDta, ANameThatComesBackBeginsANewDiskette) {
  const DtaCatalog c =
      convertDta(dtaFileOf({dtaFile("A", "TXT", "DISK01", "10"), dtaFile("B", "TXT", "DISK02", "20"),
                            dtaFile("C", "TXT", "DISK01", "30"), dtaFile("D", "TXT", "DISK01", "40")}));
  expectRecords(c, {3, 4, 7},
                {
                    {"A       TXT", "    10", "      ", "DISK01     "},
                    {kDisk, "    10", "     1", "DISK01     "},
                    {"B       TXT", "    20", "      ", "DISK02     "},
                    {kDisk, "    20", "     1", "DISK02     "},
                    {"C       TXT", "    30", "      ", "DISK01     "},
                    {"D       TXT", "    40", "      ", "DISK01     "},
                    {kDisk, "    70", "     2", "DISK01     "},
                    {"END OF FILE", "      ", "      ", "           "},
                });
}

TEST(ConvertDta, SkippedLinesDoNotEndADiskette) {
  // A remark, a line without a file name, an empty line and one too short to
  // name a diskette, all inside the run of DISK01.
  const DtaCatalog c = convertDta(dtaFileOf({
      "\\ KORVIN catalog of my diskettes",
      dtaFile("A", "TXT", "DISK01", "10"),
      "\\ DISK02 would end the run if this were read",
      dtaFile("", "TXT", "DISK02", "99"),
      "",
      "SHORT",
      dtaFile("B", "TXT", "DISK01", "20"),
      "\\",
  }));
  expectRecords(c, {1, 2, 3},
                {
                    {"A       TXT", "    10", "      ", "DISK01     "},
                    {"B       TXT", "    20", "      ", "DISK01     "},
                    {kDisk, "    30", "     2", "DISK01     "},
                    {"END OF FILE", "      ", "      ", "           "},
                });
  EXPECT_EQ(c.linesRead, 8);
}

TEST(ConvertDta, NoConvertibleLinesGiveAnEmptyCatalog) {
  for (const std::string& file : {std::string(), std::string("\r\n"), std::string("\\ only a remark\r\n"),
                                  std::string("\x1a"), dtaFileOf({"        ", "\\", "A.TXT"})}) {
    const DtaCatalog c = convertDta(file);
    expectRecords(c, {0, 0, 0}, {{"END OF FILE", "      ", "      ", "           "}});
    EXPECT_EQ(c.lastDiskName, "");
  }
}

TEST(ConvertDta, LineFeedsAfterTheCarriageReturnsOrNoneGiveTheSameCatalog) {
  const std::vector<std::string> lines = {dtaFile("A", "TXT", "DISK01", "10"), "\\ remark",
                                          dtaFile("B", "TXT", "DISK02", "20")};
  const DtaCatalog crlf = convertDta(dtaFileOf(lines, "\r\n"));
  const DtaCatalog cr = convertDta(dtaFileOf(lines, "\r"));
  std::string last = dtaFileOf(lines, "\r\n");
  last.resize(last.size() - 2);  // the last line without its carriage return
  const DtaCatalog unended = convertDta(last);
  const DtaCatalog zEnded = convertDta(dtaFileOf(lines, "\r\n") + "\x1a");
  ASSERT_EQ(crlf.records.size(), 6u);
  for (const DtaCatalog* other : {&cr, &unended, &zEnded}) {
    ASSERT_EQ(other->records.size(), crlf.records.size());
    for (size_t i = 0; i < crlf.records.size(); ++i)
      EXPECT_EQ(other->records[i].text(field::recordText), crlf.records[i].text(field::recordText)) << i;
  }
  // Line feeds alone end no line: the file is one line of 171 characters.
  std::string lfOnly;
  for (const std::string& l : lines) lfOnly += l + "\n";
  const DtaCatalog lf = convertDta(lfOnly);
  EXPECT_EQ(lf.linesRead, 1);
  EXPECT_EQ(lf.counts, (HeaderCounts{1, 1, 2}));
}

TEST(ConvertDta, ALineLongerThan255CharactersIsCut) {
  const std::string longLine = dtaFile("LONG", "TXT", "DISK01", "10") + std::string(200, '-') + "  4096";
  ASSERT_GT(longLine.size(), kDtaLineLimit);
  const DtaCatalog c = convertDta(dtaFileOf({longLine, dtaFile("NEXT", "TXT", "DISK01", "20")}));
  EXPECT_EQ(c.linesCut, 1);
  EXPECT_EQ(c.counts, (HeaderCounts{1, 2, 3}));
  // The size is taken from the last six of the 255 characters kept.
  EXPECT_EQ(c.records[1].text(field::sizeText), "------");
  EXPECT_EQ(c.records[2].text(field::entryName), "NEXT    TXT");
  EXPECT_EQ(c.records[3].text(field::sizeText), "    20");
}

TEST(ConvertDta, ByteTotalKeepsItsLastSixDigits) {
  std::vector<std::string> lines = dtaFiles(4300, "F", "BIG", "999999");
  lines.push_back(dtaFile("LAST", "DAT", "BIG", "5"));
  const DtaCatalog c = convertDta(dtaFileOf(lines));
  // 4300 * 999,999 + 5 = 4,299,995,705: past 32 bits, last six digits 995705.
  const CatalogRecord& label = c.records[c.records.size() - 2];
  ASSERT_TRUE(label.isVolumeLabelRecord());
  EXPECT_EQ(label.text(field::sizeText), "995705");
  EXPECT_EQ(label.text(field::dateText), "  4301");
  const DtaCatalog small =
      convertDta(dtaFileOf({dtaFile("A", "", "X", "999999"), dtaFile("B", "", "X", "6")}));
  EXPECT_EQ(small.records[3].text(field::sizeText), "000005");  // 1,000,005
}

// A catalog holds 9,998 entries: file records and volume-label records.
TEST(ConvertDta, StopsBeforeTheEntryThatWouldPassTheLimit) {
  auto run = [](int firstDisk, int secondDisk) {
    std::vector<std::string> lines = dtaFiles(firstDisk, "F", "ONE", "1");
    const std::vector<std::string> second = dtaFiles(secondDisk, "G", "TWO", "2");
    lines.insert(lines.end(), second.begin(), second.end());
    lines.emplace_back("\\ a remark after the last file");
    return convertDta(dtaFileOf(lines));
  };
  struct Case {
    int firstDisk, secondDisk;
    HeaderCounts counts;
    int stoppedAtLine;
  } cases[] = {
      {9997, 0, {1, 9997, 9998}, 0},      // exactly full
      {9998, 0, {1, 9997, 9998}, 9998},   // the last file would pass it
      {12000, 0, {1, 9997, 9998}, 9998},  //
      {9995, 1, {2, 9996, 9998}, 0},      // two diskettes, exactly full
      {9996, 1, {1, 9996, 9997}, 9997},   // a new diskette needs room for its label too
      {9995, 2, {2, 9996, 9998}, 9997},   //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstDisk) + " + " + std::to_string(c.secondDisk));
    const DtaCatalog r = run(c.firstDisk, c.secondDisk);
    EXPECT_EQ(r.counts, c.counts);
    EXPECT_EQ(r.stoppedAtLine, c.stoppedAtLine);
    ASSERT_EQ(r.records.size(), static_cast<size_t>(c.counts.totalCount) + 2);
    EXPECT_TRUE(r.records[r.records.size() - 2].isVolumeLabelRecord());
    EXPECT_TRUE(r.records.back().isEndRecord());
    EXPECT_EQ(r.records.front().text(field::recordText), headerRecord(c.counts).text(field::recordText));
  }
}

}  // namespace
}  // namespace dk
