#include "input/read_directories.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catalog_file.h"
#include "diskette/root_directory.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "frame/console.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "listing/listing_command.h"
#include "platform/dos_files.h"
#include "test_support.h"

namespace dk {

namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::dosDate;
using fat::dosTime;
using fat::ImageBuilder;

// --- Diskettes for the tests -----------------------------------------------
// Real FAT12 images, put into drive A's folder, which the drive reads as a
// stack: one image per scan, in name order.

ImageBuilder work() {
  return ImageBuilder(DiskFormat::k360K)
      .label("WORK")
      .file("COMMAND.COM", 25307, dosDate(1985, 1, 5), dosTime(15, 5))
      .file("READ", 70000, dosDate(1984, 12, 24), dosTime(12, 30))
      .dir("GAMES", 0, 0);
}
ImageBuilder data() {
  return ImageBuilder(DiskFormat::k360K).label("DATA").file("A.TXT", 10, 0, 0).file("B.TXT", 20, 0, 0);
}
ImageBuilder unlabelled() {
  return ImageBuilder(DiskFormat::k360K).file("A.TXT", 10, 0, 0).file("B.TXT", 20, 0, 0);
}
// `n` one-byte files F10000.DAT, F10001.DAT, ...
ImageBuilder withEntries(ImageBuilder b, int n, const std::string& label = "") {
  for (int i = 0; i < n; ++i) b.file("F" + std::to_string(10000 + i) + ".DAT", 1, 0, 0);
  if (!label.empty()) b.label(label);
  return b;
}
// A 360K root directory whose 112 slots are all taken, though only one entry
// is listed: no room for a label entry.
ImageBuilder fullRootOneListed() {
  ImageBuilder b(DiskFormat::k360K);
  for (int i = 0; i < 111; ++i) b.file("H" + std::to_string(i) + ".SYS", 1, 0, 0, fat::attr::kHidden);
  return b.file("A.TXT", 10, 0, 0);
}

// The label entries of an image as they stand on the host.
struct ImageLabel {
  std::string label;  // the first label entry's 11 bytes, "" when none
  int entries = 0;    // how many label entries the root directory holds
};
ImageLabel labelOn(const std::string& image) {
  DriveMap map;
  map.paths[0] = image;
  DisketteDrives drive(map);
  const DisketteRead r = drive.takeNext('A');
  if (!r.status.isOk()) return {"<unreadable>", 0};
  ImageLabel out;
  for (const fat::DirEntry& e : fat::rootEntries(r.volume.root)) {
    if (e.kind != fat::SlotKind::Label) continue;
    if (out.entries++ == 0) out.label.assign(e.name.begin(), e.name.end());
  }
  return out;
}

struct ReadMachine : TestMachine {
  // Drive A's stack of images; returns the image's path.
  std::string put(const std::string& name, const ImageBuilder& b) const {
    return putBytes(name, fat::mustBuild(b));
  }
  std::string putBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string path = driveFolder('A') + "/" + name + ".img";
    fat::writeFile(path, bytes);
    return path;
  }

  std::string catalogPath() const { return dir.path() + "/B/DKEEPFIL.ABC"; }
  std::string catalogBytes() const { return slurp(catalogPath()); }
  CatalogRecord record(int n) const {
    CatalogRecord r;
    std::string bytes = catalogBytes();
    size_t from = static_cast<size_t>(n - 1) * 87;
    if (from < bytes.size()) bytes.copy(r.bytes.data(), 87, from);
    return r;
  }
  HeaderCounts header() const { return readHeaderCounts(record(1)); }
  void putCatalog(const std::string& bytes) const {
    fs::create_directories(dir.path() + "/B");
    std::ofstream(catalogPath(), std::ios::binary) << bytes;
  }
  // Extension ABC, drive A.
  FakePlatform& start() { return fake.type("abc").type("a"); }
  RunEnd runCommand() {
    return run([&] { readDirectories(p); });
  }
  // Whether some ended line reads exactly `text` (lines are kept without trailing blanks).
  bool hasLine(const std::string& text) const {
    for (const auto& line : fake.lines)
      if (line == text) return true;
    return false;
  }
  size_t transcriptCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : fake.lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

std::string headerOf(int labels, int filenames, int total) {
  CatalogRecord r = headerRecord(
      {static_cast<int16_t>(labels), static_cast<int16_t>(filenames), static_cast<int16_t>(total)});
  return std::string(r.bytes.data(), 87);
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A whole catalog: the header, `filenames` file records, `labels` volume-label
// records and the end record.
std::string catalogOf(int labels, int filenames) {
  std::string bytes = headerOf(labels, filenames, labels + filenames);
  const CatalogRecord f = fileRecord("OLD", "DAT", 1, 0, 0, "OLD");
  const CatalogRecord v = volumeLabelRecord(1, 1, "OLD");
  bytes.reserve(static_cast<size_t>(labels + filenames + 2) * 87);
  for (int i = 0; i < filenames; ++i) bytes.append(f.bytes.data(), 87);
  for (int i = 0; i < labels; ++i) bytes.append(v.bytes.data(), 87);
  const CatalogRecord end = endRecord();
  return bytes.append(end.bytes.data(), 87);
}

TEST(ReadDirectories, TwoDiskettesThenALaterRunExtendsTheCatalog) {
  ReadMachine m;
  m.put("01-work", work());
  m.start().enter().enter().esc();  // diskette, keep label, no more diskettes
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{1, 3, 4}));
  EXPECT_EQ(m.record(2).text(field::entryName), "COMMAND COM");
  EXPECT_EQ(m.record(3).text(field::fileIdentity), "READ       " + std::string(" 70000122484") + "1230P");
  EXPECT_EQ(m.record(4).text(field::fileExt), "...");
  EXPECT_EQ(m.record(4).text(field::volumeLabel), "WORK       ");
  CatalogRecord volume = m.record(5);
  EXPECT_TRUE(volume.isVolumeLabelRecord());
  EXPECT_EQ(volume.text(field::sizeText), " 95307");
  EXPECT_EQ(volume.text(field::dateText), "     3");
  EXPECT_TRUE(m.record(6).isEndRecord());
  EXPECT_EQ(m.catalogBytes().size(), 6u * 87);
  EXPECT_TRUE(m.hasLine(blanks(28) + "Volume Label is WORK"));
  EXPECT_TRUE(m.hasLine(blanks(15) + "COMMAND .COM  25307  1-05-85  3:05P WORK        1"));
  EXPECT_TRUE(m.hasLine(blanks(15) + "READ    .     70000 12-24-84 12:30P WORK        2"));
  EXPECT_TRUE(m.hasLine(blanks(15) + "GAMES   ....      0                 WORK        3"));
  EXPECT_EQ(m.p.input.currentLabel, "WORK       ");
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
  EXPECT_EQ(m.fake.title, "DIRKEEP - drive A: 01-work.img");
  EXPECT_EQ(labelOn(m.dir.path() + "/A/01-work.img").label, "WORK       ");  // nothing written to it

