// The listing command as the user meets it: answers typed, the catalog on
// drive B, the printer's bytes and the screen read back.
#include "listing/listing_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "sort/sort_index.h"

namespace dk {

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string padded(const std::string& s, size_t width) { return s + blanks(width - s.size()); }
const std::string kCrLf = "\r\n";

CatalogRecord file(const char* name, const char* ext, uint32_t size, const char* date, const char* time,
                   const char* label) {
  CatalogRecord r = fileRecord(name, ext, size, 0, 0, label);
  r.setLeft(field::dateText, date);
  r.setRight(field::timeText, time);
  return r;
}

// Two diskettes: WORK with COMMAND.COM (described) and README.TXT, GAMES
// with PLAY.BAT (marked for erasure).
std::vector<CatalogRecord> twoDiskettes() {
  CatalogRecord command = file("COMMAND", "COM", 25307, " 30785", "1200P", "WORK");
  command.setLeft(field::categoryCode, "DS");
  command.setLeft(field::description, "Command interpreter");
  command.setLeft(field::partOf, "DOS 3.1");
  command.setLeft(field::origin, "IBM");
  CatalogRecord play = file("PLAY", "BAT", 48, " 20285", " 805P", "GAMES");
  play.bytes[0] = 'D';
  return {command, file("README", "TXT", 2240, " 11585", " 800A", "WORK"),
          volumeLabelRecord(2, 362496, "WORK"), play, volumeLabelRecord(1, 1578, "GAMES")};
}

const std::string kCommandLine = "COMMAND .COM 25307  3-07-85 12:00P WORK" + blanks(8) + "DS " +
                                 padded("Command interpreter", 28) + "DOS 3.1  IBM     ";
const std::string kPlayLine =
    "PLAY    .BAT    48  2-02-85  8:05P GAMES" + blanks(7) + blanks(3) + blanks(28) + blanks(17);
const std::string kReadmeLine =
    "README  .TXT  2240  1-15-85  8:00A WORK" + blanks(8) + blanks(3) + blanks(28) + blanks(17);

// A printer that is not ready for its first `notReadyOpens` opens, and whose
// writes fail once `writesBeforeFailing` writes have gone through (-1: never).
struct FlakyPrinter : Printer {
  int notReadyOpens = 0;
  int writesBeforeFailing = -1;
  int opens = 0, closes = 0;
  bool isOpen = false;
  std::string printed;
  Status open() override {
    isOpen = ++opens > notReadyOpens;
    return isOpen ? Status::ok() : failure();
  }
  Status write(std::string_view bytes) override {
    if (!isOpen || writesBeforeFailing == 0) return failure();
    if (writesBeforeFailing > 0) --writesBeforeFailing;
    printed.append(bytes);
    return Status::ok();
  }
  bool closeFails = false;  // a command that ended with an error
  Status close() override {
    ++closes;
    isOpen = false;
    return closeFails ? failure() : Status::ok();
  }
  std::string why;  // what it says of its failures
  Status failure() const { return Status::fileFailure(FileError::None, why); }
};

struct ListingMachine : CatalogMachine {
  FlakyPrinter printer;
  explicit ListingMachine(const std::vector<CatalogRecord>& entries = twoDiskettes()) {
    put(entries);
    p.platform.printer = &printer;
    fake.time = LocalTime{1985, 6, 2, 9, 14, 5, 0};
  }
  // Runs the command of menu key `key` with the answers typed one by one.
  RunEnd list(char key, const std::string& answers) {
    command(key);
    fake.type(answers);
    return run([&] { listingCommand(p); });
  }
  // The index already in the order the command needs, so that no sort reads keys typed ahead.
  void sortedFor(char key) {
    open();
    command(key);
    run([&] { ensureSortOrder(p); });
  }
  // Row number (1-25) of the first row containing `text`, 0 when none.
  int rowOf(const std::string& text) const {
    for (int r = 1; r <= kScreenRows; ++r)
      if (row(r).find(text) != std::string::npos) return r;
    return 0;
  }
};

std::string heading(int indent, int page) {
  return "B:DKEEPFIL.TST " + blanks(static_cast<size_t>(indent)) +
         "DIRKEEP FILE DIRECTORY 06-02-1985 09:14:05" + kCrLf + blanks(static_cast<size_t>(indent)) +
         "Page " + std::to_string(page) + " " + kCrLf + kCrLf;
}
const std::string kTotals = kCrLf + "Number filenames listed 3  diskettes 2  total 5 " + kCrLf;

TEST(ListingCommand, PrintsTheFilenameListingByteForByte) {
  ListingMachine m;
  // Printer, one wide, extension TST, a key at the top of page, the default Y to skip to the top.
  EXPECT_EQ(m.list('F', "p1tst \r"), RunEnd::BackToMenu);
  EXPECT_EQ(m.printer.printed, "\x0f" + heading(13, 1) + kCommandLine + kCrLf + kPlayLine + kCrLf +
                                   kReadmeLine + kCrLf + kTotals + "\f\x1b@");
  EXPECT_EQ(kCommandLine.size(), 95u);
  EXPECT_EQ(kPlayLine.size(), 95u);
  EXPECT_FALSE(m.printer.isOpen);
  EXPECT_TRUE(m.screenHas("Skip to Top-Of-Page? - n/Y"));
  EXPECT_EQ(m.row(7).find("Skip to Top-Of-Page"), 23u);
  EXPECT_EQ(m.fake.keysLeft(), 0u);
}

TEST(ListingCommand, PrintsTheVolumeLabelListingThreeWideByteForByte) {
  ListingMachine m;
  m.p.frame.printerHasElite = true;  // three wide is condensed all the same
  EXPECT_EQ(m.list('V', "p3tst n"), RunEnd::BackToMenu);
  const std::string play = "PLAY    .BAT     48  2-02-85  8:05P";
  const std::string command = "COMMAND .COM  25307  3-07-85 12:00P";
  const std::string readme = "README  .TXT   2240  1-15-85  8:00A";
  EXPECT_EQ(m.printer.printed,
            "\x0f" + heading(28, 1) +                                                                  //
                "GAMES            1   1578    " + blanks(28) + kCrLf +                                 //
                blanks(8) + play + blanks(5) + blanks(35) + blanks(5) + blanks(35) + kCrLf +           //
                "WORK             2 362496    " + blanks(28) + kCrLf +                                 //
                blanks(8) + command + blanks(5) + readme + blanks(5) + blanks(35) + kCrLf + kTotals +  //
                "\x1b@");  // the skip to the top of page declined
}

TEST(ListingCommand, OneWideOnAnElitePrinterUsesEliteAndTheVolumeLabelOrder) {
  ListingMachine m;
  m.p.frame.printerHasElite = true;
  EXPECT_EQ(m.list('V', "p1tst \r"), RunEnd::BackToMenu);
  const std::string& out = m.printer.printed;
  ASSERT_EQ(out.substr(0, 2), "\x1bM");
  const std::string gamesLine = "    DISK       1578       1" + blanks(8) + "GAMES";
  const size_t games = out.find(gamesLine), play = out.find(kPlayLine),
               work = out.find("    DISK     362496"), command = out.find(kCommandLine),
               readme = out.find(kReadmeLine);
  ASSERT_NE(games, std::string::npos);
  EXPECT_TRUE(games < play && play < work && work < command && command < readme);
  EXPECT_EQ(out.substr(out.size() - 2 - kTotals.size() - 1), kTotals + "\f\x1b@");
}

TEST(ListingCommand, TheScreenListingShowsAMarkedEntryInReverseVideo) {
  ListingMachine m;
  EXPECT_EQ(m.list('F', "dtst"), RunEnd::ScriptExhausted);  // waiting at "Press any key for MENU"
  EXPECT_TRUE(m.screenHas("Press any key for MENU"));
  const int play = m.rowOf("PLAY    .BAT");
  ASSERT_GT(play, 0);
  EXPECT_EQ(m.attrAt(play, 1), attr::kReverse);
  EXPECT_EQ(m.attrAt(play, 79), attr::kReverse);
  EXPECT_EQ(m.attrAt(play + 1, 49), attr::kNormal);
  EXPECT_EQ(m.attrAt(play + 1, 50), attr::kReverse);
  EXPECT_EQ(m.attrAt(play + 1, 68), attr::kReverse);
  EXPECT_EQ(m.attrAt(play + 1, 69), attr::kNormal);
  const int command = m.rowOf("COMMAND .COM");
  ASSERT_GT(command, 0);
  EXPECT_EQ(m.attrAt(command, 1), attr::kNormal);
  EXPECT_EQ(m.row(command + 1), blanks(50) + "DOS 3.1  IBM");
  EXPECT_TRUE(m.transcriptHas("Number filenames listed 3  diskettes 2  total 5"));
  EXPECT_EQ(m.row(25).substr(7, 17), " Press Esc to can");
  EXPECT_TRUE(m.printer.printed.empty());
  EXPECT_EQ(m.printer.opens, 0);
  EXPECT_FALSE(m.transcriptHas("Print 3 wide"));  // the screen is never asked for a width
}

TEST(ListingCommand, AnyAnswerButPIsTheScreenAndAnyButThreeIsOneWide) {
  ListingMachine m;
  EXPECT_EQ(m.list('F', "xtst"), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.printer.opens, 0);
  ListingMachine n;
  EXPECT_EQ(n.list('F', "p7tst \r"), RunEnd::BackToMenu);
  EXPECT_NE(n.printer.printed.find(kCommandLine), std::string::npos);
}

TEST(ListingCommand, AKeyPausesTheListingAndAnotherResumesIt) {
  ListingMachine m;
  m.sortedFor('F');
  m.fake.type("dtst").keyAhead(charKey('x')).type("y ");
  EXPECT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);
  EXPECT_FALSE(m.transcriptHas("DISPLAY/PRINT ABORTED"));
  EXPECT_TRUE(m.transcriptHas("README  .TXT"));
  EXPECT_EQ(m.fake.keysLeft(), 0u);
}

