#include "input/foreign_conversion.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catalog_record.h"
#include "dta_fixture.h"
#include "faulty_host_files.h"
#include "frame/console.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "input/dta_catalog.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {

namespace {

namespace fs = std::filesystem;

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string bytesOf(const std::vector<CatalogRecord>& records) {
  std::string out;
  for (const CatalogRecord& r : records) out.append(r.bytes.data(), r.bytes.size());
  return out;
}

// The example of two diskettes: three files on DISK01, two on DISK02.
std::string twoDiskettes(const std::string& end = "\r\n") {
  return dtaFileOf(
      {
          dtaLine({"COMMAND", "COM", "DISK01", "SHOP", "OS", "Command interpreter", "DOS", "01", "05", "85",
                   "25307"}),
          dtaFile("AUTOEXEC", "BAT", "DISK01", "128"),
          dtaFile("WS", "COM", "DISK01", "20992"),
          dtaFile("GAME", "EXE", "DISK02", "362496"),
          dtaFile("README", "", "DISK02", "4"),
      },
      end);
}

struct ConversionMachine : TestMachine {
  ConversionMachine() { p.frame.conversionEnabled = true; }

  // A file on drive `drive` under its host name.
  void put(char drive, const std::string& hostName, const std::string& bytes) const {
    std::ofstream(driveFolder(drive) + "/" + hostName, std::ios::binary) << bytes;
  }
  std::string catalogPath(const std::string& ext = "ABC") const { return dir.path() + "/B/DKEEPFIL." + ext; }
  std::string catalogBytes(const std::string& ext = "ABC") const { return readFile(catalogPath(ext)); }
  bool catalogExists(const std::string& ext = "ABC") const { return fs::exists(catalogPath(ext)); }

  RunEnd runCommand() {
    return run([&] { foreignConversion(p); });
  }
  size_t transcriptCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : fake.lines) n += line.find(text) != std::string::npos;
    return n;
  }
  bool hasLine(const std::string& text) const {
    for (const auto& line : fake.lines)
      if (line == text) return true;
    return false;
  }
  // The two rows a record takes on the screen, as the transcript keeps them.
  bool showsRecord(const CatalogRecord& r) const {
    const std::string text = r.text(field::recordText);
    for (size_t i = 0; i + 1 < fake.lines.size(); ++i)
      if (fake.lines[i] == trimRight(text.substr(0, 80)) &&
          fake.lines[i + 1] == trimRight(text.substr(80, 6)))
        return true;
    return false;
  }
};

