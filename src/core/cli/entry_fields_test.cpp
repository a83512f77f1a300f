#include "cli/entry_fields.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

TEST(EntryFields, DatesAndTimesReadBackFromTheirText) {
  struct Case {
    const char* stored;
    const char* shown;
  } dates[] = {{" 10585", "1985-01-05"}, {"122484", "1984-12-24"}, {"100100", "2000-10-01"},
               {"      ", ""},           {"133185", "133185"},     {"1 0585", "1 0585"}},
    times[] = {{" 305P", "15:05"}, {"1230P", "12:30"}, {" 030A", "00:30"}, {" 900A", "09:00"},
               {"1159P", "23:59"}, {"     ", ""},      {" 3x5P", " 3x5P"}, {"1305P", "1305P"}};
  for (const Case& c : dates) EXPECT_EQ(isoDateOf(c.stored), c.shown) << "'" << c.stored << "'";
  for (const Case& c : times) EXPECT_EQ(clockTimeOf(c.stored), c.shown) << "'" << c.stored << "'";
}

TEST(EntryFields, CsvQuotesCommasQuotesAndLineEndsOnly) {
  EXPECT_EQ(csvLine({"plain", "with,comma", "say \"hi\"", "line\nend", "", "\xc3\xa9t\xc3\xa9"}),
            "plain,\"with,comma\",\"say \"\"hi\"\"\",\"line\nend\",,\xc3\xa9t\xc3\xa9\r\n");
}

// A cell a spreadsheet would run as a formula gets a ' before it in guarded
// CSV, and only such a cell; raw CSV keeps every value exactly.
TEST(EntryFields, CsvGuardsCellsASpreadsheetWouldTakeAsFormulas) {
  struct Case {
    std::string cell, guarded;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\r=1", "\"'\r=1\""},
      {"a=b", "a=b"},
      {" =1", " =1"},
      {"'quoted", "'quoted"},
      {"1985-01-05", "1985-01-05"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csvLine({c.cell}), c.guarded + "\r\n") << ::testing::PrintToString(c.cell);
    const std::string raw = csvLine({c.cell}, CsvCells::Raw);
    EXPECT_EQ(raw.find('\''), c.cell.find('\'')) << "raw " << ::testing::PrintToString(c.cell);
  }
}

TEST(EntryFields, JsonStringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(jsonString("a\"b\\c\x01\n\xe2\x95\x90"), "\"a\\\"b\\\\c\\u0001\\u000a\xe2\x95\x90\"");
}

TEST(EntryFields, EveryFieldOfEachKindOfRecord) {
  CatalogRecord file = fileRecord("COMMAND", "COM", 1048576, 0, 0, "WORK");
  file.setLeft(field::dateText, " 10585");
  file.setRight(field::timeText, " 305P");
  file.setLeft(field::description, "Caf\x82, \"the\" shell");  // CP437 130 is é
  file.setLeft(field::origin, "IBM");
  file.bytes[0] = 'D';
  const CatalogRecord dir = fileRecord("GAMES", "...", 0, 0, 0, "WORK");
  const CatalogRecord disk = volumeLabelRecord(12, 362496, "WORK");
  auto texts = [](const CatalogRecord& r, int n) {
    std::vector<std::string> t;
    for (const FieldValue& f : entryFields(r, n)) t.push_back(f.text);
    return t;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(file, 2), (V{"2", "file", "true", "COMMAND", "COM", "48576", "1985-01-05", "15:05", "",
                               "WORK", "", "Caf\xc3\xa9, \"the\" shell", "", "IBM"}));
  EXPECT_EQ(texts(dir, 3),
            (V{"3", "directory", "false", "GAMES", "...", "0", "", "", "", "WORK", "", "", "", ""}));
  EXPECT_EQ(texts(disk, 4),
            (V{"4", "diskette", "false", "", "", "362496", "", "", "12", "WORK", "", "", "", ""}));
  EXPECT_EQ(
      jsonObject(entryFields(disk, 4)),
      "{\"record\":4,\"kind\":\"diskette\",\"marked\":false,\"name\":\"\",\"ext\":\"\",\"size\":362496,"
      "\"date\":\"\",\"time\":\"\",\"files\":12,\"label\":\"WORK\",\"category\":\"\",\"description\":\"\","
      "\"part_of\":\"\",\"origin\":\"\"}");
  EXPECT_EQ(entryFieldNames().size(), entryFields(file, 2).size());
}

}  // namespace
}  // namespace dk
