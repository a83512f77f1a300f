#include "fault_sweep.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "catalog/catalog.h"
#include "catalog/catalog_file.h"
#include "diskette/diskette_drives.h"
#include "diskette/root_directory.h"
#include "frame/control.h"
#include "index_invariants.h"
#include "menu/startup.h"

namespace dk {

namespace fs = std::filesystem;

bool screenShows(const ScreenBuffer& screen, std::string_view text) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

bool cursorRowShows(const ScreenBuffer& screen, std::string_view text) {
  const int row = std::clamp(screen.cursorRow, 1, kScreenRows);
  return screen.rowText(row).find(text) != std::string::npos;
}

std::vector<PcKey> keysOf(std::string_view text) {
  std::vector<PcKey> keys;
  for (char c : text) keys.push_back(charKey(static_cast<uint8_t>(c)));
  return keys;
}

std::string FaultKind::name() const {
  std::string text = target == FaultTarget::Diskettes ? "diskette " : "";
  text += hostOpName(op);
  text += fault.shortWrite ? " cut short" : std::string(" ") + std::strerror(fault.error);
  return text;
}

std::vector<FaultKind> standardFaults() {
  using F = FaultTarget;
  return {
      {F::Files, HostOp::Write, HostFault::fail(ENOSPC)},
      {F::Files, HostOp::Write, HostFault::fail(EIO)},
      {F::Files, HostOp::Write, HostFault::shortened()},
      {F::Files, HostOp::Sync, HostFault::fail(ENOSPC)},
      {F::Files, HostOp::Sync, HostFault::fail(EIO)},
      {F::Files, HostOp::Rename, HostFault::fail(EIO)},
      {F::Files, HostOp::Open, HostFault::fail(EIO)},
      {F::Files, HostOp::Read, HostFault::fail(EIO)},
      {F::Files, HostOp::Lock, HostFault::fail(EWOULDBLOCK)},
      {F::Files, HostOp::List, HostFault::fail(EIO)},
      {F::Diskettes, HostOp::Write, HostFault::fail(EIO)},
      {F::Diskettes, HostOp::Sync, HostFault::fail(EIO)},
  };
}

// The kinds of call a sweep counts and may fail.
const std::vector<HostOp>& sweptOps() {
  static const std::vector<HostOp> kOps = {HostOp::Open,   HostOp::Read, HostOp::Write, HostOp::Sync,
                                           HostOp::Rename, HostOp::Lock, HostOp::List};
  return kOps;
}

FaultTarget faultTargetOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return isDisketteImageName(slash == std::string::npos ? path : path.substr(slash + 1))
             ? FaultTarget::Diskettes
             : FaultTarget::Files;
}

std::string SweepReport::summary() const {
  return std::to_string(cleanOps) + " calls of the swept kinds in the clean run; " + std::to_string(runs) +
         " faulted runs, " + std::to_string(faultsFired) + " faults reached, " + std::to_string(errorsShown) +
         " errors shown, " + std::to_string(failures.size()) + " broken promises";
}

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

constexpr int kMaxAnswers = 3000;  // a run that answers more screens than this is stuck in a loop

// Counts the calls of a run by target and kind, and fails the chosen one.
struct FaultCounter {
  std::optional<FaultKind> kind;
  int failAt = 0;
  bool persists = false;
  bool fired = false;
  bool firedOnIndex = false;                // the call failed was on a catalog's deep index
  std::map<std::pair<int, int>, int> seen;  // (target, op) -> count
  std::function<void()> onOperation;        // the clean run's snapshots

  HostFault chosen(const HostCall& call) {
    const FaultTarget target = faultTargetOf(call.path);
    const int count = ++seen[{static_cast<int>(target), static_cast<int>(call.op)}];
    if (onOperation && changes(call.op)) onOperation();
    if (!kind || kind->target != target || kind->op != call.op) return HostFault::none();
    if (count == failAt || (persists && count > failAt)) {
      if (!fired) firedOnIndex = call.path.find(".index.sqlite") != std::string::npos;
      fired = true;
      return kind->fault;
    }
    return HostFault::none();
  }
  // Calls before which a file may pass into a new state.
  static bool changes(HostOp op) {
    return op == HostOp::Write || op == HostOp::Sync || op == HostOp::Rename || op == HostOp::Truncate ||
           op == HostOp::Unlink || op == HostOp::Open;
  }
  int count(FaultTarget target, HostOp op) const {
    auto it = seen.find({static_cast<int>(target), static_cast<int>(op)});
    return it == seen.end() ? 0 : it->second;
  }
};

using RunResult = CommandRun;

}  // namespace

