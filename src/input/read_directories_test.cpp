#include "input/read_directories.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catalog_file.h"
#include "frame/console.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "input/directory_scan.h"
#include "input/volume_label_writer.h"
#include "platform/dos_files.h"
#include "platform/fake/test_machine.h"

namespace dk {

namespace {

// --- Diskettes for the tests -----------------------------------------------
// Scripted diskettes stand in for the drive: each scan takes the next one.
struct TestEntry {
  std::string name;  // 12-char entry name text, "COMMAND .COM"
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
};
struct TestDiskette {
  std::vector<TestEntry> entries;
  std::string label;  // "" for none
  bool driveError = false;
  bool labelWriteFails = false;
};
struct DisketteFeed {
  std::deque<TestDiskette> queue;
  TestDiskette current;
  std::vector<std::pair<char, std::string>> labelsWritten;

  void scan(ScanArrays& scan) {
    if (queue.empty()) raiseError(errcode::kDiskNotReady, place::kDirectoryScan);
    current = queue.front();
    queue.pop_front();
    if (current.driveError) raiseError(errcode::kDiskNotReady, place::kDirectoryScan);
    size_t n = current.entries.size();
    if (scan.entryNames.size() < n) scan.entryNames.resize(n);
    if (scan.entrySizes.size() < 2 * n) scan.entrySizes.resize(2 * n);
    if (scan.entryDates.size() < n) scan.entryDates.resize(n);
    if (scan.entryTimes.size() < n) scan.entryTimes.resize(n);
    for (size_t i = 0; i < n; ++i) {
      scan.entryNames[i] = current.entries[i].name;
      scan.entrySizes[2 * i] = static_cast<uint16_t>(current.entries[i].size & 0xFFFF);
      scan.entrySizes[2 * i + 1] = static_cast<uint16_t>(current.entries[i].size >> 16);
      scan.entryDates[i] = current.entries[i].date;
      scan.entryTimes[i] = current.entries[i].time;
    }
    if (!current.label.empty()) scan.diskLabel.replace(0, 11, fitLeft(current.label, 11));
    scan.entryCount = static_cast<int>(n);
  }
  bool writeLabel(char drive, const std::string& label) {
    if (current.labelWriteFails) return false;
    labelsWritten.emplace_back(drive, label);
    return true;
  }
};

namespace fs = std::filesystem;

uint16_t dateWord(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t timeWord(int hour, int minute) { return static_cast<uint16_t>((hour << 11) | (minute << 5)); }

TestDiskette work() {
  return {{{"COMMAND .COM", 25307, dateWord(1985, 1, 5), timeWord(15, 5)},
           {"READ    .   ", 70000, dateWord(1984, 12, 24), timeWord(12, 30)},
           {"GAMES   ....", 0, 0, 0}},
          "WORK"};
}
TestDiskette data() { return {{{"A       .TXT", 10, 0, 0}, {"B       .TXT", 20, 0, 0}}, "DATA"}; }
TestDiskette withEntries(int n, std::string label) {
  TestDiskette d;
  for (int i = 0; i < n; ++i) d.entries.push_back({"F" + std::to_string(10000 + i) + "  .DAT", 1, 0, 0});
  d.label = std::move(label);
  return d;
}

struct ReadMachine : TestMachine {
  DosFiles files{DriveMap::defaults(dir.path())};
  DisketteFeed feed;
  ReadMachine() {
    p.platform.files = &files;
    p.input.scanStandIn = [this](Program&, ScanArrays& scan) { feed.scan(scan); };
    p.input.labelWriterStandIn = [this](Program&, char drive, const std::string& label) {
      return feed.writeLabel(drive, label);
    };
  }

  std::string catalogPath() const { return dir.path() + "/B/DKEEPFIL.ABC"; }
  std::string catalogBytes() const {
    std::ifstream in(catalogPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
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
  size_t transcriptCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : p.console.transcript) n += line.find(text) != std::string::npos;
    return n;
  }
};

std::string headerOf(int labels, int filenames, int total) {
  CatalogRecord r = headerRecord(
      {static_cast<int16_t>(labels), static_cast<int16_t>(filenames), static_cast<int16_t>(total)});
  return std::string(r.bytes.data(), 87);
}

TEST(ReadDirectories, TwoDiskettesThenALaterRunExtendsTheCatalog) {
  ReadMachine m;
  m.feed.queue = {work()};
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
  EXPECT_TRUE(m.transcriptHas(std::string(15, ' ') + "COMMAND .COM  25307  1-05-85  3:05P WORK        1"));
  EXPECT_TRUE(m.transcriptHas(std::string(15, ' ') + "GAMES   ....      0                 WORK        3"));
  EXPECT_EQ(m.p.input.currentLabel, "WORK       ");
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);

  // A later run on the same catalog goes on at the end record.
  m.feed.queue = {data()};
  m.fake.enter();  // the extension prompt offers ABC
  m.fake.type("a").enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(6).text(field::entryName), "A       TXT");
  EXPECT_EQ(m.record(7).text(field::entryName), "B       TXT");
  EXPECT_TRUE(m.record(8).isVolumeLabelRecord());
  EXPECT_EQ(m.record(8).text(field::dateText), "     2");
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
  EXPECT_TRUE(m.record(9).isEndRecord());
  EXPECT_TRUE(m.transcriptHas(" 1  3  4 WORK"));  // the status line of the second run
}

TEST(ReadDirectories, DriveQuestion) {
  {  // the catalog drive is refused
    ReadMachine m;
    m.fake.type("abc").type("b").type("x").type("a").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(std::string(25, ' ') + "Drive B in use for DKEEPFIL.***"));
    EXPECT_EQ(m.p.input.readDrive, "A");
    EXPECT_EQ(m.transcriptCount("Read directories from drive A or B? "), 3u);
  }
  {  // 'b' selects B when the catalog lives elsewhere
    ReadMachine m;
    m.p.frame.catalogDrive = "C";
    m.fake.type("abc").type("b").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_EQ(m.p.input.readDrive, "B");
    EXPECT_TRUE(m.screenHas("Ready diskette in drive B before pressing Enter key"));
    EXPECT_EQ(m.attrAt(25, 15), attr::kReverse);
    EXPECT_TRUE(fs::exists(m.dir.path() + "/C/DKEEPFIL.ABC"));
  }
}