TEST(ForeignConversion, ConvertsTheFileIntoACatalog) {
  ConversionMachine m;
  const std::string file = twoDiskettes();
  m.put('A', "MYDISKS.DTA", file);
  m.p.sort.sortOrder = SortOrder::FilenameOrder;
  m.fake.type("a:mydisks").enter().type("abc").type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);

  const DtaCatalog expected = convertDta(file);
  ASSERT_EQ(expected.records.size(), 9u);
  EXPECT_EQ(m.catalogBytes(), bytesOf(expected.records));
  const std::string bytes = m.catalogBytes();
  auto record = [&](int n) { return bytes.substr(static_cast<size_t>(n - 1) * 87, 87); };
  EXPECT_EQ(record(1), headerRecord({2, 5, 7}).text(field::recordText));
  EXPECT_EQ(record(2).substr(0, 30), " COMMAND COM 25307010585     D");
  EXPECT_EQ(record(5), volumeLabelRecord(3, 46427, "DISK01").text(field::recordText));
  EXPECT_EQ(record(8), volumeLabelRecord(2, 362500, "DISK02").text(field::recordText));
  EXPECT_EQ(record(9), endRecord().text(field::recordText));

  // The state later commands see (the counts they read from the header above).
  EXPECT_EQ(m.p.catalog.catalogExt, "ABC ");
  EXPECT_EQ(m.p.catalog.catalogFileName, "B:DKEEPFIL.ABC ");
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
  EXPECT_EQ(m.p.input.currentLabel, "DISK02     ");
  EXPECT_FALSE(m.p.catalog.handle);

  // The screen: both questions, every record after the one before, the end
  // record, then the header, then the way back to the menu.
  EXPECT_TRUE(m.transcriptHas(blanks(18) + "Enter DR:FILENAME for DTA file a:mydisks"));
  EXPECT_TRUE(m.hasLine(""));
  EXPECT_TRUE(m.transcriptHas(blanks(18) + "Enter file extension for DKEEPFIL.*** abc"));
  for (const CatalogRecord& r : expected.records) EXPECT_TRUE(m.showsRecord(r)) << r.text(field::recordText);
  EXPECT_TRUE(m.hasLine(" COMMAND COM 25307010585     DISK01     OSCommand interpreter         DOS     SH"));
  EXPECT_TRUE(m.hasLine("OP"));
  EXPECT_TRUE(m.hasLine("\\END OF FILE"));
  const auto& t = m.fake.lines;
  size_t end = 0, header = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "\\END OF FILE") end = i;
    if (t[i] == blanks(17) + "5     7    2") header = i;
  }
  EXPECT_GT(end, 0u);
  EXPECT_EQ(header, end + 2) << "the header is shown after the end record";
  EXPECT_TRUE(m.screenHas("Press any key for MENU"));
  EXPECT_FALSE(m.transcriptHas("CONVERSION STOPPED"));
  EXPECT_FALSE(m.transcriptHas("WERE CUT"));
}

TEST(ForeignConversion, ReplacesTheOldCatalogWhole) {
  ConversionMachine m;
  std::vector<CatalogRecord> old = {headerRecord({1, 30, 31})};
  for (int i = 0; i < 30; ++i) old.push_back(fileRecord("OLD" + std::to_string(i), "DAT", 1, 0, 0, "OLD"));
  old.push_back(volumeLabelRecord(30, 30, "OLD"));
  old.push_back(endRecord());
  m.put('B', "DKEEPFIL.ABC", bytesOf(old));
  m.p.catalog.catalogExt = "ABC ";
  m.put('B', "MYDISKS.DTA", twoDiskettes());
  m.fake.type("b:mydisks").enter().enter().type(" ");  // Enter takes the offered extension ABC
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.catalogBytes(), bytesOf(convertDta(twoDiskettes()).records)) << "no old records stay behind";
}

TEST(ForeignConversion, LineEndsOfEitherKindGiveTheSameCatalog) {
  std::string catalogs[2];
  const std::string ends[2] = {"\r", "\r\n"};
  for (int i = 0; i < 2; ++i) {
    ConversionMachine m;
    m.put('A', "MYDISKS.DTA", twoDiskettes(ends[i]));
    m.fake.type("a:mydisks").enter().type("abc").type(" ");
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    catalogs[i] = m.catalogBytes();
  }
  EXPECT_EQ(catalogs[0], catalogs[1]);
  EXPECT_EQ(catalogs[0].size(), 9u * 87);
}

