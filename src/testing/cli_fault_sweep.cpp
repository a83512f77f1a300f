#include "cli_fault_sweep.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "cli_test_support.h"
#include "index_invariants.h"
#include "test_machine.h"

namespace dk {

namespace fs = std::filesystem;

std::vector<FaultKind> fileFaults() {
  std::vector<FaultKind> kinds;
  for (const FaultKind& k : standardFaults())
    if (k.target == FaultTarget::Files) kinds.push_back(k);
  return kinds;
}

namespace {

struct Counter {
  std::optional<FaultKind> kind;
  int failAt = 0;
  bool persists = false;
  bool fired = false;
  bool firedOnIndex = false;  // the call failed was on the deep index beside a catalog
  std::map<int, int> seen;    // op -> count
  std::function<void()> onOperation;

  // Calls on the catalogs' files are counted and may fail; the images' are left alone.
  HostFault ask(const HostCall& call) {
    if (faultTargetOf(call.path) != FaultTarget::Files) return HostFault::none();
    const int count = ++seen[static_cast<int>(call.op)];
    if (onOperation && call.op != HostOp::Stat && call.op != HostOp::Read) onOperation();
    if (!kind || kind->op != call.op) return HostFault::none();
    if (count == failAt || (persists && count > failAt)) {
      if (!fired) firedOnIndex = call.path.find(".index.sqlite") != std::string::npos;
      fired = true;
      return kind->fault;
    }
    return HostFault::none();
  }
  int count(HostOp op) const {
    auto it = seen.find(static_cast<int>(op));
    return it == seen.end() ? 0 : it->second;
  }
};

// A catalog's state: "absent", or its bytes; `problem` set when an invariant is broken.
std::string stateOf(const std::string& path, CatalogShape shape, std::string& problem) {
  bool exists = false;
  const std::string bytes = readHostFile(path, &exists);
  if (!exists) return "absent";
  problem = checkCatalog(bytes, shape).problem;
  return "F" + bytes;
}

CliRun runOnce(const CliScenario& s, const std::string& data, Counter& counter) {
  CliRunner cli;
  cli.drives = DriveMap::defaults(data);
  cli.fileFaults = [&counter](const HostCall& call) { return counter.ask(call); };
  return cli.run(s.command, s.args(data));
}

}  // namespace

SweepReport sweepCliFaults(const CliScenario& s, const std::vector<FaultKind>& kinds) {
  SweepReport report;
  auto fail = [&](const std::string& what) { report.failures.push_back(s.name + ": " + what); };

  std::vector<std::vector<std::string>> states(s.catalogs.size());
  std::vector<std::string> before, after;
  // Each catalog with its deep index, before the command and as the clean run left it.
  std::vector<IndexPairing> treesBefore;
  std::vector<std::string> cleanTrees;
  auto catalogPaths = [&s](const std::string& data) {
    std::vector<std::string> paths;
    for (const std::string& c : s.catalogs) paths.push_back(std::string(data).append("/").append(c));
    return paths;
  };
  Counter clean;
  {
    TempDir dir;
    s.setUp(dir.path());
    for (const std::string& path : catalogPaths(dir.path())) treesBefore.push_back(readIndexPairing(path));
    auto snapshot = [&] {
      for (size_t i = 0; i < s.catalogs.size(); ++i) {
        std::string problem;
        const std::string state = stateOf(dir.path() + "/" + s.catalogs[i], s.shape, problem);
        if (problem.empty() && std::find(states[i].begin(), states[i].end(), state) == states[i].end())
          states[i].push_back(state);
      }
    };
    for (const std::string& c : s.catalogs) {
      std::string ignored;
      before.push_back(stateOf(dir.path() + "/" + c, s.shape, ignored));
    }
    snapshot();
    clean.onOperation = snapshot;
    const CliRun r = runOnce(s, dir.path(), clean);
    clean.onOperation = nullptr;
    snapshot();
    if (r.status != 0) fail("the clean run failed (" + std::to_string(r.status) + "): " + r.err);
    std::vector<std::string> cleanFailures;
    checkPairings("after the clean run", catalogPaths(dir.path()), treesBefore, false, cleanFailures);
    for (const std::string& f : cleanFailures) fail(f);
    for (const std::string& path : catalogPaths(dir.path()))
      cleanTrees.push_back(treePresence(readIndexPairing(path)));
    for (size_t i = 0; i < s.catalogs.size(); ++i) {
      std::string problem;
      after.push_back(stateOf(dir.path() + "/" + s.catalogs[i], s.shape, problem));
      if (!problem.empty()) fail("after the clean run " + s.catalogs[i] + ": " + problem);
    }
  }
  for (HostOp op : sweptOps()) report.cleanOps += clean.count(op);

  for (const FaultKind& kind : kinds) {
    const int reached = clean.count(kind.op);
    for (int n = 1; n <= reached; ++n) {
      for (bool persists : {false, true}) {
        if (persists && n == reached) continue;
        const std::string what = kind.name() + " at " + std::to_string(n) + (persists ? " and after" : "");
        TempDir dir;
        s.setUp(dir.path());
        Counter counter;
        counter.kind = kind;
        counter.failAt = n;
        counter.persists = persists;
        const CliRun r = runOnce(s, dir.path(), counter);
        ++report.runs;
        report.faultsFired += counter.fired;
        report.errorsShown += r.status != 0;
        if (!counter.fired) fail(what + ": the fault was never reached");
        bool asBefore = true, asAfter = true;
        for (size_t i = 0; i < s.catalogs.size(); ++i) {
          std::string problem;
          const std::string state = stateOf(dir.path() + "/" + s.catalogs[i], s.shape, problem);
          if (!problem.empty()) fail(what + ": " + s.catalogs[i] + ": " += problem);
          if (std::find(states[i].begin(), states[i].end(), state) == states[i].end())
            fail(what + ": " + s.catalogs[i] + " holds a state the clean run never passed through");
          asBefore = asBefore && state == before[i];
          asAfter = asAfter && state == after[i];
        }
        if (r.status != 0 && !asBefore) fail(what + ": it reported failure, but a catalog changed");
        if (r.status != 0 && r.err.empty()) fail(what + ": it failed without a word on standard error");
        if (r.status == 0 && !asAfter) fail(what + ": it reported success, but did not do all its work");
        // The catalogs with their indexes: each tree its diskette's, and none
        // lost without a word on standard error.
        std::vector<std::string> pairingFailures;
        checkPairings(what, catalogPaths(dir.path()), treesBefore, !r.err.empty(), pairingFailures);
        for (const std::string& f : pairingFailures) fail(f);
        bool treesAsClean = true;
        for (size_t i = 0; i < s.catalogs.size(); ++i)
          treesAsClean =
              treesAsClean && treePresence(readIndexPairing(catalogPaths(dir.path())[i])) == cleanTrees[i];
        // A failure on the deep index that SQLite got over (it opens its
        // journal again, reads a page again) leaves nothing to tell when
        // every catalog's diskettes have the trees the clean run gave them.
        if (r.status == 0 && counter.fired && !(counter.firedOnIndex && treesAsClean) && r.err.empty())
          fail(what + ": the failure passed without a word");
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path(), ec))
          if (entry.path().filename().string().rfind(".dirkeep-", 0) == 0)
            fail(what + ": a side file stayed behind: " + entry.path().filename().string());
      }
    }
  }
  return report;
}

}  // namespace dk
