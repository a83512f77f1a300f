// DAT files through the subcommands: export --dat writes the catalogued
// images as a DAT that match reads back and xmllint takes, and match finds
// each diskette of a catalog in DAT files written by hand, by the strongest
// digest either form of its image has, or says why it cannot.
#include "cli/match_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catalog_record.h"
#include "cli/dat_export.h"
#include "cli_test_support.h"
#include "dat/dat_reader.h"
#include "deep_index/deep_index.h"
#include "deep_index/diskette_key.h"
#include "peer_tools.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

// A run of one repeated byte stands in for an image. Two calls give the same digests just when
// both size and fill agree, so the tests vary them to keep their images apart. The size travels in
// the digests too, which a match by CRC32 and size needs.
hashing::Digests digestsOf(size_t size, char fill) {
  return hashing::hashBytes(std::vector<uint8_t>(size, static_cast<uint8_t>(fill)));
}

// A diskette's tree as scan --hash leaves it: where it was read from and the digests of its image.
IndexedDiskette imageTree(const std::string& source, std::optional<hashing::Digests> stored,
                          std::optional<hashing::Digests> sectors = std::nullopt, bool hashed = true) {
  // The digests and the hashed flag are set separately because their combinations mean different
  // things: hashed without stored digests is an image that could not be read whole, while hashed
  // false is a diskette scanned without --hash.
  IndexedDiskette t;
  t.sourcePath = source;
  t.form = "360K";
  // The same day as secondOfJanuary, so an exported header dated 2027-01-02 is right whichever of
  // the two it is taken from.
  t.readAt = "2027-01-02T10:00:00Z";
  t.hashed = hashed;
  t.imageDigests = stored;
  t.sectorDigests = sectors;
  return t;
}

// One diskette to catalogue. Its place in the vector given to catalogue decides its record number,
// and an empty label stands for a diskette without one.
struct Diskette {
  std::string label;                    // as the catalog's records hold it
  std::optional<IndexedDiskette> tree;  // none: catalogued without a tree in the index
};

// A fixed clock in place of the real one, so that a date in a command's output does not change
// with the day the tests run.
LocalTime secondOfJanuary() {
  LocalTime t;
  t.year = 2027;
  t.month = 1;
  t.day = 2;
  return t;
}

