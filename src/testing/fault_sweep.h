#pragma once
// Fault sweeps: one command run from the main menu as a user would run it,
// first without faults, to learn every write and sync it makes, then again
// once for every one of them failing (and, separately, that one and every one
// after it), with each fault of a list. After each run it checks what the
// data-safety rules promise:
//
// - the run ended back at the main menu (through the common error handler,
//   the command's own message or the missing-catalog dialogue, where "R" is
//   tried once), with no exception escaping;
// - the fault was reached;
// - every catalog the command touches keeps the invariants of
//   catalog_invariants.h and opens; its entries are one of the whole states
//   the clean run passed through (the old entries or all the new ones: never
//   a mixture, never a half-written record);
// - every diskette in drive A reads as one of the states the clean run passed
//   through (its directory entries and labels);
// - every fault reached was reported to the user, and so was a catalog or
//   diskette left short of where the clean run took it (no failure passes
//   for success); a command that did all its work and warns that something
//   after it failed (a sync, reading the file back) counts as telling;
// - every catalog and the deep index beside it agree (index_invariants.h):
//   each tree shown is its diskette's, and a diskette that had a tree
//   before the command lost it only where the user was told; a fault on the
//   index that no one is told of leaves every diskette the trees of the
//   clean run;
// - no side file of a safe rewrite stays behind.
#include <errno.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog_invariants.h"
#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {

// Per-run notes a scenario's answers may keep (how many diskettes fed, ...).
struct Dialogue {
  int diskettesFed = 0;
  int answers = 0;
  std::vector<int> counters = std::vector<int>(8, 0);  // the last one is the sweep's own
};

// Whether the screen shows `text` somewhere, or on the cursor's row.
bool screenShows(const ScreenBuffer& screen, std::string_view text);
bool cursorRowShows(const ScreenBuffer& screen, std::string_view text);

// Keys for a text: each byte one key ("\r" Enter, "\x1b" Esc).
std::vector<PcKey> keysOf(std::string_view text);

struct CommandScenario {
  std::string name;
  char menuKey = 0;                         // the command's key at the main menu
  std::function<void(TestMachine&)> setUp;  // catalogs, diskettes, settings
  // The keys that answer the command's screen now shown, or nullopt where the
  // command has nothing more to ask (the run then counts as stuck). Asked
  // after the error screen and the main menu, which the sweep answers itself,
  // and before any "Press any key ...", which it answers with a blank.
  std::function<std::optional<std::vector<PcKey>>(const ScreenBuffer&, Dialogue&)> answer;
  // The catalogs (DOS names on drive B) the command reads or writes, and how
  // their entries are laid out.
  std::vector<std::string> catalogs;
  CatalogShape shape;
  // The command rewrites records in place, one by one (mark, copy
  // descriptions, description entry): a run stopped part-way leaves each entry
  // either as it was or as the clean run left it, the header unchanged.
  bool inPlace = false;
  // How many distinct whole states each catalog passes through in the clean
  // run, the first included (a rewrite: old and new, 2; n appended diskettes:
  // n + 1; a catalog only read: 1). 0: not checked.
  std::vector<int> expectedStates;
  // Texts on the screen that report a failure besides the error screen.
  std::vector<std::string> failureTexts;
};

// Where the fault is injected: the host files of the drives (catalogs, data
// files), or the diskettes (label writes).
enum class FaultTarget { Files, Diskettes };

// One kind of host call failing in one way. Calls are told apart by their
// path: a diskette image's name (.img, .imd, ...) is a diskette, anything
// else a file of the drives.
struct FaultKind {
  FaultTarget target = FaultTarget::Files;
  HostOp op = HostOp::Write;
  HostFault fault = HostFault::fail(ENOSPC);
  std::string name() const;
};

// The faults a sweep tries by default: disk full, an I/O error and a short
// write on writes; disk full and an I/O error on syncs; an I/O error on
// renames, opens, reads and folder listings; a lock another program took first; on
// diskettes a failed write and flush (a diskette that cannot be read is
// reported and the next one of the pile taken, which no clean run shows). Every call of the kind is
// failed in turn, those after a safe rewrite's rename too (the folder's
// sync, opening, locking and reading the new file).
std::vector<FaultKind> standardFaults();

// The kinds of call a sweep counts and may fail.
const std::vector<HostOp>& sweptOps();
// Which a call on `path` is: a diskette (an image's name) or a file of the drives.
FaultTarget faultTargetOf(const std::string& path);

struct SweepReport {
  int cleanOps = 0;                   // calls of the kinds swept, in the clean run
  int runs = 0;                       // faulted runs made
  int faultsFired = 0;                // runs in which the fault was reached
  int errorsShown = 0;                // runs that ended with an error on the screen
  std::vector<std::string> failures;  // one line per broken promise
  std::string summary() const;
};

// One run of the scenario's command from the main menu, without faults (for
// fuzz targets and single tests): the machine as setUp left it is used as it is.
struct CommandRun {
  bool atMenu = false;      // the run ended at the main menu after the command
  bool errorShown = false;  // the error screen or one of the failure texts was shown
  std::string escaped;      // what left the menu loop, if anything did ("" when nothing)
  int interrupted = 0;      // the signal of the Interrupted that ended the run, or 0
  int answers = 0;          // screens answered
};
CommandRun runCommand(TestMachine& m, const CommandScenario& scenario);
// The same with `rule` asked before every call on the machine's host.
CommandRun runCommandWithRule(TestMachine& m, const CommandScenario& scenario, FaultyHostFiles::Rule rule);

// What the sweeps compare. The host path of catalog `dosName` on drive B.
std::string hostPathOfCatalog(TestMachine& m, const std::string& dosName);
// A catalog as its entries: "absent", or "E" followed by the entry bytes;
// `problem` is set when the file breaks an invariant.
std::string catalogState(const std::string& path, CatalogShape shape, std::string& problem);
// A diskette as the directory scan sees it: its root entries and labels.
std::string disketteState(const std::string& image);
// The images in the machine's drive A folder, sorted.
std::vector<std::string> imagesOf(TestMachine& m);
// For a command that rewrites records in place: "" when every entry of `now`
// is the same entry of `before` or of `after`, else what is not.
std::string recordWise(const std::string& before, const std::string& after, const std::string& now);

SweepReport sweepFaults(const CommandScenario& scenario,
                        const std::vector<FaultKind>& kinds = standardFaults());

}  // namespace dk