TEST(ListingCommand, EscAbandonsTheListingWhichStillEndsWithItsTotals) {
  for (bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst);
    ListingMachine m;
    m.sortedFor('F');
    m.fake.type("dtst");
    if (pausedFirst) {
      m.fake.keyAhead(charKey('x')).type("\x1b");
    } else {
      m.fake.keyAhead(charKey(27));
    }
    m.fake.type(" ");
    EXPECT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);
    EXPECT_TRUE(m.transcriptHas(blanks(30) + "DISPLAY/PRINT ABORTED"));
    EXPECT_TRUE(m.transcriptHas("COMMAND .COM"));
    EXPECT_FALSE(m.transcriptHas("PLAY    .BAT"));
    EXPECT_TRUE(m.transcriptHas("Number filenames listed 3  diskettes 2  total 5"));
    EXPECT_TRUE(m.screenHas("Press any key for MENU"));
  }
}

TEST(ListingCommand, AnAbandonedPrintedListingStillPrintsItsTotalsAndAsksForTheTopOfPage) {
  ListingMachine m;
  m.sortedFor('F');
  m.p.listing.toPrinter = true;
  m.fake.type("p1tst ").keyAhead(charKey(27)).type("\r");
  EXPECT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);
  EXPECT_EQ(m.printer.printed, "\x0f" + heading(13, 1) + kCommandLine + kCrLf + kTotals + "\f\x1b@");
  EXPECT_TRUE(m.screenHas("Skip to Top-Of-Page? - n/Y"));
}

