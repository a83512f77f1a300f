#include "input/dta_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dta_fixture.h"

namespace dk {

namespace {

using namespace std::string_literals;

struct Lines {
  std::vector<std::string> texts;
  std::vector<bool> cut;
};

Lines readAll(std::string_view bytes) {
  Lines out;
  DtaLineReader reader(bytes);
  DtaLine line;
  int expectedNumber = 1;
  while (reader.next(line)) {
    EXPECT_EQ(line.number, expectedNumber++);
    EXPECT_LE(line.text.size(), kDtaLineLimit);
    out.texts.emplace_back(line.text);
    out.cut.push_back(line.cut);
  }
  return out;
}

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127)
      out += static_cast<char>(c);
    else
      out += "<" + std::to_string(c) + ">";
  }
  return out;
}

TEST(DtaLineReader, LineEnds) {
  const std::string x300(300, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},            // a line feed after each carriage return
      {"A\r\nB\r", {"A", "B"}},              // after some only
      {"A\r\n\nB\r", {"A", "\nB"}},          // one line feed is skipped, not two
      {"A\nB\r", {"A\nB"}},                  // a line feed alone is a character of the line
      {"\nA\r", {"\nA"}},                    //
      {"A\rB", {"A", "B"}},                  // a last line without its carriage return
      {"\r", {""}},                          // an empty line
      {"\r\r\n\r", {"", "", ""}},            //
      {"\n", {"\n"}},                        //
      {"A,\"B\",C\r", {"A,\"B\",C"}},        // commas and quotes are kept
      {"A\0B\r"s, {"A\0B"s}},                // so are NUL bytes
      {"\xff\xfe\x80\r", {"\xff\xfe\x80"}},  // and high bytes
      {"A\r\x1a"
       "B\r",
       {"A"}},             // Ctrl+Z ends the file
      {"A\x1a\r", {"A"}},  //
      {"\x1a"
       "A\r",
       {}},                      //
      {"A\r\n\x1a\r\n", {"A"}},  //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.bytes));
    const Lines got = readAll(c.bytes);
    EXPECT_EQ(got.texts, c.lines);
    for (bool cut : got.cut) EXPECT_FALSE(cut);
  }
}

TEST(DtaLineReader, LongLinesAreCutTo255Characters) {
  const std::string a255(255, 'a'), b256(256, 'b'), c300k(300000, 'c');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<bool> cut;
  } cases[] = {
      {"255 characters", a255 + "\r", {a255}, {false}},
      {"256 characters", b256 + "\rNEXT\r", {std::string(255, 'b'), "NEXT"}, {true, false}},
      {"no carriage return at all", c300k, {std::string(255, 'c')}, {true}},
      {"a long line feed run",
       std::string(1000, '\n') + "\r\n\r",
       {std::string(255, '\n'), ""},
       {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Lines got = readAll(c.bytes);
    EXPECT_EQ(got.texts, c.lines);
    EXPECT_EQ(got.cut, c.cut);
  }
}

TEST(DtaLineParser, EveryColumnGoesToItsField) {
  const std::string line = dtaLine({"COMMAND", "COM", "DISK01", "ORIGIN1", "UT", "Command interpreter", "DOS",
                                    "01", "05", "85", " 25307"});
  ASSERT_EQ(line.size(), 80u);
  const DtaEntry e = parseDtaLine(line);
  ASSERT_EQ(e.kind, DtaLineKind::FileEntry);
  EXPECT_EQ(e.diskName, "DISK01  ");
  EXPECT_EQ(e.size, 25307u);
  const CatalogRecord& r = e.record;
  EXPECT_EQ(r.text(field::markFlag), " ");
  EXPECT_EQ(r.text(field::fileName), "COMMAND ");
  EXPECT_EQ(r.text(field::fileExt), "COM");
  EXPECT_EQ(r.text(field::sizeText), " 25307");
  EXPECT_EQ(r.text(field::dateText), "010585");  // as the columns stand, with the leading zero
  EXPECT_EQ(r.text(field::timeText), "     ");
  EXPECT_EQ(r.text(field::volumeLabel), "DISK01     ");
  EXPECT_EQ(r.text(field::categoryCode), "UT");
  EXPECT_EQ(r.text(field::description), fitLeft("Command interpreter", 28));
  EXPECT_EQ(r.text(field::partOf), "DOS     ");
  EXPECT_EQ(r.text(field::origin), "ORIGIN1 ");
  EXPECT_EQ(r.bytes[86], '\r');
}

TEST(DtaLineParser, ColumnsAreCopiedAsTheyStand) {
  // Separator columns 9, 69 and 72 are not read; the size is the last six
  // characters wherever the line ends; lower case and odd bytes stay.
  std::string line = dtaLine({"read", "me", "disk 1", "", "", "", "", " 1", " 5", "85", "   12"});
  line[8] = '#';
  line[68] = 'x';
  line[71] = 'y';
  line += "1234567";
  const DtaEntry e = parseDtaLine(line);
  ASSERT_EQ(e.kind, DtaLineKind::FileEntry);
  EXPECT_EQ(e.record.text(field::entryName), "read    me ");
  EXPECT_EQ(e.record.text(field::dateText), " 1 585");
  EXPECT_EQ(e.record.text(field::sizeText), "234567");
  EXPECT_EQ(e.size, 234567u);
  EXPECT_EQ(e.diskName, "disk 1  ");

  std::string binary =
      dtaLine({"A\0B"s, "\x01\x02\x03", "\xff\xfe", "", "", "", "", "", "", "", "\0\0\0\0\0\0"s});
  const DtaEntry b = parseDtaLine(binary);
  ASSERT_EQ(b.kind, DtaLineKind::FileEntry);
  EXPECT_EQ(b.record.text(field::fileName), "A\0B     "s);
  EXPECT_EQ(b.record.text(field::fileExt), "\x01\x02\x03");
  EXPECT_EQ(b.record.text(field::sizeText), std::string(6, '\0'));
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.record.bytes[0], ' ');
  EXPECT_EQ(b.record.bytes[86], '\r');
}