TEST(ReadDirectories, TheEntryLimit) {
  struct Case {
    int filenames;  // one diskette label in the header besides
    int filesOnDiskette;
    bool read;
  } cases[] = {{9884, 112, true}, {9885, 1, false}, {9700, 200, true}, {9700, 300, false}};
  for (const auto& c : cases) {
    ReadMachine m;
    int total = c.filenames + 1;
    m.putCatalog(headerOf(1, c.filenames, total));
    m.feed.queue = {withEntries(c.filesOnDiskette, "BIG")};
    m.start().enter().enter().esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu) << "total " << total;
    HeaderCounts expected{1, static_cast<int16_t>(c.filenames), static_cast<int16_t>(total)};
    if (c.read)
      expected = {2, static_cast<int16_t>(c.filenames + c.filesOnDiskette),
                  static_cast<int16_t>(total + c.filesOnDiskette + 1)};
    EXPECT_EQ(m.header(), expected) << "total " << total;
    if (c.read) continue;
    EXPECT_TRUE(
        m.transcriptHas(std::string(20, ' ') + "YOU MAY EXCEED 9,999 VOLUME LABELS AND FILE NAMES IF"))
        << "total " << total << " files " << c.filesOnDiskette;
    EXPECT_EQ(m.catalogBytes().size(), 87u) << "nothing written, total " << total;
  }
  {  // 9,886 refuses at once, before any diskette is asked for
    ReadMachine m;
    m.putCatalog(headerOf(86, 9800, 9886));
    m.start().type(" ");
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(
        m.transcriptHas(std::string(20, ' ') + "ANOTHER DISKETTE DIRECTORY IS READ - READ TERMINATED"));
    EXPECT_FALSE(m.transcriptHas("If no more diskettes"));
    EXPECT_FALSE(m.p.catalog.handle);
  }
}

TEST(ReadDirectories, EnteredLabelsKeepCapitalsAndDigitsOnly) {
  struct Case {
    std::string typed;
    std::string label;
  } cases[] = {{"my disk-1\r", "MYDISK1    "}, {"-\r", std::string(11, ' ')}, {"abcdefghijk", "ABCDEFGHIJK"}};
  for (const auto& c : cases) {
    ReadMachine m;
    m.p.input.labelBypass = true;  // a diskette without label asks all the same
    m.feed.queue = {data()};
    m.feed.queue.front().label = "";
    m.start().enter().type(c.typed).type("n").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu) << c.typed;
    EXPECT_TRUE(m.transcriptHas(std::string(27, ' ') + "No Volume Label on diskette")) << c.typed;
    EXPECT_EQ(m.p.input.currentLabel, c.label) << c.typed;
    EXPECT_EQ(m.record(4).text(field::volumeLabel), c.label) << c.typed;
    EXPECT_TRUE(m.transcriptHas("Do you want to write this label to diskette? y/N")) << c.typed;
    EXPECT_TRUE(m.feed.labelsWritten.empty());
  }
}

