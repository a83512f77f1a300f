/*
 * Checks the DAT writer against exact expected text and by round trip: what writeLogiqxDat()
 * produces is read back with readDatText() and compared with what went in. Where xmllint is
 * installed, the round trip tests also hand it the text, so that a mistake shared by writer and
 * reader still shows. The rom() helper builds the entries, with digests left out on request. The
 * renaming of duplicate games is tested on its own, without writing XML.
 */
#include "dat/dat_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dat/dat_reader.h"
#include "test_machine.h"

namespace dk {

namespace {

// Asks the shell, which exits with 0 when it finds the command; the redirections keep the answer
// out of the test log.
bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// xmllint's verdict on `xml`: its exit status, 0 for well-formed. Run with
// --nonet, so that the DOCTYPE's DTD is never fetched.
int xmllint(const std::string& xml) {
  const TempDir dir;
  const std::string path = dir.path() + "/written.dat";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // xmllint opens it. Binary mode keeps the bytes as the writer made them.
  std::ofstream(path, std::ios::binary) << xml;
  return std::system(("xmllint --noout --nonet '" + path + "' 2>&1").c_str());
}

// A null `md5` or `sha1` leaves that digest unset, which the writer must show by leaving out the
// attribute. Size and CRC are set in any case.
DatRom rom(std::string name, uint64_t size, uint32_t crc, const char* md5, const char* sha1) {
  DatRom r;
  r.name = std::move(name);
  r.size = size;
  r.hashes.crc32 = crc;
  if (md5 != nullptr) r.hashes.md5 = parseMd5(md5);
  if (sha1 != nullptr) r.hashes.sha1 = parseSha1(sha1);
  return r;
}

// Version and author stay unset to show that they are written as empty elements, while homepage,
// url and comment vanish when empty. The game has no description, so its name stands in.
TEST(DatWriter, WritesTheHeaderAndOneGamePerDiskette) {
  DatHeader h;
  h.name = "My diskettes";
  h.description = "Catalog A:CAT1";
  h.date = "2027-01-02";
  std::vector<DatGame> games(1);
  games[0].name = "WORD 1";
  // The CRC has leading zeros that must survive as "0000abcd", and the digests are given in upper
  // case to show that they come out in lower case.
  games[0].roms.push_back(rom("word1.img", 368640, 0x0000abcd, "00112233445566778899AABBCCDDEEFF",
                              "0123456789ABCDEF0123456789ABCDEF01234567"));
  games[0].roms.push_back(rom("word1.td0", 1234, 0xffffffff, nullptr, nullptr));
  EXPECT_EQ(
      writeLogiqxDat(h, games),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>My diskettes</name>\n"
      "\t\t<description>Catalog A:CAT1</description>\n"
      "\t\t<version></version>\n"
      "\t\t<date>2027-01-02</date>\n"
      "\t\t<author></author>\n"
      "\t</header>\n"
      "\t<game name=\"WORD 1\">\n"
      "\t\t<description>WORD 1</description>\n"
      "\t\t<rom name=\"word1.img\" size=\"368640\" crc=\"0000abcd\" md5=\"00112233445566778899aabbccddeeff\" "
      "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n"
      "\t\t<rom name=\"word1.td0\" size=\"1234\" crc=\"ffffffff\"/>\n"
      "\t</game>\n"
      "</datafile>\n");
}

// Texts as a diskette or a user may give them: markup characters, quotes,
// line ends, controls, bytes that are not UTF-8, and characters XML forbids.
const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"Tom & Jerry <1>", "Tom & Jerry <1>"},
    {"\"quoted\" 'single'", "\"quoted\" 'single'"},
    {"]]> --> <!-- &amp;", "]]> --> <!-- &amp;"},
    {"tab\there", "tab\there"},
    {"line\r\nend", "line\r\nend"},
    {"bell\x07", "bell\xEF\xBF\xBD"},
    {"cp437 \x82t\xE9", "cp437 \xEF\xBF\xBDt\xEF\xBF\xBD"},
    {"over long \xC0\xAF", "over long \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"not a char \xEF\xBF\xBF", "not a char \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"cut \xE2\x98", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"smile \xE2\x98\xBA \xF0\x9F\x92\xBE", "smile \xE2\x98\xBA \xF0\x9F\x92\xBE"},
};