  // A later run on the same catalog goes on at the end record, with the next diskette of the pile.
  m.put("02-data", data());
  m.fake.enter();  // the extension prompt offers ABC
  m.fake.type("a").enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(6).text(field::entryName), "A       TXT");
  EXPECT_EQ(m.record(7).text(field::entryName), "B       TXT");
  EXPECT_TRUE(m.record(8).isVolumeLabelRecord());
  EXPECT_EQ(m.record(8).text(field::sizeText), "    30");
  EXPECT_EQ(m.record(8).text(field::dateText), "     2");
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
  EXPECT_TRUE(m.record(9).isEndRecord());
  EXPECT_EQ(m.catalogBytes().size(), 9u * 87);
  EXPECT_TRUE(m.transcriptHas(" 1  3  4 WORK"));  // the status line of the second run
}

// The diskette prompt as the screen shows it: the counts and the last label on
// row 1, the question from row 8, the reverse-video line on row 25.
TEST(ReadDirectories, TheDiskettePromptScreen) {
  ReadMachine m;
  m.putCatalog(catalogOf(1, 3));
  m.p.input.currentLabel = "WORK       ";
  m.start().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.row(1), " 1  3  4 WORK");
  EXPECT_EQ(m.row(8), blanks(20) + "If no more diskettes to read, press Escape key");
  EXPECT_EQ(m.row(9), blanks(19) + "else put a diskette in Drive A and press Enter key");
  EXPECT_EQ(m.row(25), blanks(14) + "Ready diskette in drive A before pressing Enter key");
  const std::string status = "Ready diskette in drive A before pressing Enter key ";
  EXPECT_EQ(m.attrAt(25, 14), attr::kNormal);
  for (int c = 15; c < 15 + static_cast<int>(status.size()); ++c)
    EXPECT_EQ(m.attrAt(25, c), attr::kReverse) << "row 25 column " << c;
  EXPECT_EQ(m.attrAt(25, 15 + static_cast<int>(status.size())), attr::kNormal);
  EXPECT_EQ(m.attrAt(8, 21), attr::kNormal);
  EXPECT_FALSE(m.p.console.screen.cursorVisible);
  EXPECT_FALSE(m.p.catalog.handle);  // Esc closes every file
}