// A catalog B:TST of diskettes of one file each, with their trees in the deep index under the keys
// the catalog gives them.
struct DatMachine {
  // Declared ahead of cli, so the folder exists before the runner is pointed at it and is
  // destroyed after it.
  TempDir dir;
  CliRunner cli;
  DatMachine() {
    // With these defaults drive B is the folder B under dir, so the argument B:TST names the very
    // file that catalog() returns. That folder has to exist before catalogue writes into it.
    cli.drives = DriveMap::defaults(dir.path());
    cli.localTime = secondOfJanuary;
    fs::create_directories(dir.path() + "/B");
  }
  std::string catalog() const { return dir.path() + "/B/DKEEPFIL.TST"; }
  std::string file(const std::string& name) const { return dir.path() + "/" + name; }
  std::string put(const std::string& name, const std::string& text) const {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a command is given the path. A file already there is overwritten, and binary mode
    // keeps the line ends as given.
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

  // Writes the catalog record by record, then its deep index. Records count from 1 with the header
  // first, and each diskette adds a file record and then its label record, so diskette i (from 0)
  // is reported as record 2i + 3: the first as 3, the third as 7. It returns void because the
  // ASSERT macros need that. A failed one leaves this method only, and the calling test runs on.
  void catalogue(const std::vector<Diskette>& diskettes) const {
    std::vector<CatalogRecord> entries;
    for (size_t i = 0; i < diskettes.size(); ++i) {
      // The file name carries the index, so two diskettes with the same label, such as the two
      // called TWICE, still differ in their files.
      entries.push_back(fileRecord("FILE" + std::to_string(i), "TXT", 100, 0, 0, diskettes[i].label));
      entries.push_back(volumeLabelRecord(1, 100, diskettes[i].label));
    }
    // The total covers file and label records but neither the header nor the end record: 8
    // diskettes give 8 labels, 8 files and a total of 16.
    HeaderCounts c{};
    c.labelCount = static_cast<int16_t>(diskettes.size());
    c.filenameCount = c.labelCount;
    c.totalCount = static_cast<int16_t>(2 * c.labelCount);
    std::string bytes;
    const auto add = [&bytes](const CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
    add(headerRecord(c));
    for (const CatalogRecord& r : entries) add(r);
    add(endRecord());
    std::ofstream(catalog(), std::ios::binary | std::ios::trunc) << bytes;

    // The keys are worked out from the same records that were written, so the trees are filed
    // under what the commands will look up. The size check guards keys[i] in the loop below, which
    // pairs keys and diskettes by position.
    const std::vector<DisketteKey> keys = disketteKeys(entries);
    ASSERT_EQ(keys.size(), diskettes.size());
    std::vector<std::pair<DisketteKey, IndexedDiskette>> trees;
    for (size_t i = 0; i < diskettes.size(); ++i)
      if (diskettes[i].tree) trees.emplace_back(keys[i], *diskettes[i].tree);
    // A local owner, so the index is closed again when this method returns and a command opens the
    // file afresh.
    std::unique_ptr<DeepIndex> index;
    ASSERT_TRUE(DeepIndex::open(realHostFiles(), catalog(), true, index).isOk());
    ASSERT_TRUE(index->addTrees(trees).isOk());
  }

  CliRun run(const std::string& command, const std::vector<std::string>& args) const {
    return cli.run(command, args);
  }
  // export --dat into a file; its path.
  std::string exportDat(const std::string& name) const {
    // EXPECT and not ASSERT, since a method that returns a string cannot use ASSERT. After a
    // failed export the output is still written, and the message shows what the command said.
    const CliRun r = run("export", {"B:TST", "--dat"});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    return put(name, r.out);
  }
};

// Splits output so that a mismatch is shown line by line. The newlines are dropped and a final one
// adds no empty line, so a comparison made this way does not notice whether the last line was
// ended.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rom of a hand-written DAT: attributes from digests, each left out where its flag is off.
std::string romXml(const std::string& name, const hashing::Digests& d, bool crc, bool md5, bool sha1) {
  // The name goes in unescaped, so callers must pass one without XML's special characters. The
  // size is written whatever the flags are.
  std::string x = "<rom name=\"" + name + "\" size=\"" + std::to_string(d.size) + "\"";
  if (crc) x += " crc=\"" + d.crc32Hex() + "\"";
  if (md5) x += " md5=\"" + d.md5Hex() + "\"";
  if (sha1) x += " sha1=\"" + d.sha1Hex() + "\"";
  return x + "/>";
}

// The round trip: what export writes is first read by the DAT reader alone, then given to match. A
// fault in the written text therefore shows up before the matching is judged.
TEST(DatCommands, AnExportedDatIsReadBackAndMatchesEveryImage) {
  DatMachine m;
  const hashing::Digests word = digestsOf(368640, 'w'), calc = digestsOf(737280, 'c');
  // The third image is in a packed format, so its stored bytes and its sector image differ in size
  // and digests. That makes it possible to tell which of the two export lists.
  const hashing::Digests games = digestsOf(90000, 'g'), gamesSectors = digestsOf(368640, 's');
  m.catalogue({{"WORD 5", imageTree("/diskettes/word5.img", word)},
               {"CALC", imageTree("/diskettes/packs.zip", calc)},
               {"", imageTree("/diskettes/games.imd", games, gamesSectors)}});
  const std::string dat = m.exportDat("mine.dat");

  const DatReading read = readDatFile(realHostFiles(), dat);
  ASSERT_TRUE(read.status.isOk()) << read.status.toString();
  EXPECT_EQ(read.dat.header.name, "DKEEPFIL.TST");
  EXPECT_EQ(read.dat.header.date, "2027-01-02");
  EXPECT_EQ(read.dat.header.description, "The diskette images catalogued in DKEEPFIL.TST (3 images)");
  ASSERT_EQ(read.dat.games.size(), 3u);
  EXPECT_EQ(read.dat.games[0].name, "WORD 5");
  EXPECT_EQ(read.dat.games[2].name, "games") << "no label: the image's name without its extension";
  const DatRom& rom = read.dat.games[2].roms.at(0);
  EXPECT_EQ(rom.name, "games.imd");
  // 90000 bytes, the size of the .imd file itself, and not the 368640 of its sector image.
  EXPECT_EQ(rom.size, games.size);
  EXPECT_EQ(rom.hashes, (ContentHashes{games.crc32, games.md5, games.sha1})) << "the image as stored";

  const CliRun match = m.run("match", {dat, "B:TST"});
  EXPECT_EQ(match.status, exitcode::kOk) << match.err;
  // With a single DAT the lines do not say which file matched. With two, as in the next test, each
  // known line adds "in" and the DAT's path.
  EXPECT_EQ(match.out,
            "record 3 WORD 5 (word5.img): WORD 5 [word5.img] by SHA-1\n"
            "record 5 CALC (packs.zip): CALC [packs.zip] by SHA-1\n"
            "record 7 (no label) (games.imd): games [games.imd] by SHA-1\n"
            "B:DKEEPFIL.TST: 3 diskettes: 3 known (3 by SHA-1), 0 unknown\n");
}

// One diskette for each way a lookup can end: four that are known, each by another route, and four
// that are not, for three different reasons. Two DAT files are given, one in each format, so the
// lines must also name the right file.
TEST(DatCommands, AHandWrittenDatMatchesByTheStrongestDigestOfEitherForm) {
  DatMachine m;
  const hashing::Digests a = digestsOf(1000, 'a'), aSectors = digestsOf(368640, 'A');
  const hashing::Digests b = digestsOf(2000, 'b'), bSectors = digestsOf(737280, 'B');
  const hashing::Digests c = digestsOf(3000, 'c'), d = digestsOf(4000, 'd'), e = digestsOf(5000, 'e');
  m.catalogue({
      {"STORED", imageTree("/d/a.td0", a, aSectors)},   // the DAT lists its image as stored
      {"SECTORS", imageTree("/d/b.imd", b, bSectors)},  // the DAT lists its sector image
      {"BY MD5", imageTree("/d/c.img", c)},             // the DAT has its MD5, no SHA-1
      {"BY CRC", imageTree("/d/d.img", d)},             // the DAT has its CRC32 and size alone
      {"NOWHERE", imageTree("/d/e.img", e)},            // in no DAT
      {"PLAIN", imageTree("/d/f.img", std::nullopt, std::nullopt, false)},  // read without --hash
      {"OLD", std::nullopt},                                                // no tree at all
      {"BROKEN", imageTree("/d/g.img", std::nullopt)},                      // hashed, image unreadable
  });
  // The three flags of romXml are crc, md5 and sha1, and they decide which digest is left to match
  // by. Gamma has no SHA-1, so c can be found by MD5 at best. Alpha lists the stored form of a,
  // and aSectors is in neither DAT.
  const std::string xml = m.put("hand.dat",
                                "<?xml version=\"1.0\"?>\n<datafile>\n"
                                "<header><name>Hand</name></header>\n"
                                "<game name=\"Alpha\">" +
                                    romXml("alpha.td0", a, true, true, true) +
                                    "</game>\n"
                                    "<game name=\"Beta\">" +
                                    romXml("beta.img", bSectors, false, false, true) +
                                    "</game>\n"
                                    "<game name=\"Beta again\">" +
                                    romXml("beta2.img", bSectors, true, true, true) +
                                    "</game>\n"
                                    "<game name=\"Gamma\">" +
                                    romXml("gamma.img", c, true, true, false) +
                                    "</game>\n"
                                    "</datafile>\n");
  // The text format's turn. The rom has neither MD5 nor SHA-1, so d can be found only by its CRC32
  // together with its size.
  const std::string text = m.put("delta.dat",
                                 "clrmamepro ( name \"Text\" )\n"
                                 "game ( name \"Delta\" rom ( name delta.img size " +
                                     std::to_string(d.size) + " crc " + d.crc32Hex() + " ) )\n");
  const CliRun r = m.run("match", {xml, text, "B:TST"});
  // Four known diskettes are not enough: a single one that is not known makes the status a
  // failure.
  EXPECT_EQ(r.status, exitcode::kFailure) << r.err;
  // In the summary 4 known, 1 unknown, 2 not hashed and 1 unreadable make up the 8. The 4 known
  // split into 2, 1 and 1 by digest. The count after the semicolon is not a further match but says
  // how many of those 4 were found by their sector image, here SECTORS, which is also one of the 2
  // by SHA-1.
  const std::vector<std::string> expected = {
      "record 3 STORED (a.td0): Alpha [alpha.td0] in " + xml + " by SHA-1",
      // Beta and Beta again list the same rom: the first game is named.
      "record 5 SECTORS (b.imd): Beta [beta.img] in " + xml + " by SHA-1 of its sector image",
      "record 7 BY MD5 (c.img): Gamma [gamma.img] in " + xml + " by MD5",
      "record 9 BY CRC (d.img): Delta [delta.img] in " + text + " by CRC32 and size",
      "record 11 NOWHERE (e.img): unknown",
      "record 13 PLAIN (f.img): not hashed: scan it with --hash",
      "record 15 OLD: not hashed: scan it with --hash",
      "record 17 BROKEN (g.img): hashed, but its image could not be read whole",
      std::string("B:DKEEPFIL.TST: 8 diskettes: 4 known (2 by SHA-1, 1 by MD5, 1 by CRC32 and size; 1 by ") +
          "their sector image), 1 unknown, 2 not hashed, 1 image unreadable",
  };
  EXPECT_EQ(linesOf(r.out), expected) << r.out;

  // The same lookup as JSON. What the text line says as "of its sector image" is a field of its
  // own here, form, beside the digest in by.
  const CliRun json = m.run("match", {xml, text, "B:TST", "--json"});
  EXPECT_EQ(json.status, exitcode::kFailure);
  EXPECT_NE(json.out.find(
                "{\"record\":5,\"label\":\"SECTORS\",\"image\":\"b.imd\",\"status\":\"known\",\"dat\":\"" +
                xml + "\",\"game\":\"Beta\",\"rom\":\"beta.img\",\"by\":\"SHA-1\",\"form\":\"sectors\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"status\":\"not hashed\""), std::string::npos) << json.out;
  // The text sought runs through the closing braces and the newline, so the counts must be the
  // last member of the outer object.
  EXPECT_NE(
      json.out.find("\"counts\":{\"diskettes\":8,\"known\":4,\"unknown\":1,\"not_hashed\":2,\"unreadable\":1,"
                    "\"by_sha1\":2,\"by_md5\":1,\"by_crc32_and_size\":1,\"by_sector_image\":1}}\n"),
      std::string::npos)
      << json.out;
}

// The good DAT comes first and would match the only diskette. Empty standard output therefore
// shows that all the DATs are read before a result is printed.
TEST(DatCommands, ADatThatCannotBeReadIsNamedWithItsLineAndNothingIsMatched) {
  DatMachine m;
  m.catalogue({{"ONE", imageTree("/d/one.img", digestsOf(10, '1'))}});
  const std::string good = m.exportDat("good.dat");
  struct Case {
    const char* what;
    std::string text;  // "" : the file is not there
    // Part of what standard error must hold. The entity case stops after the line number and
    // leaves the reason's wording open.
    std::string said;
  };
  // Lines count from 1: the bad crc is on the third line, the entity on the second, and the text
  // DAT's unclosed block opens on its second.
  const Case cases[] = {
      {"a crc that is not hex",
       "<datafile>\n<game name=\"x\">\n<rom name=\"x\" size=\"1\" crc=\"1234567g\"/>",
       "bad.dat line 3: crc \"1234567g\" is not 8 hex digits"},
      {"an entity declared", "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaa\">]>\n<datafile/>",
       "bad.dat line 2:"},
      {"a text DAT cut short", "clrmamepro ( name \"x\" )\ngame ( name \"y\"\n",
       "bad.dat line 2: the game block is never closed"},
      {"no file", "", "cannot open " + m.file("bad.dat")},
  };
  for (const Case& c : cases) {
    // The cases share one file name, so the file of the case before has to go, or the last case
    // would find it there. Removing a file that does not exist, as in the first round, is no
    // error.
    fs::remove(m.file("bad.dat"));
    if (!c.text.empty()) m.put("bad.dat", c.text);
    const CliRun r = m.run("match", {good, m.file("bad.dat"), "B:TST"});
    EXPECT_EQ(r.status, exitcode::kUsage) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
  }
}

// Both commands need the deep index, so both must fail and name its file when it cannot be used.
TEST(DatCommands, ADamagedOrForeignDeepIndexIsNamed) {
  DatMachine m;
  m.catalogue({{"ONE", imageTree("/d/one.img", digestsOf(10, '1'))}});
  // Exported while the index is still whole, because export reads it as well.
  const std::string dat = m.exportDat("good.dat");
  const std::string index = DeepIndex::pathFor(m.catalog());
  // Two kinds of junk, 4096 bytes each. The first is no database at all. The second starts with
  // SQLite's 16-byte signature (15 characters, then the first of the 4081 zeros) but holds nothing
  // valid after it, so looking at the signature alone would not catch it.
  for (const std::string& junk :
       {std::string(4096, 'x'), std::string("SQLite format 3") + std::string(4081, '\0')}) {
    std::ofstream(index, std::ios::binary | std::ios::trunc) << junk;
    for (const auto& [command, args] :
         {std::pair<std::string, std::vector<std::string>>{"match", {dat, "B:TST"}},
          {"export", {"B:TST", "--dat"}}}) {
      const CliRun r = m.run(command, args);
      EXPECT_EQ(r.status, exitcode::kFailure) << command << ": " << r.err;
      EXPECT_NE(r.err.find(index), std::string::npos) << command << ": " << r.err;
      // An index that cannot be read says nothing about a diskette, so none may be reported as
      // unknown because of it.
      EXPECT_EQ(r.out.find("unknown"), std::string::npos) << command << ": " << r.out;
    }
  }
}

// Of the eight diskettes four can be exported, at records 3 to 9. The others, at records 11 to 17,
// have no image digests to list.
TEST(DatCommands, ExportedNamesAreUniqueSafeAndEscapedAndTheDiskettesLeftOutAreTold) {
  DatMachine m;
  m.catalogue({
      {"TWICE", imageTree("/d/one.img", digestsOf(10, '1'))},
      {"TWICE", imageTree("/d/two.img", digestsOf(20, '2'))},
      {"A&B<C>\"D'", imageTree("/d/odd]]>&<\x01\xff.img", digestsOf(30, '3'))},
      {"..", imageTree("/d/x.img", digestsOf(40, '4'))},
      {"PLAIN", imageTree("/d/plain.img", std::nullopt, std::nullopt, false)},
      {"OLD", std::nullopt},
      {"PLAIN TOO", imageTree("/d/plain2.img", std::nullopt, std::nullopt, false)},
      {"BROKEN", imageTree("/d/broken.img", std::nullopt)},
  });
  const CliRun r = m.run("export", {"B:TST", "--dat"});
  // Leaving diskettes out is a warning and not a failure. The warnings go to standard error, so
  // standard output remains a DAT that can be sent to a file.
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  // One warning for each reason, with the records it concerns, worded for one diskette or for
  // several.
  EXPECT_EQ(
      linesOf(r.err),
      (std::vector<std::string>{
          "dirkeep export: warning: 1 diskette left out, not hashed, no tree in the deep index (record 13): "
          "scan it with --hash",
          "dirkeep export: warning: 2 diskettes left out, not hashed (records 11, 15): scan them with --hash",
          "dirkeep export: warning: 1 diskette left out, hashed, but the image could not be read whole "
          "(record 17)"}));
  const DatReading read = readDatText(r.out, "written.dat");
  ASSERT_TRUE(read.status.isOk()) << read.status.toString() << "\n" << r.out;
  std::vector<std::string> names, roms;
  for (const DatGame& g : read.dat.games) {
    names.push_back(g.name);
    roms.push_back(g.roms.at(0).name);
  }
  // The second TWICE gets a number, as two games may not share a name here, and the name made of
  // dots alone gets an underscore in front.
  EXPECT_EQ(names, (std::vector<std::string>{"TWICE", "TWICE (2)", "A&B<C>\"D'", "_.."}));
  // Only the last part of the source path is used. The control character becomes an underscore and
  // the byte that is not UTF-8 becomes U+FFFD, while the markup characters come back unchanged
  // from reading.
  EXPECT_EQ(roms, (std::vector<std::string>{"one.img", "two.img", "odd]]>&<_\xEF\xBF\xBD.img", "x.img"}));
  // Looked for in the raw text, since the reader has already turned the five entities back into
  // characters in the names above.
  EXPECT_NE(r.out.find("name=\"A&amp;B&lt;C&gt;&quot;D&apos;\""), std::string::npos) << r.out;

  // Matched back, the names in JSON stay JSON: a control character escaped, a byte that is not UTF-8 U+FFFD.
  const CliRun json = m.run("match", {m.put("written.dat", r.out), "B:TST", "--json"});
  // The control character appears here as an escape and not as an underscore: image is the name
  // the index holds, not the rom name made for the DAT.
  EXPECT_NE(json.out.find("\"image\":\"odd]]>&<\\u0001\xEF\xBF\xBD.img\",\"status\":\"known\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"game\":\"TWICE (2)\",\"rom\":\"two.img\""), std::string::npos) << json.out;

  // xmllint, where it is installed, reads it as well-formed, fetching nothing.
  const std::string xmllint = fat::findTool("xmllint");
  // A skip ends the test at this point, so this check has to stay behind those that need no
  // outside tool.
  if (xmllint.empty()) GTEST_SKIP() << "xmllint (libxml2-utils) not installed";
  const std::string path = m.put("written.dat", r.out);
  const fat::ToolRun lint = fat::runTool({xmllint, "--noout", "--nonet", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

// Both kinds of slash and control characters, DEL included, become underscores. An empty name
// becomes an underscore, and one that is just "." or ".." gets one in front so that it cannot mean
// a folder. Dots inside a longer name stay.
TEST(DatCommands, SafeNamesTakeNoPathApart) {
  const std::pair<const char*, const char*> cases[] = {
      {"WORD 5", "WORD 5"},      {"a/b\\c", "a_b_c"}, {"..", "_.."},       {".", "_."}, {"", "_"},
      {"tab\there", "tab_here"}, {"x..y", "x..y"},    {"del\x7f", "del_"},
  };
  for (const auto& [given, safe] : cases) EXPECT_EQ(safeDatName(given), safe) << given;
}

}  // namespace
}  // namespace dk
