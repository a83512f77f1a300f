#pragma once
// The foreign conversion command (menu key T, offered once the service key
// was pressed at the banner): turns a KORVIN ".DTA" data file into a complete
// catalog DKEEPFIL.<ext> on the catalog drive, replacing any catalog of that
// extension.
#include <string>
#include <string_view>

#include "frame/program.h"

namespace dk {

// The file an entry at the file-name prompt names.
struct DtaFileName {
  bool valid = false;   // false: a name DOS would refuse; it must not be opened
  char drive = 0;       // A-F
  std::string dosName;  // 8.3, upper case: "MYDISKS.DTA", "CAT.OLD"
};

// "B:MYDISKS" names MYDISKS.DTA on drive B; an entry with its own extension
// names that file ("B:CAT.OLD"; "B:CAT." names CAT). Without a drive the
// name is on `defaultDrive`. A drive outside A-F, a path separator, "..", a
// blank inside the name or any character DOS refuses makes it invalid.
// Requires: `entry` in upper case.
DtaFileName dtaFileNameFor(std::string_view entry, char defaultDrive);

// Runs the command: the file-name prompt (again after a missing or refused
// file), the extension prompt, then the conversion, with every record shown
// as it goes into the catalog. The new catalog is written beside the old one
// and renamed into place, so a failure leaves the old catalog whole; the
// failure reaches the common error handler (ProgramError at
// place::kConversionWrite). Never returns: Esc at either prompt goes back to
// the menu at once, a finished conversion through returnToMenu.
[[noreturn]] void foreignConversion(Program& p);

}  // namespace dk