// The record a short line gives: the columns it reaches, the rest blank.
CatalogRecord shortLineRecord(const std::string& entryName, const std::string& size, const std::string& label,
                              const std::string& origin = "") {
  CatalogRecord r;
  r.blank();
  r.setLeft(field::entryName, entryName);
  r.setLeft(field::sizeText, size);
  r.setLeft(field::volumeLabel, label);
  r.setLeft(field::origin, origin);
  r.bytes[86] = '\r';
  return r;
}

TEST(DtaLineParser, SkipRulesAndShortLines) {
  struct Case {
    std::string line;
    DtaLineKind kind;
    CatalogRecord record{};  // for FileEntry
  } cases[] = {
      {"\\ a remark line of any length, with DISK01 in it", DtaLineKind::Remark},
      {"\\", DtaLineKind::Remark},
      {"        .COMDISK01  the name is eight blanks", DtaLineKind::NoFileName},
      {"        ", DtaLineKind::NoFileName},
      {"", DtaLineKind::NoDiskName},
      {"   ", DtaLineKind::NoDiskName},
      {"A.TXT", DtaLineKind::NoDiskName},
      {"FILE     TXT", DtaLineKind::NoDiskName},  // 12 characters: no diskette name column
      // From column 13 on the line is converted; the columns it does not reach
      // stay blank, and the size text is its last six characters.
      {"FILE     TXTD", DtaLineKind::FileEntry, shortLineRecord("FILE    TXT", "  TXTD", "D")},
      {"FILE     TXTDISK01", DtaLineKind::FileEntry, shortLineRecord("FILE    TXT", "DISK01", "DISK01")},
      {" FILE    TXTDISK01", DtaLineKind::FileEntry, shortLineRecord(" FILE   TXT", "DISK01", "DISK01")},
      // Diskette columns that are there but blank name a diskette of blanks.
      {"FILE     TXT        ORIGIN", DtaLineKind::FileEntry,
       shortLineRecord("FILE    TXT", "ORIGIN", "", "ORIGIN")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    const DtaEntry e = parseDtaLine(c.line);
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == DtaLineKind::FileEntry) {
      EXPECT_EQ(e.record.text(field::recordText), c.record.text(field::recordText));
    }
  }
}

TEST(DtaLineParser, SizeValue) {
  struct Case {
    std::string text;
    uint32_t value;
  } cases[] = {
      {"  4096", 4096},
      {"362496", 362496},
      {"999999", 999999},
      {"      ", 0},
      {"", 0},
      {" 12 34", 12},
      {"  -123", 0},
      {"1E5   ", 1},
      {"0000012", 12},
      {"99999999999999", 999999999},
  };
  for (const auto& c : cases) EXPECT_EQ(dtaSizeValue(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace dk
