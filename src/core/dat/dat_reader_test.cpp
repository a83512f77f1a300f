/*
 * Runs the reader over whole DATs in both forms, over a table of faulty ones and over sources of
 * its own making. Nearly all go through readDatText or readDat in memory; one test reads a real
 * file from a temporary directory. The faulty DATs share one parameterised test that checks the
 * line and a part of the message, so the line breaks in their texts are part of what is tested.
 * Generated sources stand in for files too large to build as strings.
 */
#include "dat/dat_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"

namespace dk {

namespace {

// Lowercase, because they are compared with what toHex gives back; 40 and 32 digits are the exact
// lengths the parser takes.
constexpr char kSha1[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kMd5[] = "00112233445566778899aabbccddeeff";

std::string xmlDat(const std::string& games) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
         "<datafile>\n" +
         games + "</datafile>\n";
}

// One DAT that holds the permitted variety at once: a byte order mark, a comment, elements and
// attributes that are not kept, both kinds of quotes, references, CDATA, a rom with an end tag and
// a machine in place of a game.
TEST(DatReader, ReadsALogiqxDat) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- made by hand -->\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>IBM PC - Diskettes</name>\n"
      "\t\t<description>The &quot;diskettes&quot; &amp; more</description>\n"
      "\t\t<version>20260101</version>\n"
      "\t\t<date>2026-01-01</date>\n"
      "\t\t<author>A. Keeper</author>\n"
      "\t\t<clrmamepro forcenodump=\"required\"/>\n"
      "\t</header>\n"
      "\t<game name=\"Word &lt;Disk 1&gt;\" cloneof=\"x\">\n"
      "\t\t<description><![CDATA[Word <1>]]> &#x263A;</description>\n"
      "\t\t<year>1985</year>\n"
      "\t\t<rom name=\"disk1.img\" size=\"368640\" crc=\"1A2B3C4D\" md5=\"" +
      std::string(kMd5) + "\" sha1=\"" + kSha1 +
      "\" status=\"verified\"/>\n"
      "\t\t<rom name='disk1.td0' size='100' crc=''/>\n"
      "\t</game>\n"
      "\t<machine name=\"Tools\"><rom name=\"t.img\" size=\"18446744073709551615\"></rom></machine>\n"
      "</datafile>\n";
  const DatReading r = readDatText(text, "pc.dat");
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  EXPECT_EQ(r.format, DatFormat::LogiqxXml);
  EXPECT_EQ(r.dat.file, "pc.dat");
  EXPECT_EQ(r.dat.header.name, "IBM PC - Diskettes");
  EXPECT_EQ(r.dat.header.description, "The \"diskettes\" & more");
  EXPECT_EQ(r.dat.header.version, "20260101");
  EXPECT_EQ(r.dat.header.date, "2026-01-01");
  EXPECT_EQ(r.dat.header.author, "A. Keeper");
  ASSERT_EQ(r.dat.games.size(), 2u);
  const DatGame& g = r.dat.games[0];
  EXPECT_EQ(g.name, "Word <Disk 1>");
  // CDATA keeps its angle brackets as text, and the reference to U+263A becomes the three bytes of
  // its UTF-8 form; the two parts join into one description.
  EXPECT_EQ(g.description, "Word <1> \xE2\x98\xBA");
  ASSERT_EQ(g.roms.size(), 2u);
  EXPECT_EQ(g.roms[0].name, "disk1.img");
  EXPECT_EQ(g.roms[0].size, 368640u);
  // Given in capitals in the text; either case yields the same number.
  EXPECT_EQ(g.roms[0].hashes.crc32, 0x1a2b3c4du);
  EXPECT_EQ(toHex(*g.roms[0].hashes.md5), kMd5);
  EXPECT_EQ(toHex(*g.roms[0].hashes.sha1), kSha1);
  EXPECT_EQ(g.roms[1].size, 100u);
  EXPECT_TRUE(g.roms[1].hashes.empty());  // an empty crc is one the DAT leaves out
  EXPECT_EQ(r.dat.games[1].name, "Tools");
  // The largest size that fits 64 bits is still accepted; the table of bad DATs has the number one
  // above it.
  EXPECT_EQ(r.dat.games[1].roms.at(0).size, UINT64_MAX);
}

// The same content as text blocks: values with and without quotes, parentheses inside a quoted
// name that must not close the block, and a nested block in the header that is skipped.
TEST(DatReader, ReadsAClrMameProDat) {
  const std::string text =
      "clrmamepro (\n"
      "\tname \"IBM PC - Diskettes\"\n"
      "\tdescription \"The diskettes\"\n"
      "\tversion 20260101\n"
      "\tforcemerging ( none )\n"
      ")\n"
      "\n"
      "game (\n"
      "\tname \"Word (Disk 1)\"\n"
      "\tdescription \"Word 1\"\n"
      "\tyear 1985\n"
      "\trom ( name disk1.img size 368640 crc 1a2b3c4d md5 " +
      std::string(kMd5) + " sha1 " + kSha1 +
      " flags verified )\n"
      ")\n"
      "resource ( name bios rom ( name \"bios rom.bin\" size 8192 ) )\n"
      "emulator ( name x )\n";
  const DatReading r = readDatText(text, "pc.dat");
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  EXPECT_EQ(r.format, DatFormat::ClrMamePro);
  EXPECT_EQ(r.dat.header.name, "IBM PC - Diskettes");
  EXPECT_EQ(r.dat.header.version, "20260101");
  // The resource block counts as a game and the emulator block does not, although it has a name as
  // well.
  ASSERT_EQ(r.dat.games.size(), 2u);
  EXPECT_EQ(r.dat.games[0].name, "Word (Disk 1)");
  EXPECT_EQ(r.dat.games[0].description, "Word 1");
  ASSERT_EQ(r.dat.games[0].roms.size(), 1u);
  EXPECT_EQ(r.dat.games[0].roms[0].hashes.crc32, 0x1a2b3c4du);
  EXPECT_EQ(toHex(*r.dat.games[0].roms[0].hashes.sha1), kSha1);
  EXPECT_EQ(r.dat.games[1].roms.at(0).name, "bios rom.bin");
}

// One faulty DAT with the line it must be refused on; `what` only labels the case in test output.
struct BadDat {
  const char* what;
  std::string text;
  int line;
  const char* says;  // a part of the message
};

// GoogleTest finds this by its name and signature and prints the label in place of the raw bytes
// of the struct.
void PrintTo(const BadDat& c, std::ostream* os) { *os << c.what; }

class BadDats : public ::testing::TestWithParam<BadDat> {};

TEST_P(BadDats, AreRefusedWithTheirLine) {
  const BadDat& c = GetParam();
  const DatReading r = readDatText(c.text, "bad.dat");
  ASSERT_FALSE(r.status.isOk()) << c.what;
  // The line is checked twice, as a number here and as text in the message below, since callers
  // may use either.
  EXPECT_EQ(r.errorLine, c.line) << c.what << ": " << r.status.message();
  EXPECT_NE(r.status.message().find("bad.dat line " + std::to_string(c.line) + ": "), std::string::npos)
      << r.status.message();
  EXPECT_NE(r.status.message().find(c.says), std::string::npos) << c.what << ": " << r.status.message();
}

// A rom without fault for cases whose fault lies elsewhere. It holds no line break, so it does not
// shift the lines counted.
const std::string kRom = "<rom name=\"a\" size=\"1\"/>";

INSTANTIATE_TEST_SUITE_P(
    Xml, BadDats,
    ::testing::Values(
        BadDat{"empty", "", 1, "empty"}, BadDat{"blanks only", "\n\n  \n", 4, "empty"},
        BadDat{"not a datafile", "<html>\n</html>", 1, "not a DAT"},
        BadDat{"no root", "<?xml version=\"1.0\"?>\n", 2, "no <datafile>"},
        BadDat{"game without name", xmlDat("<game>\n" + kRom + "</game>\n"), 4, "a game without a name"},
        BadDat{"rom without name", xmlDat("<game name=\"g\">\n<rom size=\"1\"/></game>\n"), 5,
               "a rom without a name"},
        BadDat{"rom without size", xmlDat("<game name=\"g\">\n<rom name=\"r\"/></game>\n"), 5, "has no size"},
        BadDat{"size not a number", xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"12k\"/></game>\n"), 5,
               "size \"12k\" is not a number"},
        BadDat{"negative size", xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"-1\"/></game>\n"), 5,
               "not a number"},
        BadDat{"size past 64 bits",
               xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"18446744073709551616\"/></game>\n"), 5,
               "too large"},
        BadDat{"crc not hex",
               xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"1\" crc=\"1234567g\"/></game>\n"), 5,
               "crc \"1234567g\" is not 8 hex digits"},
        BadDat{"crc too short",
               xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"1\" crc=\"1234\"/></game>\n"), 5, "crc"},
        BadDat{"md5 too long",
               xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"1\" md5=\"" + std::string(kMd5) +
                      "0\"/></game>\n"),
               5, "md5"},
        BadDat{"sha1 of an md5's length",
               xmlDat("<game name=\"g\">\n<rom name=\"r\" size=\"1\"\n sha1=\"" + std::string(kMd5) +
                      "\"/></game>\n"),
               6, "sha1 \"00112233445566778899aabbccddeeff\" is not 40 hex digits"},
        BadDat{"attribute twice", xmlDat("<game name=\"g\" name=\"h\">\n</game>\n"), 4, "twice"},
        BadDat{"attribute without quotes", xmlDat("<game name=g>\n</game>\n"), 4, "not in quotes"},
        BadDat{"attribute without value", xmlDat("<game name>\n</game>\n"), 4, "has no value"},
        BadDat{"< in a value", xmlDat("<game name=\"a<b\">\n</game>\n"), 4, "\"<\" in the value"},
        BadDat{"wrong end tag", xmlDat("<game name=\"g\">\n" + kRom + "\n</gmae>\n"), 6,
               "</gmae> ends <game>"},
        BadDat{"never closed", "<datafile>\n<game name=\"g\">\n" + kRom, 2, "never closed"},
        BadDat{"text after the end", xmlDat("") + "junk\n", 5, "more after the end"},
        BadDat{"a bare &", xmlDat("<game name=\"Tom & Jerry\">\n</game>\n"), 4, "begins no reference"},
        BadDat{"an undefined entity", xmlDat("<game name=\"g\">\n<description>&lol9;</description></game>\n"),
               5, "&lol9; is not one of XML's own"},
        BadDat{"an external entity", xmlDat("<game name=\"&xxe;\">\n</game>\n"), 4,
               "entities are not expanded"},
        BadDat{"a reference to NUL", xmlDat("<game name=\"&#0;\">\n</game>\n"), 4, "no character"},
        BadDat{"a reference past Unicode", xmlDat("<game name=\"&#x110000;\">\n</game>\n"), 4,
               "past Unicode"},
        BadDat{"a NUL byte", xmlDat(std::string("<game name=\"g\">\n\0</game>\n", 22)), 5, "NUL"},
        BadDat{"another encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<datafile/>", 1,
               "encoding \"utf-16\" is not read"},
        BadDat{"a second DOCTYPE", "<!DOCTYPE datafile>\n<!DOCTYPE datafile>\n<datafile/>", 2,
               "a second DOCTYPE"},
        BadDat{"a comment never closed", "<datafile>\n<!-- \n\n", 2, "comment that is never closed"},
        BadDat{"a name too long", "<datafile>\n<" + std::string(300, 'g') + "/>", 2, "longer than 256 bytes"},
        BadDat{"nested too deep",
               "<datafile>\n" +
                   [] {
                     std::string s;
                     for (int i = 0; i < 70; ++i) s += "<a>";
                     return s;
                   }(),
               2, "nested deeper than 64"}));