// A diskette the catalog already holds (the same label and files) is
// appended as any other; the prompt after it says so on row 25, in place of
// its line there, and the next read takes the note away.
TEST(ReadDirectories, RowTwentyFiveSaysWhenTheDisketteReadIsAlreadyCatalogued) {
  const std::string prompt = blanks(14) + "Ready diskette in drive A before pressing Enter key";
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pile;  // drive A's images
    std::string keys;  // after the extension and the drive; the script ends at a diskette prompt
    std::string row1;
    std::string row25;  // "" for the prompt's own line
  } cases[] = {
      {"read once", {{"01-work", fat::mustBuild(work())}}, "\r\r", " 1  3  4 WORK", ""},
      {"read again",
       {{"01-work", fat::mustBuild(work())}, {"02-work", fat::mustBuild(work())}},
       "\r\r\r\r",
       " 2  6  8 WORK",
       " WORK is already in this catalog "},
      {"another key at the prompt after it",
       {{"01-work", fat::mustBuild(work())}, {"02-work", fat::mustBuild(work())}},
       "\r\r\r\rx",
       " 2  6  8 WORK",
       " WORK is already in this catalog "},
      {"then another diskette",
       {{"01-work", fat::mustBuild(work())},
        {"02-work", fat::mustBuild(work())},
        {"03-data", fat::mustBuild(data())}},
       "\r\r\r\r\r\r",
       " 3  8  11 DATA",
       ""},
      {"then a diskette that cannot be read",
       {{"01-work", fat::mustBuild(work())},
        {"02-work", fat::mustBuild(work())},
        {"03-bad", std::vector<uint8_t>(512, 0)}},
       "\r\r\r\r\r ",
       " 2  6  8 WORK",
       ""},
      {"the same files, the label changed to another",
       {{"01-work", fat::mustBuild(work())}, {"02-work", fat::mustBuild(work())}},
       "\r\r\ryother\rn",
       " 2  6  8 OTHER",
       ""},
      {"no label, the same files: compared by the files",
       {{"01-none", fat::mustBuild(unlabelled())}, {"02-none", fat::mustBuild(unlabelled())}},
       "\r-\rn\r-\rn",
       " 2  4  6",
       " This diskette is already in this catalog "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    for (const auto& [name, bytes] : c.pile) m.putBytes(name, bytes);
    m.start().type(c.keys);
    ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);
    // Rows 1-24 as the prompt always shows them; row 25 the note, centred in reverse video, or the line.
    for (int r = 1; r <= 24; ++r) {
      std::string want = r == 1   ? c.row1
                         : r == 8 ? blanks(20) + "If no more diskettes to read, press Escape key"
                         : r == 9 ? blanks(19) + "else put a diskette in Drive A and press Enter key"
                                  : "";
      EXPECT_EQ(m.row(r), want) << "row " << r;
    }
    if (c.row25.empty()) {
      EXPECT_EQ(m.row(25), prompt);
      EXPECT_EQ(m.attrAt(25, 15), attr::kReverse);
      continue;
    }
    const int from = (80 - static_cast<int>(c.row25.size())) / 2 + 1;
    EXPECT_EQ(m.row(25), blanks(from - 1) + c.row25.substr(0, c.row25.size() - 1));
    for (int col = 1; col <= 80; ++col) {
      const bool inNote = col >= from && col < from + static_cast<int>(c.row25.size());
      EXPECT_EQ(m.attrAt(25, col), inNote ? attr::kReverse : attr::kNormal) << "row 25 column " << col;
    }
  }
}

// Once the next diskette is being read, row 25 has its line back: its label
// question is the screen it always was.
TEST(ReadDirectories, TheNoteOfTheDisketteReadLastGoesWhenTheNextIsRead) {
  ReadMachine m;
  m.put("01-work", work());
  m.put("02-work", work());
  m.put("03-data", data());
  m.start().type("\r\r\r\r\r");  // the script ends at DATA's label question
  ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);
  EXPECT_TRUE(m.screenHas("Do you want to change this label? y/N (B bypass)"));
  EXPECT_EQ(m.row(25), blanks(14) + "Ready diskette in drive A before pressing Enter key");
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(m.attrAt(25, col), col >= 15 && col <= 66 ? attr::kReverse : attr::kNormal) << "column " << col;
}

// The catalog holds the diskette read again twice, as the command always wrote it.
TEST(ReadDirectories, ADisketteReadAgainIsAppendedAsBefore) {
  ReadMachine m;
  m.put("01-work", work());
  m.put("02-work", work());
  m.start().enter().enter().enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{2, 6, 8}));
  const std::string bytes = m.catalogBytes();
  ASSERT_EQ(bytes.size(), 10u * 87);
  EXPECT_EQ(bytes.substr(size_t{5} * 87, size_t{4} * 87), bytes.substr(87, size_t{4} * 87))
      << "records 6-9 are records 2-5";
  EXPECT_TRUE(m.record(10).isEndRecord());
  EXPECT_TRUE(m.hasLine(blanks(15) + "GAMES   ....      0                 WORK        3"));
}

