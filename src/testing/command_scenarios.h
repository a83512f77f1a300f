#pragma once
// The dialogues of the commands that write catalogs, as fault sweeps, fuzz
// targets and kill tests answer them: which keys answer which screen.
#include <functional>
#include <string>
#include <vector>

#include "fault_sweep.h"

namespace dk {

struct ReadDirectoriesAnswers {
  std::string ext = "abc";    // the catalog's extension (three characters, so the field ends by itself)
  int diskettes = 1;          // diskettes fed from drive A before Esc
  bool changeLabels = false;  // change each label (or give one where there is none) and write it
};

// Read directories (R) from drive A into DKEEPFIL.<ext> on drive B.
// The catalog is checked as whole diskettes; "VOL LABEL WRITE ERROR" counts
// as a reported failure.
CommandScenario readDirectoriesScenario(std::string name, const ReadDirectoriesAnswers& answers,
                                        std::function<void(TestMachine&)> setUp, int expectedStates);

// The listing of menu key F or V from DKEEPFIL.<ext>: on the screen, or on
// the printer one or three wide.
enum class ListingTo { Screen, PrinterOneWide, PrinterThreeWide };
CommandScenario listingScenario(std::string name, char key, const std::string& ext, ListingTo to);

// Mark (M) or erase (E) in DKEEPFIL.<ext> of the entries of `labels`, typed
// one by one, then Esc.
CommandScenario markOrEraseScenario(std::string name, char key, const std::string& ext,
                                    const std::vector<std::string>& labels);

// Copy descriptions (C) in DKEEPFIL.<ext>.
CommandScenario copyDescriptionsScenario(std::string name, const std::string& ext);

// Description entry (D) in DKEEPFIL.<ext>, in file-name order: for each of
// `names` (as typed at the search prompt) the entry found gets the four user
// fields typed after "*", then "+" steps to the next entry, which gets them
// too; then Esc, and Esc at the search prompt.
CommandScenario describeScenario(std::string name, const std::string& ext,
                                 const std::vector<std::string>& names);

// Concatenation (A) of DKEEPFIL.<first> and DKEEPFIL.<second> into
// DKEEPFIL.<output>; three-character extensions.
CommandScenario concatenationScenario(std::string name, const std::string& first, const std::string& second,
                                      const std::string& output);

// Conversion (T) of the .DTA file `dtaEntry` ("b:mydisks") into DKEEPFIL.<ext>.
// Requires: setUp enables the conversion (p.frame.conversionEnabled).
CommandScenario conversionScenario(std::string name, const std::string& dtaEntry, const std::string& ext);

}  // namespace dk
