#pragma once
// The listings inside the program: the host that reads the sorted catalog
// and polls the keyboard, and the keyboard control itself.
#include <string_view>

#include "frame/program.h"
#include "listing/listing.h"

namespace dk {

// Reads through p.sort.sortIndex and the current catalog; keys, status line
// and screen lines on p's screen; a failed output is the printer not ready
// for the common error handler.
class ProgramListingHost : public ListingHost {
 public:
  explicit ProgramListingHost(Program& p) : p_(p) {}
  // Failure: a position outside the index or a record that cannot be read raises ProgramError.
  ListedRecord recordAt(int position) override;
  bool keepGoing() override;
  void screenLine(std::string_view text) override;
  void showStatus() override;
  [[noreturn]] void outputFailed(const Status& why) override;

 private:
  Program& p_;
};

// A listing of the current catalog on `out`, with p's listing state and counts.
Listing listingFor(Program& p, ListingHost& host, ListingSink& out);

// Tells the user, outside the 80x25 screen (the terminal title), why the
// printer is not ready or failed (`why`), when the printer says: "DIRKEEP -
// printer not ready: " and its reason (the message, and the system's words
// for its errno), control characters shown as '?'.
void showPrinterProblem(Program& p, const Status& why);

// The keyboard control while a listing runs. No key waiting: returns at once.
// Esc abandons. Any other key pauses until a further key: Esc then abandons,
// any other key resumes; both keys are thrown away. Abandoning sets
// listingAborted and shows, in normal video, an empty line, "DISPLAY/PRINT
// ABORTED" and an empty line on the screen. Returns true when abandoned.
bool pollListingKeys(Program& p);

// One entry on the screen at the cursor, in the one-wide layout; for
// description entry (menu command D) without a same-label line or a key poll.
void printEntryLine(Program& p, const CatalogRecord& record);

}  // namespace dk