// Screens that wait for a key, as the user sees them while they wait.
TEST(ReadDirectories, MessageScreens) {
  struct Case {
    const char* what;
    std::string header;  // the catalog's first record, "" for a new catalog
    int enters;          // at the diskette prompt
    std::vector<std::pair<int, std::string>> rows;
  } cases[] = {
      {"a diskette without files",
       "",
       1,
       {{1, ""},
        {10, blanks(27) + "No files on this diskette - bypassed"},
        {11, ""},
        {12, blanks(25) + "Press any key to continue"}}},
      {"a full catalog",
       catalogOf(86, 9800),
       0,
       {{1, blanks(20) + "YOU MAY EXCEED 9,999 VOLUME LABELS AND FILE NAMES IF"},
        {2, blanks(20) + "ANOTHER DISKETTE DIRECTORY IS READ - READ TERMINATED"},
        {3, ""},
        {4, blanks(25) + "Press any key to continue"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    if (!c.header.empty()) m.putCatalog(c.header);
    m.put("disk", ImageBuilder(DiskFormat::k360K).label("EMPTY"));
    m.start();
    for (int i = 0; i < c.enters; ++i) m.fake.enter();  // then the script runs out at the message's key
    ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(m.row(r), text) << "row " << r;
  }
  {  // no label: the message, then the label field on the same screen
    ReadMachine m;
    m.put("disk", unlabelled());
    m.start().enter();
    ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);
    EXPECT_EQ(m.row(1), "");
    EXPECT_EQ(m.row(10), blanks(27) + "No Volume Label on diskette");
    EXPECT_EQ(m.row(12), blanks(20) + "Enter Volume Label for diskette _");
    EXPECT_EQ(m.attrAt(12, 53), attr::kCursor);
    EXPECT_EQ(m.attrAt(12, 54), attr::kField);
  }
}

TEST(ReadDirectories, DriveQuestion) {
  {  // the catalog drive is refused
    ReadMachine m;
    m.fake.type("abc").type("b").type("x").type("a").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(25) + "Drive B in use for DKEEPFIL.***"));
    EXPECT_TRUE(m.transcriptHas(blanks(21) + "Read directories from drive A or B? "));
    EXPECT_EQ(m.p.input.readDrive, "A");
    EXPECT_EQ(m.transcriptCount("Read directories from drive A or B? "), 3u);
  }
  {  // 'b' selects B when the catalog lives elsewhere, and B's pile is read
    ReadMachine m;
    m.p.frame.catalogDrive = "C";
    fat::writeFile(m.driveFolder('B') + "/disk.img", fat::mustBuild(data()));
    m.fake.type("abc").type("b").enter().enter().esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_EQ(m.p.input.readDrive, "B");
    EXPECT_TRUE(m.screenHas("Ready diskette in drive B before pressing Enter key"));
    EXPECT_EQ(m.attrAt(25, 15), attr::kReverse);
    EXPECT_EQ(m.fake.title, "DIRKEEP - drive B: disk.img");
    std::ifstream catalog(m.dir.path() + "/C/DKEEPFIL.ABC", std::ios::binary);
    ASSERT_TRUE(catalog.good());
    std::string header(87, '\0');
    catalog.read(header.data(), 87);
    CatalogRecord r;
    header.copy(r.bytes.data(), 87);
    EXPECT_EQ(readHeaderCounts(r), (HeaderCounts{1, 2, 3}));
  }
}

TEST(ReadDirectories, TheEntryLimit) {
  struct Case {
    int filenames;  // one diskette label in the header besides
    int filesOnDiskette;
    bool read;
  } cases[] = {{9884, 112, true}, {9885, 1, false}, {9700, 200, true}, {9700, 300, false}};
  for (const auto& c : cases) {
    const int total = c.filenames + 1;
    SCOPED_TRACE("total " + std::to_string(total) + ", files on the diskette " +
                 std::to_string(c.filesOnDiskette));
    ReadMachine m;
    m.putCatalog(catalogOf(1, c.filenames));
    const size_t before = m.catalogBytes().size();
    // Room in the root directory for the files and the label.
    ImageBuilder format =
        c.filesOnDiskette < 224 ? ImageBuilder(DiskFormat::k1440K) : ImageBuilder::fat16(8400, 1, 512);
    m.put("big", withEntries(format, c.filesOnDiskette, "BIG"));
    m.start().enter().enter().esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    HeaderCounts expected{1, static_cast<int16_t>(c.filenames), static_cast<int16_t>(total)};
    if (c.read)
      expected = {2, static_cast<int16_t>(c.filenames + c.filesOnDiskette),
                  static_cast<int16_t>(total + c.filesOnDiskette + 1)};
    EXPECT_EQ(m.header(), expected);
    if (c.read) {
      EXPECT_TRUE(m.record(total + 2 + c.filesOnDiskette).isVolumeLabelRecord());
      continue;
    }
    EXPECT_TRUE(m.transcriptHas(blanks(20) + "YOU MAY EXCEED 9,999 VOLUME LABELS AND FILE NAMES IF"));
    EXPECT_TRUE(m.transcriptHas(blanks(20) + "ANOTHER DISKETTE DIRECTORY IS READ - READ TERMINATED"));
    EXPECT_EQ(m.catalogBytes().size(), before) << "nothing written";
  }
  {  // 9,886 refuses at once, before any diskette is asked for
    ReadMachine m;
    m.putCatalog(catalogOf(86, 9800));
    m.put("big", data());
    m.start().type(" ");
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(20) + "ANOTHER DISKETTE DIRECTORY IS READ - READ TERMINATED"));
    EXPECT_FALSE(m.transcriptHas("If no more diskettes"));
    EXPECT_FALSE(m.p.catalog.handle);
    EXPECT_EQ(m.fake.title, "") << "no diskette was read";
  }
}