// Each pair holds the text written and the text expected back. They are equal unless the text has
// bytes XML cannot carry; then each such byte comes back as its own U+FFFD, so the three bytes of
// a surrogate give three.
TEST(DatWriter, EscapesEveryTextSoThatXmllintAndTheReaderReadItBack) {
  DatHeader h;
  std::vector<DatGame> games;
  for (const auto& [text, read] : kTexts) {
    // The same text goes through both ways of escaping: as an attribute in the names of the game
    // and the rom, and as element text in the description.
    DatGame& g = games.emplace_back();
    g.name = text;
    g.description = "d " + text;
    g.roms.push_back(rom(text, 1, 1, nullptr, nullptr));
  }
  // Header fields are element text as well; these three cover markup, a control character and
  // bytes that are not UTF-8.
  h.name = kTexts[0].first;
  h.description = kTexts[5].first;
  h.comment = kTexts[6].first;
  const std::string xml = writeLogiqxDat(h, games);

  const DatReading r = readDatText(xml, "written.dat");
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  EXPECT_EQ(r.dat.header.name, kTexts[0].second);
  EXPECT_EQ(r.dat.header.description, kTexts[5].second);
  EXPECT_EQ(r.dat.header.comment, kTexts[6].second);
  // The count must match before the loop indexes the games that were read.
  ASSERT_EQ(r.dat.games.size(), kTexts.size());
  for (size_t i = 0; i < kTexts.size(); ++i) {
    // The index is printed on failure, as it leads straight to the entry of kTexts.
    EXPECT_EQ(r.dat.games[i].name, kTexts[i].second) << i;
    EXPECT_EQ(r.dat.games[i].roms.at(0).name, kTexts[i].second) << i;
    // Text (not an attribute): the reader trims it, as it does every description.
    EXPECT_EQ(r.dat.games[i].description, "d " + kTexts[i].second) << i;
  }
  // Comes after the reader's checks, so those have run even where the tool is missing and the test
  // is reported as skipped.
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils)";
  EXPECT_EQ(xmllint(xml), 0) << xml;
}

TEST(DatWriter, WrittenAndReadBackGivesTheSameGamesAndRoms) {
  DatHeader h;
  h.name = "Set";
  h.description = "All";
  h.date = "2027-01-02";
  h.version = "1";
  h.author = "me";
  // The "&" must be written as a reference and come back as a single character.
  h.homepage = "https://example.org/?a=1&b=2";
  std::vector<DatGame> games;
  for (int i = 0; i < 300; ++i) {
    DatGame& g = games.emplace_back();
    g.name = "Disk " + std::to_string(i);
    g.description = "Disk number " + std::to_string(i);
    // 1000 + i has four digits for all 300 games, which fills the 28 digits below up to the 32 of
    // an MD5 and the 36 up to the 40 of a SHA-1. A larger loop count could break that length.
    const std::string n = std::to_string(1000 + i);
    // The unsigned product wraps modulo 2^32, which spreads the CRCs over the whole range; game 0
    // gets CRC 0, which must be kept as a known value.
    g.roms.push_back(rom(n + ".img", 368640u + static_cast<uint64_t>(i),
                         static_cast<uint32_t>(i) * 2654435761u, ("00112233445566778899aabbccdd" + n).c_str(),
                         ("0123456789abcdef0123456789abcdef0123" + n).c_str()));
    // Every third game has a second rom without MD5 and SHA-1, so both the number of roms and the
    // digests present vary between games.
    if (i % 3 == 0) g.roms.push_back(rom(n + ".imd", 5000, 7, nullptr, nullptr));
  }
  const std::string xml = writeLogiqxDat(h, games);
  const DatReading r = readDatText(xml, "set.dat");
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  EXPECT_EQ(r.dat.header.name, h.name);
  EXPECT_EQ(r.dat.header.date, h.date);
  EXPECT_EQ(r.dat.header.homepage, h.homepage);
  ASSERT_EQ(r.dat.games.size(), games.size());
  for (size_t i = 0; i < games.size(); ++i) {
    EXPECT_EQ(r.dat.games[i].name, games[i].name);
    EXPECT_EQ(r.dat.games[i].description, games[i].description);
    ASSERT_EQ(r.dat.games[i].roms.size(), games[i].roms.size());
    for (size_t k = 0; k < games[i].roms.size(); ++k) {
      EXPECT_EQ(r.dat.games[i].roms[k].name, games[i].roms[k].name);
      EXPECT_EQ(r.dat.games[i].roms[k].size, games[i].roms[k].size);
      // Compares the digests as a whole, so one that was absent must also be absent after reading.
      EXPECT_EQ(r.dat.games[i].roms[k].hashes, games[i].roms[k].hashes);
    }
  }
  if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils)";
  EXPECT_EQ(xmllint(xml), 0);
}

TEST(DatWriter, GameNamesAreMadeUnique) {
  std::vector<DatGame> games(5);
  // The second "A" finds "A (2)" held by the third game and takes "A (3)"; the last one finds 2
  // and 3 taken and takes "A (4)".
  const char* names[] = {"A", "A", "A (2)", "B", "A"};
  for (size_t i = 0; i < 5; ++i) games[i].name = names[i];
  makeGameNamesUnique(games);
  EXPECT_EQ(games[0].name, "A");
  EXPECT_EQ(games[1].name, "A (3)");  // "A (2)" is a name of its own further on
  EXPECT_EQ(games[2].name, "A (2)");
  EXPECT_EQ(games[3].name, "B");
  EXPECT_EQ(games[4].name, "A (4)");
}

}  // namespace

}  // namespace dk
