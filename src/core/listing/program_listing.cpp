#include "listing/program_listing.h"

#include <cstring>

#include "catalog/catalog_file.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "frame/keyboard.h"
#include "listing/entry_line.h"
#include "listing/screen_sink.h"
#include "sort/sort_index.h"

namespace dk {

namespace {

constexpr uint8_t kEsc = 27;

bool isEsc(const PcKey& k) { return k.code == kEsc; }

}  // namespace

ListedRecord ProgramListingHost::recordAt(int position) {
  const std::vector<int16_t>& index = p_.sort.sortIndex;
  if (position < 1 || position >= static_cast<int>(index.size()))
    raiseError(errcode::kSubscriptOutOfRange, place::kListingOutput);
  const int number = index[static_cast<size_t>(position)];
  return {readCatalogRecord(p_, number), number};
}

bool ProgramListingHost::keepGoing() { return !pollListingKeys(p_); }

void ProgramListingHost::screenLine(std::string_view text) { writeLine(p_, text); }

void ProgramListingHost::showStatus() { showStatusLine(p_); }

void ProgramListingHost::outputFailed(const Status& why) {
  showPrinterProblem(p_, why);
  raiseError(errcode::kPrinterNotReady, place::kListingOutput, why);
}

void showPrinterProblem(Program& p, const Status& why) {
  if (p.platform.presenter == nullptr || why.isOk() || why.message().empty()) return;
  std::string text = why.message();
  if (why.errnoValue() != 0) text += std::string(": ") + std::strerror(why.errnoValue());
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  p.platform.presenter->setTitle("DIRKEEP - printer not ready: " + text);
}

Listing listingFor(Program& p, ListingHost& host, ListingSink& out) {
  Listing l{host, out, p.listing, catalogCounts(p), p.catalog.catalogFileName};
  if (!p.frame.sameLabelNote.empty()) l.sameLabelNote = p.frame.sameLabelNote;
  return l;
}

bool pollListingKeys(Program& p) {
  std::optional<PcKey> k = pollKey(p);
  if (!k) return false;
  if (!isEsc(*k) && !isEsc(waitKey(p))) return false;
  setTextAttr(p, attr::kNormal);
  p.listing.listingAborted = true;
  newLine(p);
  writeAt(p, 31, "DISPLAY/PRINT ABORTED");
  newLine(p);
  newLine(p);
  return true;
}

void printEntryLine(Program& p, const CatalogRecord& record) {
  ScreenSink screen(p);
  ProgramListingHost host(p);
  Listing l = listingFor(p, host, screen);
  l.describing = currentMenuKey(p) == 'D';
  writeEntry(l, {record, 0});
}

}  // namespace dk