// A diskette without a label asks for one, also with bypass on; what is typed
// keeps only its capitals and digits, and is written to the diskette on "Y".
TEST(ReadDirectories, EnteredLabelsKeepCapitalsAndDigitsOnly) {
  struct Case {
    std::string typed;    // into the label field
    std::string write;    // the answer to the write question
    std::string label;    // currentLabel afterwards
    std::string onImage;  // the image's label afterwards, "" for none
    bool catalogued;
  } cases[] = {
      {"my disk-1\r", "n", "MYDISK1    ", "", true},
      {"my disk-1\r", "y", "MYDISK1    ", "MYDISK1    ", true},
      {"abcdefghijk", "n", "ABCDEFGHIJK", "", true},  // the 11th character ends the entry
      {"abcdefghijk", "Y", "ABCDEFGHIJK", "ABCDEFGHIJK", true},
      {"-\r", "n", blanks(11), "", true},
      {"-\r", "y", blanks(11), "", false},                      // DOS refuses a blank label
      {"\r \r- 9\r", "y", "9          ", "9          ", true},  // empty entries are asked again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "', write '" + c.write + "'");
    ReadMachine m;
    m.p.input.labelBypass = true;
    const std::string image = m.put("disk", unlabelled());
    m.start().enter().type(c.typed).type(c.write).type(" ").esc();  // " ": a key after a message
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(27) + "No Volume Label on diskette"));
    EXPECT_TRUE(m.transcriptHas(blanks(20) + "Enter Volume Label for diskette"));
    EXPECT_TRUE(m.transcriptHas(blanks(18) + "Do you want to write this label to diskette? y/N "));
    EXPECT_EQ(m.p.input.currentLabel, c.label);
    const ImageLabel after = labelOn(image);
    EXPECT_EQ(after.label, c.onImage);
    EXPECT_EQ(after.entries, c.onImage.empty() ? 0 : 1);
    if (c.catalogued) {
      EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
      EXPECT_EQ(m.record(2).text(field::volumeLabel), c.label);
      EXPECT_EQ(m.record(4).text(field::volumeLabel), c.label);
    } else {
      EXPECT_TRUE(m.transcriptHas(blanks(15) + "VOL LABEL WRITE ERROR - INVALID CHAR IN LABEL?"));
      EXPECT_EQ(m.header(), (HeaderCounts{0, 0, 0}));
    }
  }
}

// A labelled diskette: keep the label, or change it, with or without writing it.
TEST(ReadDirectories, ChangingAnExistingLabel) {
  struct Case {
    std::string keys;  // from the change question on
    bool writeAsked;
    std::string onImage;  // the image's label afterwards
    std::string catalogued;
  } cases[] = {
      {"n", false, "DATA       ", "DATA       "},       {"\r", false, "DATA       ", "DATA       "},
      {"yNEW\ry", true, "NEW        ", "NEW        "},  {"yNEW\rn", true, "DATA       ", "NEW        "},
      {"yDATA\ry", true, "DATA       ", "DATA       "},  // the same label again still counts as changed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("keys '" + c.keys + "'");
    ReadMachine m;
    const std::string image = m.put("disk", data());
    int imageWrites = 0;
    m.host.setRule([&](const HostCall& call) {
      imageWrites += call.op == HostOp::Write && call.path == image;
      return HostFault::none();
    });
    m.start().enter().type(c.keys).esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(18) + "Do you want to change this label? y/N (B bypass)"));
    EXPECT_EQ(m.transcriptHas("Do you want to write this label to diskette?"), c.writeAsked);
    EXPECT_EQ(imageWrites > 0, c.keys.back() == 'y');
    const ImageLabel after = labelOn(image);
    EXPECT_EQ(after.label, c.onImage);
    EXPECT_EQ(after.entries, 1);
    EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
    EXPECT_EQ(m.record(4).text(field::volumeLabel), c.catalogued);
    EXPECT_EQ(m.p.input.currentLabel, c.catalogued);
    if (c.keys == "yNEW\ry") {  // the boot sector's label field follows the entry
      const std::vector<uint8_t> bytes = fat::readFile(image);
      EXPECT_EQ(std::string(bytes.begin() + 0x2B, bytes.begin() + 0x2B + 11), "NEW        ");
    }
  }
}

// A refused label write: the message, nothing of that diskette written, the
// image as it was; the next diskette goes on.
TEST(ReadDirectories, ARefusedLabelWriteLeavesTheDisketteUncatalogued) {
  struct Case {
    const char* what;
    ImageBuilder diskette;
    std::string keys;  // from the label questions on
    bool readOnly;
  } cases[] = {
      {"blank label", data(), "y-\ry", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    const std::string image = m.put("01-refused", c.diskette);
    m.put("02-work", work());
    if (c.readOnly)
      fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::vector<uint8_t> before = fat::readFile(image);
    m.start().enter().type(c.keys).type(" ");  // the key after the message
    m.fake.enter().enter().esc();              // the second diskette, its label kept
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(15) + "VOL LABEL WRITE ERROR - INVALID CHAR IN LABEL?"));
    EXPECT_TRUE(fat::readFile(image) == before) << "the image was changed";
    EXPECT_EQ(m.header(), (HeaderCounts{1, 3, 4}));
    EXPECT_EQ(m.record(2).text(field::entryName), "COMMAND COM");
    EXPECT_EQ(m.record(5).text(field::volumeLabel), "WORK       ");
  }
}