TEST(ListingCommand, APrinterNotReadyIsAskedForAgainUntilItIs) {
  ListingMachine m;
  m.printer.notReadyOpens = 2;
  EXPECT_EQ(m.list('F',
                   "p1tst"
                   "ab"
                   " \r"),
            RunEnd::BackToMenu);
  size_t notReady = 0;
  for (const std::string& line : m.fake.lines) notReady += line == blanks(25) + "Printer NOT Ready";
  EXPECT_EQ(notReady, 2u);
  EXPECT_EQ(m.printer.opens, 3);
  EXPECT_EQ(m.printer.printed.substr(0, 1), "\x0f");
  EXPECT_NE(m.printer.printed.find(kTotals), std::string::npos);
}

// The screen says "Printer NOT Ready" as it always has; why (the printer
// command's own words) is told outside the screen, in the terminal title.
TEST(ListingCommand, WhyThePrinterIsNotReadyReachesTheUser) {
  ListingMachine m;
  m.printer.notReadyOpens = 1;
  m.printer.why = "|lp -o raw: sh: 1: lp: not found\x1b[2J";
  EXPECT_EQ(m.list('F',
                   "p1tst"
                   "ab"
                   " \r"),
            RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(blanks(25) + "Printer NOT Ready"));
  EXPECT_EQ(m.fake.title, "DIRKEEP - printer not ready: |lp -o raw: sh: 1: lp: not found?[2J");
}

// A printer that never becomes ready does not hold the user: row 25 says
// what the keys do, Esc gives the printout up and goes back to the main
// menu with the printer closed and nothing printed; other keys try again.
TEST(ListingCommand, EscAtPrinterNotReadyGivesThePrintoutUp) {
  auto notReadyShown = [](const ListingMachine& m) {
    size_t n = 0;
    for (const std::string& line : m.fake.lines) n += line == blanks(25) + "Printer NOT Ready";
    return n;
  };
  {
    ListingMachine m;
    m.printer.notReadyOpens = 1000;
    EXPECT_EQ(m.list('F',
                     "p1tst"
                     "a"),
              RunEnd::ScriptExhausted);
    EXPECT_EQ(notReadyShown(m), 2u) << "a key other than Esc tries again";
    EXPECT_EQ(trimRight(m.row(25)),
              blanks(10) + "Press Esc to give up printing, or any other key to try again");
  }
  ListingMachine m;
  m.printer.notReadyOpens = 1000;
  m.command('F');
  m.fake.type("p1tst").type("a").esc();
  EXPECT_EQ(m.run([&] { listingCommand(m.p); }), RunEnd::BackToMenu);
  EXPECT_EQ(notReadyShown(m), 2u);
  EXPECT_EQ(m.printer.printed, "");
  EXPECT_FALSE(m.printer.isOpen);
  EXPECT_FALSE(m.p.catalog.handle) << "files closed";
}