TEST(ForeignConversion, FileNames) {
  struct Case {
    const char* entry;
    bool valid;
    char drive;
    const char* dosName;
  } cases[] = {
      {"B:MYDISKS", true, 'B', "MYDISKS.DTA"},
      {"B:CAT.OLD", true, 'B', "CAT.OLD"},
      {"F:A", true, 'F', "A.DTA"},
      {"A:CAT.", true, 'A', "CAT"},
      {"A:12345678", true, 'A', "12345678.DTA"},
      {"MYDISKS", true, 'C', "MYDISKS.DTA"},  // no drive: the default drive
      {"G:MYDISKS", false, 'G', ""},
      {"1:MYDISKS", false, '1', ""},
      {"B:../X", false, 'B', ""},
      {"B:..\\X", false, 'B', ""},
      {"B:..", false, 'B', ""},
      {"B:/ETC", false, 'B', ""},
      {"B:A/B", false, 'B', ""},
      {"B:A\\B", false, 'B', ""},
      {"B:MY DISK", false, 'B', ""},
      {"B:A*B", false, 'B', ""},
      {"B:A?", false, 'B', ""},
      {"B:C:X", false, 'B', ""},
      {"B:.DTA", false, 'B', ""},
      {"B:A.B.C", false, 'B', ""},
      {"B:A.ABCD", false, 'B', ""},
      {"B:123456789", false, 'B', ""},
      {"B:A\x01", false, 'B', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const DtaFileName n = dtaFileNameFor(c.entry, 'C');
    EXPECT_EQ(n.valid, c.valid);
    EXPECT_EQ(n.drive, c.drive);
    if (c.valid) {
      EXPECT_EQ(n.dosName, c.dosName);
    }
  }
}

TEST(ForeignConversion, AnEntryWithItsOwnExtensionOpensThatFile) {
  ConversionMachine m;
  m.put('B', "cat.old", twoDiskettes());  // DOS names are found whatever their case on the host
  m.put('B', "CAT.DTA", dtaFileOf({dtaFile("WRONG", "", "FILE", "1")}));
  m.fake.type("b:cat.old").enter().type("xyz").type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.catalogBytes("XYZ"), bytesOf(convertDta(twoDiskettes()).records));
}

TEST(ForeignConversion, AMissingFileIsReportedAndAskedAgain) {
  ConversionMachine m;
  m.put('B', "MYDISKS.DTA", twoDiskettes());
  m.fake.type("b:nofile").enter();
  ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);  // waiting at the message
  EXPECT_EQ(m.row(1), blanks(18) + "Enter DR:FILENAME for DTA file b:nofile");
  EXPECT_EQ(m.row(2), "");
  EXPECT_EQ(m.row(3), blanks(27) + "NO B:NOFILE  .DTA ON DRIVE");
  EXPECT_EQ(m.row(5), blanks(25) + "Press any key to continue");
  EXPECT_GE(m.fake.beeps, 1);

  // A key, and the name is asked again on a cleared screen.
  m.fake.lines.clear();
  m.fake.type("b:nofile").enter().type(" ").type("b:mydisks").enter().type("abc").type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.transcriptCount("Enter DR:FILENAME for DTA file"), 2u);
  EXPECT_EQ(m.catalogBytes().size(), 9u * 87);
}

// Names that could reach outside the drive's folder, or that DOS refuses,
// are reported as missing files and never opened, even where a host file
// would answer to them.
TEST(ForeignConversion, ARefusedNameIsReportedAsMissing) {
  struct Case {
    const char* entry;
    const char* shown;
  } cases[] = {
      {"b:../x", "NO B:../X    .DTA ON DRIVE"},    {"b:..\\x", "NO B:..\\X    .DTA ON DRIVE"},
      {"g:x", "NO G:X       .DTA ON DRIVE"},       {"b:a*b", "NO B:A*B     .DTA ON DRIVE"},
      {"b:my disk", "NO B:MY DISK .DTA ON DRIVE"}, {"b:x/x", "NO B:X/X     .DTA ON DRIVE"},
      {"b:x.dta/", "NO B:X.DTA/  .DTA ON DRIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ConversionMachine m;
    std::ofstream(m.dir.path() + "/X.DTA", std::ios::binary) << twoDiskettes();  // beside drive B's folder
    fs::create_directories(m.driveFolder('B') + "/X");
    std::ofstream(m.driveFolder('B') + "/X/X.DTA", std::ios::binary) << twoDiskettes();
    m.fake.type(c.entry).enter().type(" ").esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.hasLine(blanks(27) + c.shown));
    EXPECT_EQ(m.transcriptCount("Enter file extension"), 0u);
    EXPECT_FALSE(m.catalogExists());
  }
}

TEST(ForeignConversion, EntriesOfTheWrongLengthAreAskedAgain) {
  ConversionMachine m;
  m.fake.type("ab").enter().enter().esc();  // two characters, then none
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.transcriptCount("Enter DR:FILENAME for DTA file"), 3u);
  EXPECT_FALSE(m.transcriptHas("ON DRIVE"));
}