// The write question comes only when the root directory can take a label
// entry: a free slot, whatever the number of entries listed.
TEST(ReadDirectories, TheWriteQuestionNeedsRoomForALabelEntry) {
  struct Case {
    const char* what;
    ImageBuilder diskette;
    int files;
    bool asked;
  } cases[] = {
      {"360K root of 112 files", withEntries(ImageBuilder(DiskFormat::k360K), 112), 112, false},
      {"360K root of 111 hidden files and one listed", fullRootOneListed(), 1, false},
      {"1.44M root of 150 files", withEntries(ImageBuilder(DiskFormat::k1440K), 150), 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    const std::string image = m.put("full", c.diskette);
    m.start().enter().type("FULL\r");
    if (c.asked) m.fake.type("y");
    m.fake.esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_EQ(m.transcriptHas("Do you want to write this label"), c.asked);
    EXPECT_EQ(m.header(),
              (HeaderCounts{1, static_cast<int16_t>(c.files), static_cast<int16_t>(c.files + 1)}));
    EXPECT_EQ(m.record(c.files + 2).text(field::volumeLabel), "FULL       ");
    EXPECT_EQ(labelOn(image).entries, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(labelOn(image).label, "FULL       ");
    }
  }
  ReadMachine m;
  m.put("full", withEntries(ImageBuilder(DiskFormat::k360K), 112));
  m.start().enter().type("FULL\r").esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(blanks(15) + "F10111  .DAT      1                 FULL        112"));
}

TEST(ReadDirectories, ADiskFaultWhileWritingTheLabelEndsTheCommand) {
  ReadMachine m;
  const std::string image = m.put("disk", data());
  m.host.setRule([](const HostCall& call) {
    return call.op == HostOp::Write && call.path.ends_with(".img") ? HostFault::fail(EIO) : HostFault::none();
  });
  m.start().enter().type("yNEW\ry");
  EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }), (ProgramError{errcode::kDeviceIo, place::kLabelWrite}));
  EXPECT_EQ(m.header(), (HeaderCounts{0, 0, 0}));
  EXPECT_EQ(labelOn(image).label, "DATA       ");
}

TEST(ReadDirectories, BypassStopsTheLabelQuestion) {
  ReadMachine m;
  m.put("01-work", work());
  m.put("02-data", data());
  m.start().enter().type("b").enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.p.input.labelBypass);
  EXPECT_EQ(m.transcriptCount("Do you want to change this label? y/N (B bypass)"), 1u);
  EXPECT_FALSE(m.transcriptHas("Do you want to write this label"));
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(5).text(field::volumeLabel), "WORK       ");
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
}

// A diskette that cannot be read shows the disk message and writes nothing;
// the next diskette of the pile is read as usual.
TEST(ReadDirectories, ScanErrorsWriteNothingOfThatDiskette) {
  const std::vector<uint8_t> good = fat::mustBuild(work());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool faultOnRoot = false;  // the drive fails when it reads the root directory
  } cases[] = {
      {"not formatted", std::vector<uint8_t>(368640, 0xF6)},
      {"empty file", {}},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 3000)},
      {"read fault", good, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    m.putBytes("01-bad", c.bytes);
    m.put("02-data", data());
    m.host.setRule([&](const HostCall& call) {
      return c.faultOnRoot && call.op == HostOp::Read && call.path.find("01-bad") != std::string::npos &&
                     call.offset > 0
                 ? HostFault::fail(EIO)
                 : HostFault::none();
    });
    m.start().enter().type(" ");  // the disk error, its key
    m.fake.enter().enter().esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_EQ(m.transcriptCount("DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED"), 1u);
    EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
    EXPECT_EQ(m.record(2).text(field::entryName), "A       TXT");
    EXPECT_TRUE(m.record(5).isEndRecord());
    EXPECT_TRUE(m.transcriptHas(" 0  0  0"));  // the prompt came back before the good diskette
  }
}

TEST(ReadDirectories, EmptyDiskettesAndTheEndOfThePileWriteNothing) {
  ReadMachine m;
  m.put("01-empty", ImageBuilder(DiskFormat::k360K).label("EMPTY"));
  m.put("02-data", data());
  m.start().enter().type(" ");  // the empty diskette, its key
  m.fake.enter().enter();       // the data diskette
  m.fake.enter().type(" ");     // the pile is used up: the drive is empty
  m.fake.esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(blanks(27) + "No files on this diskette - bypassed"));
  EXPECT_EQ(m.transcriptCount("DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED"), 1u);
  EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
  EXPECT_EQ(m.record(2).text(field::entryName), "A       TXT");
  EXPECT_TRUE(m.record(5).isEndRecord());
  EXPECT_EQ(m.catalogBytes().size(), 5u * 87);
}