// For a command that rewrites records in place: "" when every entry of `now`
// is the same entry of `before` or of `after`, else what is not.
std::string recordWise(const std::string& before, const std::string& after, const std::string& now) {
  if (now.size() != before.size() || after.size() != before.size()) return "entries came or went";
  for (size_t at = 1; at < now.size(); at += kRecordLength) {
    const std::string_view e = std::string_view(now).substr(at, kRecordLength);
    if (e != std::string_view(before).substr(at, kRecordLength) &&
        e != std::string_view(after).substr(at, kRecordLength))
      return "record " + std::to_string((at - 1) / kRecordLength + 2) +
             " is neither its old nor its new self";
  }
  return "";
}

std::string hostPathOfCatalog(TestMachine& m, const std::string& dosName) {
  DosFiles real(DriveMap::defaults(m.dir.path()));
  FileError e;
  std::string path = real.hostPathFor('B', dosName, e, false);
  return e == FileError::None ? path : m.dir.path() + "/B/" + dosName;
}

// A catalog as its entries: "absent", or "E" followed by the entry bytes.
// `problem` is set when the file breaks an invariant.
std::string catalogState(const std::string& path, CatalogShape shape, std::string& problem) {
  bool exists = false;
  const std::string bytes = readHostFile(path, &exists);
  if (!exists) return "absent";
  const CatalogCheck c = checkCatalog(bytes, shape);
  problem = c.problem;
  std::string key = "E";
  for (const std::string& e : c.entries) key += e;
  return key;
}

// A diskette as the directory scan sees it: its root entries and labels.
std::string disketteState(const std::string& image) {
  DriveMap map;
  map.paths[0] = image;
  DisketteDrives drive(map);
  const DisketteRead r = drive.takeNext('A');
  if (!r.status.isOk()) return "unreadable";
  std::string key;
  for (const fat::DirEntry& e : fat::rootEntries(r.volume.root)) {
    if (e.kind != fat::SlotKind::Entry && e.kind != fat::SlotKind::Label) continue;
    key += e.kind == fat::SlotKind::Label ? "L:" : "F:";
    key.append(e.name.begin(), e.name.end());
    key += ';';
  }
  return key;
}

std::vector<std::string> imagesOf(TestMachine& m) {
  std::vector<std::string> images;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(m.dir.path() + "/A", ec))
    if (entry.is_regular_file()) images.push_back(entry.path().string());
  std::sort(images.begin(), images.end());
  return images;
}

namespace {

RunResult runFromMenu(TestMachine& m, const CommandScenario& s, FaultCounter& counter) {
  return runCommandWithRule(m, s, [&counter](const HostCall& call) { return counter.chosen(call); });
}

}  // namespace

CommandRun runCommandWithRule(TestMachine& m, const CommandScenario& s, FaultyHostFiles::Rule rule) {
  RunResult result;
  m.host.setRule(std::move(rule));
  DisketteDrives diskettes(DriveMap::defaults(m.dir.path()), m.host);
  m.p.platform.diskettes = &diskettes;
  m.p.frame.menuLetters = menuLettersFor(m.p.frame.conversionEnabled);
  Dialogue dialogue;
  int menuVisits = 0;
  m.fake.setResponder([&](const ScreenBuffer& screen) -> std::optional<PcKey> {
    if (++dialogue.answers > kMaxAnswers) return std::nullopt;
    if (screenShows(screen, "ERROR") && screenShows(screen, "AT LINE")) {
      result.errorShown = true;
      return charKey(' ');
    }
    if (cursorRowShows(screen, "Enter letter for function")) {
      if (menuVisits++ == 0) return charKey(static_cast<uint8_t>(s.menuKey));
      result.atMenu = true;
      return std::nullopt;
    }
    // A file that could not be opened: "NO <name> ON DRIVE". Where the
    // missing-catalog dialogue follows, try again once, then leave.
    if (screenShows(screen, " ON DRIVE")) result.errorShown = true;
    // Another program holds the catalog; or the work is done and a warning says what failed after it.
    if (screenShows(screen, " is in use by ") || screenShows(screen, kWarningMark)) result.errorShown = true;
    if (cursorRowShows(screen, "select another drive"))
      return charKey(dialogue.counters.back()++ == 0 ? 'r' : 'x');
    for (const std::string& text : s.failureTexts)
      if (screenShows(screen, text)) result.errorShown = true;
    if (s.answer) {
      if (std::optional<std::vector<PcKey>> keys = s.answer(screen, dialogue); keys && !keys->empty()) {
        for (size_t i = 1; i < keys->size(); ++i) m.fake.key((*keys)[i]);
        return keys->front();
      }
    }
    if (screenShows(screen, "Press any key")) return charKey(' ');
    return std::nullopt;
  });
  try {
    mainMenuLoop(m.p);
    result.escaped = "the menu loop returned";
  } catch (const ScriptExhausted&) {
  } catch (const Interrupted& i) {
    result.interrupted = i.signal;  // the program ends here, as main ends it
  } catch (const BackToMenu&) {
    result.escaped = "BackToMenu escaped the menu loop";
  } catch (const ProgramError& e) {
    result.escaped = "ProgramError " + std::to_string(e.code) + " at " + std::to_string(e.place) + " escaped";
  } catch (const std::exception& e) {
    result.escaped = std::string("exception: ") + e.what();
  }
  // A deep index that could not be written is told in the title (the
  // diskette is catalogued with its root entries): that is a word too.
  if (m.fake.title.find("the deep index") != std::string::npos) result.errorShown = true;
  result.answers = dialogue.answers;
  m.fake.setResponder(nullptr);
  m.host.clear();
  m.files.closeAll();
  m.p.platform.diskettes = &m.diskettes;
  return result;
}