TEST(ForeignConversion, EscAtEitherPromptWritesNothing) {
  {
    ConversionMachine m;
    m.fake.esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_FALSE(fs::exists(m.dir.path() + "/B"));
  }
  {
    ConversionMachine m;
    m.put('A', "MYDISKS.DTA", twoDiskettes());
    m.p.catalog.catalogExt = "OLD ";
    m.p.sort.sortOrder = SortOrder::FilenameOrder;
    m.fake.type("a:mydisks").enter().esc();
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(18) + "Enter file extension for DKEEPFIL.***"));
    EXPECT_FALSE(fs::exists(m.dir.path() + "/B"));
    EXPECT_EQ(m.p.catalog.catalogExt, "OLD ");
    EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
    EXPECT_FALSE(m.p.catalog.handle);
  }
}

TEST(ForeignConversion, ExtensionPrompt) {
  ConversionMachine m;
  m.put('A', "MYDISKS.DTA", twoDiskettes());
  // Nothing, then an extension DOS refuses, then a good one.
  m.fake.type("a:mydisks").enter().enter().type("a*b").type("n1").enter().type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.transcriptCount("Enter file extension for DKEEPFIL.***"), 3u);
  EXPECT_TRUE(m.hasLine(blanks(18) + "DKEEPFIL.A*B is not a valid file name"));
  EXPECT_EQ(m.p.catalog.catalogExt, "N1  ");
  EXPECT_TRUE(m.catalogExists("N1"));
  EXPECT_FALSE(m.catalogExists("A*B"));
}

TEST(ForeignConversion, AFileWithNoConvertibleLinesGivesAnEmptyCatalog) {
  ConversionMachine m;
  m.put('A', "EMPTY.DTA", dtaFileOf({"\\ nothing here", "        ", "short"}));
  m.fake.type("a:empty").enter().type("abc").type(" ");
  ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
  EXPECT_EQ(m.catalogBytes(), bytesOf({headerRecord({0, 0, 0}), endRecord()}));
}

// Bad input converts or stops with a message; it never crashes or hangs.
TEST(ForeignConversion, BadInput) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  const std::string longLine = dtaFile("LONG", "TXT", "DISK01", "1") + std::string(300, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    HeaderCounts counts;
    bool cutNote;
  } cases[] = {
      {"binary bytes", binary, convertDta(binary).counts, convertDta(binary).linesCut > 0},
      {"NUL bytes", std::string(2000, '\0'), {1, 1, 2}, true},
      {"no carriage return at all", std::string(100000, 'A'), {1, 1, 2}, true},
      {"a last line without its carriage return",
       twoDiskettes() + dtaFile("LAST", "", "DISK02", "1"),
       {2, 6, 8},
       false},
      {"a line longer than 255 characters",
       dtaFileOf({longLine, dtaFile("NEXT", "", "DISK01", "1")}),
       {1, 2, 3},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionMachine m;
    m.put('A', "BAD.DTA", c.bytes);
    m.fake.type("a:bad").enter().type("abc").type(" ");
    ASSERT_EQ(m.runCommand(), RunEnd::BackToMenu);
    const std::string bytes = m.catalogBytes();
    ASSERT_EQ(bytes.size() % 87, 0u);
    CatalogRecord header;
    bytes.copy(header.bytes.data(), 87, 0);
    EXPECT_EQ(readHeaderCounts(header), c.counts);
    EXPECT_EQ(bytes.size(), (static_cast<size_t>(c.counts.totalCount) + 2) * 87);
    EXPECT_EQ(m.transcriptHas("LINES LONGER THAN 255 CHARACTERS WERE CUT:"), c.cutNote);
  }
}

