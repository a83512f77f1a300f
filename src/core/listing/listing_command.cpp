#include "listing/listing_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog_dialogue/catalog_dialogue.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "frame/keyboard.h"
#include "listing/filename_listing.h"
#include "listing/listing.h"
#include "listing/printer_sink.h"
#include "listing/program_listing.h"
#include "listing/screen_sink.h"
#include "listing/volume_label_listing.h"
#include "prompt/prompt_field.h"
#include "sort/sort_index.h"
#include "sort/sort_timing.h"

namespace dk {

namespace {

constexpr uint8_t kEsc = 27;

// One-character question from column 22 of a new line; the answer as the field showed it.
std::string ask(Program& p, const char* question, const char* answer) {
  newLine(p);
  writeBlanks(p, 21);
  writeText(p, question);
  p.prompt.promptValue = answer;
  promptChar(p);  // Esc has no meaning of its own: the value shown is the answer
  return p.prompt.promptValue;
}

// What the keys do at "Printer NOT Ready", on row 25, which nothing else
// uses until the listing shows its status line there.
constexpr std::string_view kNotReadyKeys = " Press Esc to give up printing, or any other key to try again ";

// Until the printer takes its mode code: "Printer NOT Ready" and a key. Esc
// gives the printout up (back to the main menu, as at the other printer
// questions); any other key tries again.
void preparePrinter(Program& p, PrinterSink& printer) {
  while (!printer.begin()) {
    showPrinterProblem(p, printer.failure());
    newLine(p);
    writeBlanks(p, 25);
    writeText(p, "Printer NOT Ready");
    showBottomLine(p, kNotReadyKeys);
    pressAnyKey(p);
    if (p.console.lastKeyCode == kEsc) {
      printer.close();
      closeAllFiles(p);
      goToMainMenu();
    }
    showBottomLine(p, "");
  }
  newLine(p);
  writeBlanks(p, 18);
  writeText(p, "Set to Top-Of-Page  -  Press any key");
  beep(p);
  if (waitKey(p).code == kEsc) {
    printer.close();
    closeAllFiles(p);
    goToMainMenu();
  }
}

[[noreturn]] void finishListing(Program& p, Listing& l) {
  writeTotals(l);
  if (!p.listing.toPrinter) {
    closeAllFiles(p);
    returnToMenu(p);
  }
  setTextAttr(p, attr::kNormal);
  clearScreen(p);
  locate(p, 7, 24);
  writeText(p, "Skip to Top-Of-Page? - n/Y ");
  p.prompt.promptValue = "Y";
  promptChar(p);
  if (p.prompt.promptValue != "N" && !l.out.pageBreak()) l.host.outputFailed(l.out.failure());
  if (!l.out.finish()) l.host.outputFailed(l.out.failure());
  closeAllFiles(p);
  goToMainMenu();
}

}  // namespace

std::string listingDateText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return text;
}

void listingCommand(Program& p) {
  ListingState& s = p.listing;
  s.toPrinter = ask(p, "Use Display or Printer? D/p ", "D") == "P";
  s.listingAborted = false;
  s.threeWide = s.toPrinter && ask(p, "Print 3 wide or 1 wide - 3 or 1? ", "1") == "3";

  clearScreen(p);
  selectCatalog(p, CatalogUse::MustExist, CatalogAccess::Read);
  if (catalogCounts(p).totalCount == 0) noRecordsInFile(p);
  ensureSortOrder(p);

  ScreenSink screen(p);
  std::optional<PrinterSink> printer;
  if (s.toPrinter) {
    if (p.platform.printer == nullptr) raiseError(errcode::kPrinterNotReady, place::kListingOutput);
    printer.emplace(*p.platform.printer,
                    !s.threeWide && p.frame.printerHasElite ? PrintMode::Elite : PrintMode::Condensed);
    preparePrinter(p, *printer);
  }
  ListingSink& out = printer ? static_cast<ListingSink&>(*printer) : screen;

  const LocalTime now = p.platform.clock ? p.platform.clock->now() : LocalTime{};
  s.listingDate = listingDateText(now);
  s.listingTime = timeOfDayText(now);
  s.pageNumber = 0;
  s.linesOnPage = 0;
  s.previousEntryName.clear();
  ProgramListingHost host(p);
  Listing l = listingFor(p, host, out);
  pageHeading(l);
  clearScreen(p);
  showStatusLine(p);

  if (currentMenuKey(p) == 'V')
    volumeLabelListing(l);
  else
    fileNameListing(l);
  finishListing(p, l);
}

}  // namespace dk