TEST(ReadDirectories, ChangedLabelIsWrittenOrTheDisketteIsNotCatalogued) {
  {  // "Y", the same label again: still changed, so the write question comes
    ReadMachine m;
    m.feed.queue = {data()};
    m.start().enter().type("y").type("DATA\r").type("y").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    ASSERT_EQ(m.feed.labelsWritten.size(), 1u);
    EXPECT_EQ(m.feed.labelsWritten[0], (std::pair<char, std::string>{'A', "DATA       "}));
    EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
  }
  {  // a refused write: message, nothing of the diskette written, the next one goes on
    ReadMachine m;
    m.feed.queue = {data(), work()};
    m.feed.queue.front().labelWriteFails = true;
    m.start().enter().type("y").type("NEW\r").type("y").type(" ");  // key after the error message
    m.fake.enter().enter().esc();                                   // the second diskette
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(std::string(15, ' ') + "VOL LABEL WRITE ERROR - INVALID CHAR IN LABEL?"));
    EXPECT_EQ(m.header(), (HeaderCounts{1, 3, 4}));
    EXPECT_EQ(m.record(2).text(field::entryName), "COMMAND COM");
  }
  {  // a full root directory takes no label entry: the question is not asked
    ReadMachine m;
    m.feed.queue = {withEntries(112, "")};
    m.start().enter().type("FULL\r").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_FALSE(m.transcriptHas("Do you want to write this label"));
    EXPECT_EQ(m.header(), (HeaderCounts{1, 112, 113}));
    EXPECT_TRUE(m.transcriptHas(" 112"));
  }
}

TEST(ReadDirectories, BypassStopsTheLabelQuestion) {
  ReadMachine m;
  m.feed.queue = {work(), data()};
  m.start().enter().type("b").enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.p.input.labelBypass);
  EXPECT_EQ(m.transcriptCount("Do you want to change this label? y/N (B bypass)"), 1u);
  EXPECT_EQ(m.header(), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.record(8).text(field::volumeLabel), "DATA       ");
}

TEST(ReadDirectories, ScanErrorsAndEmptyDiskettesWriteNothing) {
  ReadMachine m;
  TestDiskette broken = work();
  broken.driveError = true;
  m.feed.queue = {broken, TestDiskette{{}, "EMPTY"}, data()};
  m.start().enter().type(" ");  // the disk error, its key
  m.fake.enter().type(" ");     // the empty diskette, its key
  m.fake.enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED"));
  EXPECT_TRUE(m.transcriptHas(std::string(27, ' ') + "No files on this diskette - bypassed"));
  EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
  EXPECT_EQ(m.record(2).text(field::entryName), "A       TXT");
  EXPECT_TRUE(m.record(5).isEndRecord());
}

TEST(ReadDirectories, OtherKeysAtTheDiskettePromptAskAgain) {
  ReadMachine m;
  m.feed.queue = {data()};
  m.start().type("q").enter().enter().esc();
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.header(), (HeaderCounts{1, 2, 3}));
  EXPECT_TRUE(m.feed.queue.empty());
}

TEST(ReadDirectories, HeadersThatAgreeAreExtendedOthersRefused) {
  struct Case {
    std::string header;
    bool extended;
    int next;
  } cases[] = {
      {headerOf(2, 2, 4), true, 6},      // every diskette held one file
      {headerOf(0, 0, 0), true, 2},      // empty
      {std::string(87, '\0'), true, 2},  // never written
      {headerOf(2, 5, 9), false, 0},     // counts disagree
      {headerOf(-1, 4, 4), true, 6},     // a count below 0 is taken as 0
      {headerOf(1, 9999, 10000), false, 0},
  };
  for (const auto& c : cases) {
    ReadMachine m;
    std::string old = c.header + headerOf(0, 0, 0) + std::string(87 * 4, 'e');
    m.putCatalog(old);
    m.feed.queue = {data()};
    m.start().enter().enter().esc();
    m.fake.type(" ");  // the key after a refusal
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    if (!c.extended) {
      EXPECT_TRUE(m.transcriptHas("do not agree - catalog not extended"));
      EXPECT_EQ(m.catalogBytes(), old);
      continue;
    }
    EXPECT_EQ(m.p.input.nextRecord, c.next + 3);
    EXPECT_TRUE(m.record(c.next + 2).isVolumeLabelRecord());
    EXPECT_TRUE(m.record(c.next + 3).isEndRecord());
  }
}

TEST(ReadDirectories, CatalogWriteFailureLeavesTheOldHeaderInForce) {
  ReadMachine m;
  m.feed.queue = {work(), data()};
  m.start().enter().enter();
  int writes = 0;
  // The first diskette goes through; the second fails at its second record.
  m.files.setFaultHook([&](FileOp op, const std::string&) {
    if (op != FileOp::Write) return InjectedFault::None;
    return ++writes == 6 + 2 ? InjectedFault::ShortWrite : InjectedFault::None;
  });
  m.fake.enter().enter();
  try {
    m.runCommand();
    ADD_FAILURE() << "no error raised";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kDiskFull);
    EXPECT_EQ(e.place, place::kCatalogWrite);
  }
  EXPECT_EQ(m.header(), (HeaderCounts{1, 3, 4}));
  EXPECT_TRUE(m.record(5).isVolumeLabelRecord());
}

}  // namespace
}  // namespace dk