TEST(ForeignConversion, TheLimitStopsTheConversionAndSaysSo) {
  ConversionMachine m;
  m.put('A', "HUGE.DTA", dtaFileOf(dtaFiles(10000, "F", "ONE", "1")));
  m.fake.type("a:huge").enter().type("abc");
  ASSERT_EQ(m.runCommand(), RunEnd::ScriptExhausted);  // at "Press any key for MENU"
  EXPECT_EQ(m.row(16), "\\END OF FILE");
  EXPECT_EQ(m.row(18), blanks(14) + "9997  9998    1");  // the header
  EXPECT_EQ(m.row(19), "");
  EXPECT_EQ(m.row(20), blanks(20) + "A CATALOG HOLDS NO MORE THAN 9,998 VOLUME LABELS AND");
  EXPECT_EQ(m.row(21), blanks(20) + "FILE NAMES - CONVERSION STOPPED AT LINE 9998");
  EXPECT_EQ(m.row(22), "");
  EXPECT_EQ(m.row(23), "");
  EXPECT_EQ(m.row(24), blanks(27) + "Press any key for MENU");
  const std::string bytes = m.catalogBytes();
  ASSERT_EQ(bytes.size(), 10000u * 87);
  EXPECT_EQ(bytes.substr(0, 87), headerRecord({1, 9997, 9998}).text(field::recordText));
  EXPECT_EQ(bytes.substr(size_t{9998} * 87, 87),
            volumeLabelRecord(9997, 9997, "ONE").text(field::recordText));
  EXPECT_EQ(bytes.substr(size_t{9999} * 87, 87), endRecord().text(field::recordText));
}

// The new catalog is written beside the old one and renamed into place: a
// failure at any step leaves the old catalog as it was, and no side file.
TEST(ForeignConversion, AWriteFailureLeavesTheOldCatalogIntact) {
  struct Case {
    HostOp op;
    HostFault fault;
    int code;
  } cases[] = {
      {HostOp::Write, HostFault::shortened(), errcode::kDiskFull},
      {HostOp::Write, HostFault::fail(ENOSPC), errcode::kDiskFull},
      {HostOp::Sync, HostFault::fail(EIO), errcode::kDeviceIo},
      {HostOp::Rename, HostFault::fail(ENOMEDIUM), errcode::kDiskNotReady},
  };
  const std::string old = bytesOf({headerRecord({1, 1, 2}), fileRecord("OLD", "DAT", 1, 0, 0, "OLD"),
                                   volumeLabelRecord(1, 1, "OLD"), endRecord()});
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    ConversionMachine m;
    m.put('B', "DKEEPFIL.ABC", old);
    m.put('A', "MYDISKS.DTA", twoDiskettes());
    m.host.setRule([&](const HostCall& call) { return call.op == c.op ? c.fault : HostFault::none(); });
    m.fake.type("a:mydisks").enter().type("abc");
    try {
      m.runCommand();
      ADD_FAILURE() << "no error raised";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.place, place::kConversionWrite);
    }
    m.host.clear();
    EXPECT_EQ(m.catalogBytes(), old);
    for (const auto& entry : fs::directory_iterator(m.driveFolder('B')))
      EXPECT_TRUE(entry.path().filename() == "DKEEPFIL.ABC") << entry.path();
    EXPECT_TRUE(m.transcriptHas("\\END OF FILE")) << "the records were shown before the write";
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A catalog file is absent or whole: a conversion into a new catalog that
// fails leaves no empty file behind.
TEST(ConversionFaults, AFailedConversionIntoANewCatalogLeavesNoFile) {
  ConversionMachine m;
  m.put('A', "MYDISKS.DTA", twoDiskettes());
  m.host.failNth(HostOp::Write, 1, HostFault::fail(ENOSPC), true, ".dirkeep-");
  m.fake.type("a:mydisks").enter().type("abc");
  EXPECT_EQ(errorRaisedBy([&] { m.runCommand(); }),
            (ProgramError{errcode::kDiskFull, place::kConversionWrite}));
  closeAllFiles(m.p);  // as the common error handler does
  EXPECT_FALSE(m.catalogExists());
}

}  // namespace
}  // namespace dk
