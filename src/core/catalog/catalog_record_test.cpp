#include "catalog/catalog_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/dos_files.h"
#include "test_machine.h"

namespace dk {
namespace {

uint16_t dateWord(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t timeWord(int hour, int minute, int seconds = 0) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (seconds / 2));
}

TEST(FieldText, NumberToTextAndBack) {
  EXPECT_EQ(numberToText(0), " 0");
  EXPECT_EQ(numberToText(345), " 345");
  EXPECT_EQ(numberToText(-7), "-7");
  struct Case {
    std::string text;
    int value;
  } cases[] = {
      {" 1234", 1234},
      {"  1234", 1234},
      {"1234", 1234},
      {"     ", 0},
      {std::string(6, '\0'), 0},
      {"", 0},
      {"12ab", 12},
      {"-5", 0},  // a minus sign is not a digit
      {"  -12", 0},
      {"   -1", 0},
      {"-", 0},
      {"1 2", 1},
      {"x12", 0},
      {"999999", 32767},
      {"-999999", 0},
      {"99999999999999999999", 32767},
      {std::string("\0 12", 4), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << "text '" << c.text << "'";
}

TEST(FieldText, TrimRightDropsTrailingBlanksOnly) {
  const struct {
    std::string text, trimmed;
  } cases[] = {{"ABC ", "ABC"}, {" A B  ", " A B"}, {"    ", ""}, {"", ""}, {"X\t", "X\t"}};
  for (const auto& c : cases) EXPECT_EQ(trimRight(c.text), c.trimmed) << "'" << c.text << "'";
}

TEST(FieldText, SetLeftAndRightFitOrCut) {
  CatalogRecord r;
  r.blank();
  r.setLeft(field::fileName, "AB");
  EXPECT_EQ(r.text(field::fileName), "AB      ");
  r.setLeft(field::fileName, "ABCDEFGHIJ");
  EXPECT_EQ(r.text(field::fileName), "ABCDEFGH");
  r.setRight(field::timeText, "12");
  EXPECT_EQ(r.text(field::timeText), "   12");
  r.setRight(field::timeText, "1234567");
  EXPECT_EQ(r.text(field::timeText), "12345");
  // Neighbours untouched.
  EXPECT_EQ(r.text(field::dateText), "      ");
  EXPECT_EQ(r.text(field::volumeLabel), std::string(11, ' '));
  EXPECT_EQ(upcaseEntry("abz-AZ{é9"), "ABZ-AZ{é9");
  EXPECT_EQ(fitLeft("MYDISK1", 11), "MYDISK1    ");
  EXPECT_EQ(fitLeft("ABCDEFGHIJKLM", 11), "ABCDEFGHIJK");
}

TEST(TextForms, SizesDatesTimes) {
  struct SizeCase {
    uint32_t size;
    const char* text;
  } sizes[] = {{0, "     0"},      {4096, "  4096"},    {99999, " 99999"},   {100000, "100000"},
               {362496, "362496"}, {1048576, "048576"}, {9999999, "999999"}, {4294967295u, "967295"}};
  for (const auto& c : sizes) EXPECT_EQ(sizeText(c.size), c.text) << "size " << c.size;

  struct DateCase {
    uint16_t word;
    const char* text;
    const char* display;
  } dates[] = {
      {dateWord(1985, 1, 5), " 10585", " 1-05-85"},
      {dateWord(1984, 12, 24), "122484", "12-24-84"},
      {dateWord(2000, 10, 1), "100100", "10-01-00"},
      {dateWord(1980, 1, 1), " 10180", " 1-01-80"},
      {dateWord(2107, 12, 31), "123107", "12-31-07"},
      {0, "      ", "        "},
      {0xFFFF, "153107", "15-31-07"},  // month 15 from stray bits: still six characters
  };
  for (const auto& c : dates) {
    EXPECT_EQ(dateText(c.word), c.text) << "date word " << c.word;
    EXPECT_EQ(displayDate(c.word), c.display) << "date word " << c.word;
  }

  struct TimeCase {
    uint16_t word;
    const char* text;
    const char* display;
  } times[] = {
      {timeWord(15, 5), " 305P", " 3:05P"},  {timeWord(12, 30), "1230P", "12:30P"},
      {timeWord(0, 30), " 030A", " 0:30A"},  {timeWord(9, 0), " 900A", " 9:00A"},
      {timeWord(0, 0), "     ", "      "},   {timeWord(0, 0, 58), "     ", "      "},
      {timeWord(0, 1), " 001A", " 0:01A"},   {timeWord(12, 0), "1200P", "12:00P"},
      {timeWord(23, 59), "1159P", "11:59P"}, {timeWord(11, 59), "1159A", "11:59A"},
      {timeWord(13, 0), " 100P", " 1:00P"},
  };
  for (const auto& c : times) {
    EXPECT_EQ(timeText(c.word), c.text) << "time word " << c.word;
    EXPECT_EQ(displayTime(c.word), c.display) << "time word " << c.word;
  }
  // Garbage hours and minutes still give five and six characters.
  EXPECT_EQ(timeText(0xFFFF).size(), 5u);
  EXPECT_EQ(displayTime(0xFFFF).size(), 6u);
}

// The texts as string arithmetic makes them (a number's text, its last
// characters): every 16-bit date and time word, and sizes across each number
// of digits, give the same bytes.
std::string lastOf(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }
std::string rightAligned(const std::string& s, size_t width) {
  const std::string tail = lastOf(s, width);
  return std::string(width - tail.size(), ' ') + tail;
}

TEST(TextForms, EveryDateAndTimeWordAndSizeGivesTheTextOfStringArithmetic) {
  auto joined = [](std::initializer_list<std::string> parts) {
    std::string all;
    for (const std::string& part : parts) all += part;
    return all;
  };
  for (int w = 0; w <= 0xFFFF; ++w) {
    const auto word = static_cast<uint16_t>(w);
    const int day = w & 0x1F, month = (w >> 5) & 0x0F, year = 80 + (w >> 9);
    const std::string m = lastOf(numberToText(month), 2), d = lastOf(numberToText(day + 100), 2),
                      y = lastOf(numberToText(year + 100), 2);
    ASSERT_EQ(dateText(word), w == 0 ? std::string(6, ' ') : joined({m, d, y})) << w;
    ASSERT_EQ(displayDate(word), w == 0 ? std::string(8, ' ') : joined({m, "-", d, "-", y})) << w;
    int hour = w >> 11;
    const int minute = (w >> 5) & 0x3F;
    const std::string suffix = hour > 11 ? "P" : "A";
    if (hour > 12) hour -= 12;
    const bool none = (w >> 11) + minute == 0;
    const std::string mm = lastOf(numberToText(minute + 100), 2);
    ASSERT_EQ(timeText(word),
              none ? std::string(5, ' ') : rightAligned(joined({numberToText(hour), mm, suffix}), 5))
        << w;
    ASSERT_EQ(displayTime(word),
              none ? std::string(6, ' ') : rightAligned(joined({numberToText(hour), ":", mm, suffix}), 6))
        << w;
  }
  for (uint64_t size = 0; size <= 0xFFFFFFFF; size = size * 3 + 1) {
    for (uint64_t near : {size, size + 9, size * 10 - 1}) {
      if (near > 0xFFFFFFFF) continue;
      EXPECT_EQ(sizeText(static_cast<uint32_t>(near)),
                lastOf("      " + numberToText(static_cast<long>(near)), 6))
          << near;
    }
  }
}

TEST(RecordKinds, TellVolumeAndEndRecords) {
  CatalogRecord file = fileRecord("WORK", "", 1, 0, 0, "WORK");
  CatalogRecord volume = volumeLabelRecord(3, 1, "WORK");
  EXPECT_EQ(file.text(field::volumeLabel), volume.text(field::volumeLabel));
  EXPECT_FALSE(file.isVolumeLabelRecord());
  EXPECT_TRUE(volume.isVolumeLabelRecord());
  EXPECT_TRUE(endRecord().isEndRecord());
  EXPECT_FALSE(volume.isEndRecord());
  // A record whose entryName is the marker is a volume-label record, whatever else it holds.
  CatalogRecord odd = fileRecord("ODD", "", 5, 1, 1, "X");
  odd.setLeft(field::entryName, kVolumeRecordMarker);
  EXPECT_TRUE(odd.isVolumeLabelRecord());
}

TEST(HeaderRecord, CountsRoundTripAndReadFromOddFields) {
  HeaderCounts counts{12, 1234, 1246};
  EXPECT_EQ(readHeaderCounts(headerRecord(counts)), counts);
  EXPECT_EQ(readHeaderCounts(CatalogRecord{}), HeaderCounts{});  // never written: all NUL
  CatalogRecord blank;
  blank.blank();
  EXPECT_EQ(readHeaderCounts(blank), HeaderCounts{});
  CatalogRecord r;
  r.blank();
  r.setLeft(field::labelCount, " 1234");
  r.setLeft(field::filenameCount, "  1234");
  r.setLeft(field::totalCount, "1234  ");
  EXPECT_EQ(readHeaderCounts(r), (HeaderCounts{1234, 1234, 1234}));
  r.setLeft(field::totalCount, "ZZZZZZ");
  r.setLeft(field::labelCount, "-3");
  EXPECT_EQ(readHeaderCounts(r), (HeaderCounts{0, 1234, 0}));
}

// A small catalog made by the builders and written through a record file
// equals, byte for byte, the file put together by hand from the layout.
TEST(CatalogFile, BuildersWriteTheStoredLayout) {
  TempDir dir;
  DosFiles files(DriveMap::defaults(dir.path()));
  auto opened = files.openRecordFile('B', "DKEEPFIL.ABC", true);
  ASSERT_EQ(opened.error, FileError::None);
  RecordFile& f = *opened.file;
  ASSERT_TRUE(
      f.write(2, fileRecord("COMMAND", "COM", 25307, dateWord(1985, 1, 5), timeWord(15, 5), "WORK").bytes)
          .isOk());
  ASSERT_TRUE(f.write(3, fileRecord("READ", "", 4096, 0, 0, "WORK").bytes).isOk());
  ASSERT_TRUE(f.write(4, volumeLabelRecord(2, 29403, "WORK").bytes).isOk());
  ASSERT_TRUE(f.write(5, endRecord().bytes).isOk());
  ASSERT_TRUE(f.write(1, headerRecord({1, 2, 3}).bytes).isOk());
  f.close();

  const std::string user(46, ' ');
  const std::string fixture =
      // header: filenameCount, totalCount, labelCount in the size, date and time fields
      " " + std::string(11, ' ') + "     2" + "     3" + "    1" + std::string(57, ' ') + "\r" +
      " COMMAND COM 25307 10585 305PWORK       " + user + "\r" + " READ       " + "  4096" + "      " +
      "     " + "WORK       " + user + "\r" + " " + "    DISK   " + " 29403" + "     2" + "     " +
      "WORK       " + user + "\r" + "\\END OF FILE" + std::string(17, ' ') + std::string(11, ' ') + user +
      "\r";
  ASSERT_EQ(fixture.size(), 5u * 87);
  std::ifstream in(dir.path() + "/B/DKEEPFIL.ABC", std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), fixture);
}

}  // namespace
}  // namespace dk