TEST(ListingCommand, APrinterThatTakesNoModeCodeIsNotReady) {
  ListingMachine m;
  m.printer.writesBeforeFailing = 0;
  EXPECT_EQ(m.list('F', "p1tst"), RunEnd::ScriptExhausted);  // waiting after "Printer NOT Ready"
  EXPECT_TRUE(m.transcriptHas("Printer NOT Ready"));
  EXPECT_FALSE(m.printer.isOpen);
  EXPECT_EQ(m.printer.closes, 1);
}

TEST(ListingCommand, APrinterFailingDuringTheListingGoesToTheErrorHandler) {
  ListingMachine m;
  m.printer.writesBeforeFailing = 3;  // the mode code and two heading lines
  m.command('F');
  m.fake.type("p1tst ");
  try {
    m.run([&] { listingCommand(m.p); });
    FAIL() << "the listing went on";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kPrinterNotReady);
    EXPECT_EQ(e.place, place::kListingOutput);
  }
  EXPECT_FALSE(m.printer.isOpen);
}

TEST(ListingCommand, APrinterReportingAFailureAtItsCloseGoesToTheErrorHandler) {
  ListingMachine m;
  m.printer.closeFails = true;
  m.command('F');
  m.fake.type("p1tst \r");
  try {
    m.run([&] { listingCommand(m.p); });
    FAIL() << "the listing ended as if it had printed";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kPrinterNotReady);
    EXPECT_EQ(e.place, place::kListingOutput);
  }
  EXPECT_NE(m.printer.printed.find(kTotals), std::string::npos);
}

TEST(ListingCommand, EscAtTheTopOfPageGoesBackToTheMenuWithOnlyTheModeCodePrinted) {
  ListingMachine m;
  EXPECT_EQ(m.list('F', "p1tst\x1b"), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas(blanks(18) + "Set to Top-Of-Page  -  Press any key") ||
              m.screenHas(blanks(18) + "Set to Top-Of-Page  -  Press any key"));
  EXPECT_EQ(m.printer.printed, "\x0f");
  EXPECT_FALSE(m.printer.isOpen);
}

TEST(ListingCommand, AnEmptyCatalogEndsBeforeAnySortOrDevice) {
  ListingMachine m(std::vector<CatalogRecord>{});
  EXPECT_EQ(m.list('F', "p1tst "), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("No records in file B:DKEEPFIL.TST"));
  EXPECT_FALSE(m.transcriptHas("Estimated Sort Time"));
  EXPECT_EQ(m.printer.opens, 0);
}

// A header that counts more records than the file holds, and records of NUL
// bytes: every form of both listings runs to its totals.
TEST(ListingCommand, BadCatalogsListWithoutReadingOutsideTheFile) {
  const std::string nul(87, '\0');
  const std::vector<std::string> catalogs = {
      [] {
        CatalogRecord h = headerRecord({2, 40, 42});
        std::string bytes(h.bytes.data(), 87);
        for (const CatalogRecord& r : twoDiskettes()) bytes.append(r.bytes.data(), 87);
        return bytes;  // 5 entries there, 42 counted, no end record
      }(),
      [&] {
        CatalogRecord h = headerRecord({1, 3, 4});
        return std::string(h.bytes.data(), 87) + nul + nul + nul + nul;
      }(),
      std::string(87, '\0'),
  };
  for (size_t c = 0; c < catalogs.size(); ++c) {
    for (const char* answers : {"dtst", "p1tst \r", "p3tst \r"}) {
      for (char key : {'F', 'V'}) {
        SCOPED_TRACE(testing::Message() << "catalog " << c << " " << key << " " << answers);
        ListingMachine m;
        m.putBytes(catalogs[c]);
        const RunEnd end = m.list(key, answers);
        if (c == 2) {  // the header says nothing is there
          EXPECT_TRUE(m.transcriptHas("No records in file"));
          continue;
        }
        const bool screen = answers[0] == 'd';
        EXPECT_EQ(end, screen ? RunEnd::ScriptExhausted : RunEnd::BackToMenu);
        EXPECT_TRUE(screen ? m.transcriptHas("Number filenames listed")
                           : m.printer.printed.find("Number filenames listed") != std::string::npos);
      }
    }
  }
}

}  // namespace

}  // namespace dk