INSTANTIATE_TEST_SUITE_P(
    ClrMamePro, BadDats,
    ::testing::Values(
        BadDat{"not a block", "hello\nworld\n", 2, "\"(\" expected after hello"},
        BadDat{"a block without a name", "( name x )", 1, "a block name expected"},
        BadDat{"game never closed", "clrmamepro ( name x )\ngame ( name g\n", 2,
               "game block is never closed"},
        BadDat{"rom never closed", "game ( name g\nrom ( name r size 1\n", 2, "rom block is never closed"},
        BadDat{"game without name", "game (\nrom ( name r size 1 )\n)\n", 1, "a game without a name"},
        BadDat{"rom without size", "game ( name g\nrom ( name r )\n)", 2, "has no size"},
        BadDat{"size overflows", "game ( name g\nrom ( name r\nsize 99999999999999999999 ) )", 3,
               "too large"},
        BadDat{"sha1 not hex", "game ( name g\nrom ( name r size 1\nsha1 xyz ) )", 3, "sha1 \"xyz\""},
        BadDat{"string never closed", "game ( name \"g\n\n", 1, "a string that is never closed"},
        BadDat{"a key without value", "game ( name g\nrom ( name r size )\n)", 2, "no value for size"},
        BadDat{"a string as a key", "game ( \"name\" g )", 1, "a key expected"},
        BadDat{"nested too deep", "x " + std::string(80, '('), 1, "nested deeper than 64"},
        BadDat{"lines ended by CR LF", "game ( name g\r\nrom ( name r\r\nsize 1 crc 12 ) )\r\n", 3,
               "crc \"12\""}));