namespace {

// The distinct whole states, in the order first seen.
void note(std::vector<std::string>& states, const std::string& state) {
  if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
}

}  // namespace

CommandRun runCommand(TestMachine& m, const CommandScenario& scenario) {
  FaultCounter none;
  return runFromMenu(m, scenario, none);
}

SweepReport sweepFaults(const CommandScenario& s, const std::vector<FaultKind>& kinds) {
  SweepReport report;
  auto fail = [&](const std::string& what) { report.failures.push_back(s.name + ": " + what); };

  // The clean run: every state each catalog and diskette passes through.
  std::vector<std::vector<std::string>> catalogStates(s.catalogs.size());
  std::map<std::string, std::vector<std::string>> disketteStates;
  std::vector<std::string> cleanCatalogs;
  std::map<std::string, std::string> cleanDiskettes;
  // Each catalog with its deep index, before the command and as the clean run left it.
  std::vector<IndexPairing> treesBefore;
  std::vector<std::string> cleanTrees;
  auto catalogPaths = [&s](TestMachine& m) {
    std::vector<std::string> paths;
    for (const std::string& dosName : s.catalogs) paths.push_back(hostPathOfCatalog(m, dosName));
    return paths;
  };
  FaultCounter clean;
  {
    TestMachine m;
    if (s.setUp) s.setUp(m);
    for (const std::string& path : catalogPaths(m)) treesBefore.push_back(readIndexPairing(path));
    auto snapshot = [&] {
      for (size_t i = 0; i < s.catalogs.size(); ++i) {
        std::string problem;
        const std::string state = catalogState(hostPathOfCatalog(m, s.catalogs[i]), s.shape, problem);
        if (problem.empty()) note(catalogStates[i], state);
      }
      for (const std::string& image : imagesOf(m)) note(disketteStates[image], disketteState(image));
    };
    snapshot();
    clean.onOperation = snapshot;
    const RunResult r = runFromMenu(m, s, clean);
    clean.onOperation = nullptr;
    snapshot();
    if (!r.atMenu)
      fail(joined(
          {"the clean run did not end at the main menu ", r.escaped, "; the screen:\n", m.screenText()}));
    if (r.errorShown) fail("the clean run showed an error");
    std::vector<std::string> cleanFailures;
    checkPairings("after the clean run", catalogPaths(m), treesBefore, false, cleanFailures);
    for (const std::string& f : cleanFailures) fail(f);
    for (const std::string& path : catalogPaths(m))
      cleanTrees.push_back(treePresence(readIndexPairing(path)));
    for (size_t i = 0; i < s.catalogs.size(); ++i) {
      std::string problem;
      cleanCatalogs.push_back(catalogState(hostPathOfCatalog(m, s.catalogs[i]), s.shape, problem));
      if (!problem.empty()) fail("after the clean run " + s.catalogs[i] + ": " + problem);
      if (i < s.expectedStates.size() && s.expectedStates[i] != 0 &&
          static_cast<int>(catalogStates[i].size()) != s.expectedStates[i])
        fail(s.catalogs[i] + " passed through " + std::to_string(catalogStates[i].size()) +
             " whole states in the clean run, not " + std::to_string(s.expectedStates[i]));
    }
    for (const std::string& image : imagesOf(m))
      cleanDiskettes[image.substr(m.dir.path().size())] = disketteState(image);
    // Diskette states are kept by the path inside the machine's folder.
    std::map<std::string, std::vector<std::string>> byName;
    for (auto& [image, states] : disketteStates) byName[image.substr(m.dir.path().size())] = states;
    disketteStates = std::move(byName);
  }
  for (HostOp op : sweptOps())
    report.cleanOps += clean.count(FaultTarget::Files, op) + clean.count(FaultTarget::Diskettes, op);

  for (const FaultKind& kind : kinds) {
    const int reached = clean.count(kind.target, kind.op);
    for (int n = 1; n <= reached; ++n) {
      for (bool persists : {false, true}) {
        if (persists && n == reached) continue;  // the same run as the fault alone
        const std::string what = kind.name() + " at " + std::to_string(n) + (persists ? " and after" : "");
        TestMachine m;
        if (s.setUp) s.setUp(m);
        FaultCounter counter;
        counter.kind = kind;
        counter.failAt = n;
        counter.persists = persists;
        const RunResult r = runFromMenu(m, s, counter);
        ++report.runs;
        report.faultsFired += counter.fired;
        report.errorsShown += r.errorShown;
        if (!counter.fired) fail(what + ": the fault was never reached");
        if (!r.escaped.empty()) fail(what + ": " + r.escaped);
        if (!r.atMenu)
          fail(joined({what, ": the run did not end at the main menu; the screen:\n", m.screenText()}));
        bool allNew = true;
        CatalogShape shape = s.shape;
        shape.allowLeftovers = shape.allowLeftovers || persists;
        for (size_t i = 0; i < s.catalogs.size(); ++i) {
          const std::string path = hostPathOfCatalog(m, s.catalogs[i]);
          std::string problem;
          const std::string state = catalogState(path, shape, problem);
          if (!problem.empty()) fail(joined({what, ": ", s.catalogs[i], ": ", problem}));
          const auto& allowed = catalogStates[i];
          if (s.inPlace && !allowed.empty()) {
            if (std::string why = recordWise(allowed.front(), cleanCatalogs[i], state); !why.empty())
              fail(joined({what, ": ", s.catalogs[i], ": ", why}));
          } else if (std::find(allowed.begin(), allowed.end(), state) == allowed.end())
            fail(what + ": " + s.catalogs[i] + " holds entries the clean run never had (" +
                 std::to_string(state.size() / kRecordLength) + " entries)");
          allNew = allNew && state == cleanCatalogs[i];
          if (state == "absent") continue;
          DosFiles probe(DriveMap::defaults(m.dir.path()));
          std::unique_ptr<Catalog> c;
          const std::string ext = s.catalogs[i].substr(s.catalogs[i].find('.') + 1);
          Status opened = Catalog::open(probe, 'B', ext, CatalogUse::MustExist, CatalogAccess::Write, c);
          if (!opened.isOk()) {
            fail(what + ": " + s.catalogs[i] + " does not open for writing: " + opened.toString());
          } else if (Status a = c->checkAppendable(); !a.isOk()) {
            fail(what + ": " + s.catalogs[i] + " cannot be extended: " + a.toString());
          }
        }
        for (const std::string& image : imagesOf(m)) {
          const std::string name = image.substr(m.dir.path().size());
          const std::string state = disketteState(image);
          const auto& allowed = disketteStates[name];
          if (std::find(allowed.begin(), allowed.end(), state) == allowed.end())
            fail(joined(
                {what, ": diskette ", name.substr(1), ", a state the clean run never passed through"}));
          allNew = allNew && state == cleanDiskettes[name];
        }
        if (!allNew && !r.errorShown) fail(what + ": the command stopped short without telling the user");
        // The catalogs with their indexes: each tree its diskette's, and none
        // lost unless the user was told.
        std::vector<std::string> pairingFailures;
        checkPairings(what, catalogPaths(m), treesBefore, r.errorShown, pairingFailures);
        for (const std::string& f : pairingFailures) fail(f);
        bool treesAsClean = true;
        for (size_t i = 0; i < s.catalogs.size(); ++i)
          treesAsClean = treesAsClean && treePresence(readIndexPairing(catalogPaths(m)[i])) == cleanTrees[i];
        // The program cannot know that data whose write or sync failed is safe: it says so.
        // (A folder listing that fails where the program only looks, as at the
        // catalog's stamp for the sort index, costs nothing that was done.)
        // (A fault on the deep index that SQLite got over, opening its journal
        // again, leaves nothing to tell when every catalog's diskettes have
        // the trees the clean run gave them.)
        if (counter.fired && allNew && !r.errorShown && kind.op != HostOp::List &&
            !(counter.firedOnIndex && treesAsClean))
          fail(what + ": the failure passed without a word");
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(m.dir.path(), ec))
          if (entry.path().filename().string().rfind(".dirkeep-", 0) == 0)
            fail(what + ": a side file stayed behind: " + entry.path().filename().string());
      }
    }
  }
  return report;
}

}  // namespace dk