TEST(ReadDirectories, OtherKeysAtTheDiskettePromptAskAgainAndReadNothing) {
  ReadMachine m;
  m.put("01-data", data());
  m.put("02-work", work());
  m.start().type("q").ext(59).enter().enter().esc();  // q, F1, then the first diskette
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
  EXPECT_EQ(m.record(4).text(field::volumeLabel), "DATA       ");
  EXPECT_EQ(m.transcriptCount("If no more diskettes to read, press Escape key"), 4u);
}

// Only a catalog whose header describes its records is extended; any other
// is refused before anything is written, so no entry is ever overwritten.
TEST(ReadDirectories, HeadersThatDescribeTheFileAreExtendedOthersRefused) {
  const std::string entries = catalogOf(2, 2).substr(87);  // four entries and the end record
  struct Case {
    std::string what;
    std::string catalog;
    bool extended;
    int next;
  } cases[] = {
      {"every diskette held one file", catalogOf(2, 2), true, 6},
      {"empty", catalogOf(0, 0), true, 2},
      {"never written", "", true, 2},
      {"counts disagree", headerOf(2, 5, 9) + entries, false, 0},
      {"header of NUL bytes", std::string(87, '\0') + entries, false, 0},
      {"header of blanks", std::string(86, ' ') + "\r" + entries, false, 0},
      {"a count of -1", headerOf(-1, 4, 4) + entries, false, 0},
      {"counts beyond the file", headerOf(2, 10, 12) + entries, false, 0},
      {"beyond the limit", headerOf(1, 9999, 10000) + entries, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    m.putCatalog(c.catalog);
    m.put("disk", data());
    m.start().enter().enter().esc();
    m.fake.type(" ");  // the key after a refusal
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    if (!c.extended) {
      EXPECT_TRUE(m.transcriptHas("Counts in DKEEPFIL.ABC do not agree - catalog not extended"));
      EXPECT_EQ(m.catalogBytes(), c.catalog);
      continue;
    }
    EXPECT_EQ(m.p.input.nextRecord, c.next + 3);
    EXPECT_TRUE(m.record(c.next + 2).isVolumeLabelRecord());
    EXPECT_TRUE(m.record(c.next + 3).isEndRecord());
  }
}

TEST(ReadDirectories, CatalogWriteFailureLeavesTheOldHeaderInForceAndTheDisketteInTheDrive) {
  ReadMachine m;
  m.put("01-work", work());
  m.put("02-data", data());
  m.put("03-more", unlabelled());
  m.start().enter().enter();
  int writes = 0;
  // The first diskette goes through (the new file's header and end record,
  // the end record behind its records, its records, its first entry, the
  // header); the second is cut short in the write of its records.
  m.host.setRule([&](const HostCall& call) {
    if (call.op != HostOp::Write || !call.path.ends_with("DKEEPFIL.ABC")) return HostFault::none();
    return ++writes == 6 + 2 ? HostFault::shortened() : HostFault::none();
  });
  m.fake.enter().enter();
  EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }), (ProgramError{errcode::kDiskFull, place::kCatalogWrite}));
  EXPECT_EQ(m.header(), (HeaderCounts{1, 3, 4}));
  EXPECT_TRUE(m.record(5).isVolumeLabelRecord());
  EXPECT_TRUE(m.record(6).isEndRecord()) << "the header is followed by its end record";
  EXPECT_EQ(m.catalogBytes().size() % 87, 0u) << "no partial record";

  // The diskette whose cataloguing failed is read again, not skipped.
  m.host.clear();
  ASSERT_EQ(m.fake.keysLeft(), 0u);
  m.start().enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A catalog drive that cannot take the diskette's entries fails before any
// question is asked, so no label is written onto a diskette that could not be
// catalogued; neither the diskette nor the catalog changes.
TEST(ReadDirectories, ACatalogThatCannotBeWrittenFailsBeforeAnyQuestion) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(ReadMachine&)> prepare;
    int code;
  } cases[] = {
      {"a catalog whose mode bits forbid writing",
       [](ReadMachine& m) {
         m.putCatalog(catalogOf(1, 1));
         fs::permissions(m.catalogPath(), fs::perms::owner_read | fs::perms::group_read);
       },
       errcode::kWriteProtected},
      {"a new catalog on a drive that cannot be written",
       [](ReadMachine& m) {
         fs::create_directories(m.dir.path() + "/B");
         fs::permissions(m.dir.path() + "/B", fs::perms::owner_read | fs::perms::owner_exec);
       },
       errcode::kWriteProtected},
      {"a catalog drive that is a plain file",
       [](ReadMachine& m) { std::ofstream(m.dir.path() + "/B") << "not a folder"; }, errcode::kPathAccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    const std::string image = m.put("disk", unlabelled());
    const std::vector<uint8_t> before = fat::readFile(image);
    c.prepare(m);
    const std::string catalogBefore = m.catalogBytes();
    m.fake.type("abc");
    EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }), (ProgramError{c.code, place::kCatalogOpen}));
    EXPECT_FALSE(m.transcriptHas("Read directories from drive A or B?"));
    EXPECT_EQ(fat::readFile(image), before);
    EXPECT_EQ(m.catalogBytes(), catalogBefore);
    fs::permissions(m.dir.path() + "/B", fs::perms::owner_all, fs::perm_options::add);
  }
}