// Hostile XML: each of these is refused at once, never expanded, and the
// reading of the whole file stays within a few buffers.
TEST(DatReader, RefusesEntityDeclarationsWithoutExpandingThem) {
  // Each entity stands for ten of the one before, so &lol9; would grow to a thousand million
  // copies of "lol" if it were expanded.
  std::string laughs =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile [\n"
      " <!ENTITY lol \"lol\">\n";
  for (int i = 1; i < 10; ++i)
    laughs += " <!ENTITY lol" + std::to_string(i) + " \"" + [&] {
      std::string s;
      // The first level refers to &lol;, which carries no number; every later one refers to the
      // level just below it.
      for (int j = 0; j < 10; ++j) s += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
      return s;
    }() + "\">\n";
  laughs += "]>\n<datafile><game name=\"&lol9;\"/></datafile>\n";
  const DatReading r = readDatText(laughs, "laughs.dat");
  ASSERT_FALSE(r.status.isOk());
  EXPECT_EQ(r.errorLine, 2);
  EXPECT_NE(r.status.message().find("DOCTYPE with declarations"), std::string::npos) << r.status.message();

  // An entity that points to a file is refused in the same place, by the DOCTYPE that declares it.
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [ <!ENTITY xxe SYSTEM \"file:///etc/passwd\"> ]>\n"
      "<datafile><game name=\"&xxe;\"/></datafile>\n";
  const DatReading e = readDatText(external, "xxe.dat");
  ASSERT_FALSE(e.status.isOk());
  EXPECT_EQ(e.errorLine, 2);
  // A DTD named outside is never fetched: the file reads as it stands.
  const DatReading named = readDatText(
      "<!DOCTYPE datafile SYSTEM \"http://127.0.0.1:1/x.dtd\">\n<datafile><game name=\"g\"/></datafile>",
      "n.dat");
  // A DOCTYPE that only names a DTD is accepted. Nothing needs to listen at the address given, as
  // the reading must succeed without it.
  ASSERT_TRUE(named.status.isOk()) << named.status.toString();
  EXPECT_EQ(named.dat.games.at(0).name, "g");
}

// A source of `total` bytes made on the fly: the head given, then `fill`
// bytes over and over, then the tail. Counts what the reader asked for.
class GeneratedSource : public DatByteSource {
 public:
  // `total` counts head and tail as well, so it must be at least the sum of their lengths.
  GeneratedSource(std::string head, char fill, uint64_t total, std::string tail)
      : head_(std::move(head)), fill_(fill), total_(total), tail_(std::move(tail)) {}
  // Fills the buffer as far as the total allows; once all bytes are out, got stays 0 with an ok
  // status, which the reader takes as the end.
  Status read(char* out, size_t size, size_t& got) override {
    got = 0;
    while (got < size && at_ < total_) {
      // The tail takes up the last bytes of the total: with a total of 100 and a tail of 4 it
      // begins at position 96.
      const uint64_t fillEnd = total_ - tail_.size();
      char c = fill_;
      if (at_ < head_.size())
        c = head_[at_];
      else if (at_ >= fillEnd)
        c = tail_[at_ - fillEnd];
      out[got++] = c;
      ++at_;
    }
    return Status::ok();
  }
  // Counts bytes handed over, not bytes parsed, so it runs ahead of the reader by up to one
  // buffer.
  uint64_t consumed() const { return at_; }

 private:
  std::string head_;
  char fill_;
  uint64_t total_;
  std::string tail_;
  uint64_t at_ = 0;
};

// Shows that the bound on a value also bounds how much of the source is read.
TEST(DatReader, OneHugeTokenIsRefusedAtItsLimit) {
  constexpr uint64_t k100Mb = 100ull << 20;
  // A 100 MB name: refused once it passes the bound, long before the end.
  GeneratedSource name("<datafile>\n<game name=\"", 'x', k100Mb, "\"/></datafile>");
  const DatReading r = readDat(name, "huge.dat");
  ASSERT_FALSE(r.status.isOk());
  EXPECT_EQ(r.errorLine, 2);
  EXPECT_NE(r.status.message().find("longer than 65536 bytes"), std::string::npos) << r.status.message();
  // The head takes 23 bytes, so the first buffer of 65536 holds 65513 of the name and the second
  // brings the byte past the limit. Two buffers are 131072 bytes, and the bound of 1 MiB leaves
  // room for other buffer sizes.
  EXPECT_LT(name.consumed(), 1u << 20);
}

// The filling is line ends, so the line count runs to about a hundred million as well and still
// fits an int.
TEST(DatReader, AHundredMegabytesOfCommentAreReadThrough) {
  constexpr uint64_t k100Mb = 100ull << 20;
  // Skipped content is streamed, never kept: the game after it is read.
  GeneratedSource comment("<datafile>\n<!--", '\n', k100Mb, "-->\n<game name=\"g\"/></datafile>\n");
  const DatReading r = readDat(comment, "long.dat");
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  ASSERT_EQ(r.dat.games.size(), 1u);
  // Equal to the whole total: the comment was read to its end and the rest of the file after it.
  EXPECT_EQ(comment.consumed(), k100Mb);
}

// The text is nearly 290,000 bytes, more than four buffers, so the line count has to carry over
// from one refill to the next.
TEST(DatReader, NamesTheLineOfAnErrorPastManyBuffers) {
  std::string text = "<datafile>\n";
  for (int i = 0; i < 5000; ++i)
    text += "<game name=\"game " + std::to_string(i) + "\">\n\t" + kRom + "\n</game>\n";
  text += "<game name=\"bad\"><rom name=\"r\" size=\"x\"/></game>\n</datafile>\n";
  const DatReading r = readDatText(text, "many.dat");
  ASSERT_FALSE(r.status.isOk());
  EXPECT_EQ(r.errorLine, 2 + 5000 * 3);
}

// The source reports no bytes along with an error; taken for an ordinary end, this would be
// refused as an empty file instead.
TEST(DatReader, AFailingSourceIsItsOwnFailure) {
  class Failing : public DatByteSource {
   public:
    Status read(char*, size_t, size_t& got) override {
      got = 0;
      // Errno 5 is EIO, which must come out as DeviceIo below.
      return Status::fromErrno(5, "cannot read x.dat");
    }
  } source;
  const DatReading r = readDat(source, "x.dat");
  ASSERT_FALSE(r.status.isOk());
  EXPECT_EQ(r.status.fileError(), FileError::DeviceIo);
  // Zero, because no line of the text is at fault.
  EXPECT_EQ(r.errorLine, 0);
}

TEST(DatReader, ReadsAFileThroughTheHost) {
  const TempDir dir;
  const std::string path = dir.path() + "/a.dat";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read. Binary mode keeps the line ends as they are.
  std::ofstream(path, std::ios::binary) << xmlDat("<game name=\"g\"><rom name=\"r\" size=\"7\"/></game>\n");
  const DatReading r = readDatFile(realHostFiles(), path);
  ASSERT_TRUE(r.status.isOk()) << r.status.toString();
  EXPECT_EQ(r.dat.file, path);
  EXPECT_EQ(r.dat.games.at(0).roms.at(0).size, 7u);

  // The directory is missing too, so the open itself fails and no source is ever set up.
  const DatReading missing = readDatFile(realHostFiles(), "/nonexistent/dir/x.dat");
  ASSERT_FALSE(missing.status.isOk());
  EXPECT_EQ(missing.status.fileError(), FileError::NotFound);
}

}  // namespace

}  // namespace dk