// After a refused extension the prompt offers the last one accepted.
TEST(ReadDirectories, ARefusedExtensionNeverBecomesTheDefault) {
  ReadMachine m;
  m.fake.type("a/b").type(" ").esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("DKEEPFIL.A/B is not a valid file name"));
  EXPECT_EQ(m.p.catalog.catalogExt, "");
  m.fake.type("abc").type("a").esc();  // accepted; Esc at the diskette prompt
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  m.fake.type("a/b").type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.p.catalog.catalogExt, "ABC ");
  EXPECT_EQ(m.row(12).substr(17), "Enter file extension for DKEEPFIL.*** ABC");
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The sync after the header that counts a diskette fails: the diskette is in
// the catalog. R says so with a warning and goes on to the next diskette; it
// does not keep the diskette in the drive to catalogue it a second time.
TEST(ReadDirectoriesFaults, AFailedLastSyncIsAWarningAndTheDisketteIsNotCataloguedTwice) {
  ReadMachine m;
  m.put("01-work", work());
  m.put("02-data", data());
  // A new catalog: its header and end record are synced, then the records, the first
  // entry, then the header. (Only the catalog's own syncs count, not those of
  // the deep index beside it.)
  int syncs = 0;
  m.host.setRule([&](const HostCall& c) {
    const bool catalog = c.op == HostOp::Sync && c.path.ends_with("/DKEEPFIL.ABC");
    return catalog && ++syncs == 4 ? HostFault::fail(EIO) : HostFault::none();
  });
  m.start().enter().enter().type(" ").enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("WARNING: DKEEPFIL.ABC holds the new entries, but the last sync failed"));
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(5).text(field::volumeLabel), "WORK       ");
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
}

// R on a new extension makes a catalog of no entries at once: however the
// command is left before a diskette is catalogued, a header with zero counts
// and an end record stay, and a listing of it says there are no records.
TEST(ReadDirectories, ANewCatalogLeftBeforeAnyDisketteStaysWithZeroCounts) {
  struct Case {
    const char* what;
    bool withDiskette;
    std::string keys;  // after the extension and the drive
  } cases[] = {
      {"Esc at the first diskette prompt", true, "\x1b"},
      {"the drive not ready", false, "\r \x1b"},
      {"a refused label write", true, "\ry-\ry \x1b"},
  };
  const CatalogRecord end = endRecord();
  const std::string zeroCounts = headerOf(0, 0, 0) + std::string(end.bytes.data(), 87);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadMachine m;
    if (c.withDiskette) m.put("01-data", data());
    m.start().type(c.keys);
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.hasLine(blanks(18) + "Volume Labels 0  Filenames 0  Total 0"));
    closeAllFiles(m.p);  // as the main menu does
    EXPECT_EQ(m.catalogBytes(), zeroCounts);
    m.p.frame.menuChoice = static_cast<int>(m.p.frame.menuLetters.find('F')) + 1;
    m.fake.type("dabc");
    m.run([&] { listingCommand(m.p); });
    EXPECT_TRUE(m.transcriptHas("No records in file B:DKEEPFIL.ABC"));
  }
}

// The zero-count catalog cannot be written: no empty file is left behind.
TEST(ReadDirectoriesFaults, ANewCatalogThatCannotBeWrittenIsRemoved) {
  ReadMachine m;
  m.put("01-work", work());
  m.host.failNth(HostOp::Write, 1, HostFault::fail(ENOSPC), true, "DKEEPFIL.ABC");
  m.start().enter().enter();
  EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }), (ProgramError{errcode::kDiskFull, place::kCatalogWrite}));
  EXPECT_FALSE(m.transcriptHas("Read directories from drive A or B?"));
  closeAllFiles(m.p);  // as the common error handler does
  EXPECT_FALSE(fs::exists(m.catalogPath()));
}

// A drive folder without write bits is read only, for root too: R refuses
// before it asks anything, and writes nothing.
TEST(ReadDirectoriesFaults, AReadOnlyDriveFolderIsRefusedBeforeAnyQuestion) {
  ReadMachine m;
  m.put("01-work", work());
  m.putCatalog(catalogOf(1, 1));
  fs::permissions(m.dir.path() + "/B", fs::perms::owner_read | fs::perms::owner_exec);
  m.start().enter().enter().esc();
  EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }),
            (ProgramError{errcode::kWriteProtected, place::kCatalogOpen}));
  EXPECT_FALSE(m.transcriptHas("Read directories from drive A or B?"));
  fs::permissions(m.dir.path() + "/B", fs::perms::owner_all);
  EXPECT_EQ(m.catalogBytes(), catalogOf(1, 1));
}

}  // namespace
}  // namespace dk
