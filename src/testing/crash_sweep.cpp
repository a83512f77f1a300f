#include "crash_sweep.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "catalog/catalog.h"
#include "cli_test_support.h"
#include "index_invariants.h"
#include "test_machine.h"

namespace dk {

std::string CrashReport::summary() const {
  return name + ": " + std::to_string(points) + " power cuts (" + std::to_string(points / 2) +
         " points, each with the unsynced writes all lost and with the latest one kept), " +
         std::to_string(failures.size()) + " broken promises";
}

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Calls before which what a power cut leaves may change.
bool changesWhatSurvives(const HostCall& call) {
  switch (call.op) {
    case HostOp::Write:
    case HostOp::Sync:
    case HostOp::Truncate:
    case HostOp::Chmod:
    case HostOp::Rename:
    case HostOp::Unlink:
    case HostOp::MakeFolders:
      return true;
    case HostOp::Open:
      return (call.flags & O_CREAT) != 0;
    default:
      return false;
  }
}

std::string pointName(int n, const HostCall& call) {
  return "a cut before call " + std::to_string(n) + " (" + hostOpName(call.op) + " " + call.path + ")";
}

// How far an append has come in `state`: 0 absent, else the length of the
// entries it holds; -1 when `state` is not `before` grown toward `after`.
long appendStep(const std::string& before, const std::string& after, const std::string& state) {
  if (state == "absent") return before == "absent" ? 0 : -1;
  const std::string& base = before == "absent" ? std::string("E") : before;
  if (!state.starts_with(base) || !after.starts_with(state)) return -1;
  return static_cast<long>(state.size());
}

// One catalog or diskette the sweep watches.
struct Watched {
  std::string label;
  std::function<std::string(std::string& problem)> state;
  bool inPlace = false;  // a catalog written record by record: each record is compared
};

// The catalogs and diskettes of a run, and the whole states the clean run saw them in, in order.
class Watch {
 public:
  Watch(std::vector<Watched> things, std::vector<std::vector<std::string>>& states)
      : things_(std::move(things)), states_(states) {
    states_.resize(things_.size());
  }

  // Each one's state now. With `note`, a state seen for the first time is
  // added to the clean run's; a broken invariant goes to `failures`.
  std::vector<std::string> now(const std::string& when, std::vector<std::string>& failures, bool note) {
    std::vector<std::string> out;
    for (size_t i = 0; i < things_.size(); ++i) {
      std::string problem;
      out.push_back(things_[i].state(problem));
      if (!problem.empty()) {
        failures.push_back(joined({when, ": ", things_[i].label, ": ", problem}));
        continue;
      }
      auto& seen = states_[i];
      if (note && std::find(seen.begin(), seen.end(), out.back()) == seen.end()) seen.push_back(out.back());
    }
    return out;
  }

  // After a cut: each one is a state of the clean run, and at least as far
  // as `reported`; one written in place holds each record as reported or as
  // the clean run left it. An append's step counts as a state of the clean
  // run although the clean run took two diskettes in one step (`scan` groups
  // what it reads within a time), and is compared by how far it came.
  void check(const std::string& when, const std::vector<std::string>& reported,
             const std::vector<std::string>& before, const std::vector<std::string>& after,
             std::vector<std::string>& failures) {
    const std::vector<std::string> got = now(when, failures, false);
    for (size_t i = 0; i < things_.size(); ++i) {
      const std::string& label = things_[i].label;
      if (things_[i].inPlace) {
        if (std::string why = recordWise(reported[i], after[i], got[i]); !why.empty())
          failures.push_back(joined({when, ": ", label, ", from what was reported done: ", why}));
        continue;
      }
      const auto& seen = states_[i];
      const auto at = std::find(seen.begin(), seen.end(), got[i]);
      const auto promised = std::find(seen.begin(), seen.end(), reported[i]);
      const long step = appendStep(before[i], after[i], got[i]);
      const long promisedStep = appendStep(before[i], after[i], reported[i]);
      if (at == seen.end() && step < 0)
        failures.push_back(joined({when, ": ", label, " is in a state the clean run never passed through"}));
      else if (step >= 0 && promisedStep >= 0 ? step < promisedStep : promised == seen.end() || at < promised)
        failures.push_back(joined({when, ": ", label, " lost what the program had reported done"}));
    }
  }

  const std::vector<Watched>& things() const { return things_; }

 private:
  std::vector<Watched> things_;
  std::vector<std::vector<std::string>>& states_;
};

// Whether the catalog `dosName` on drive `drive` of `drives` opens for writing
// and can be extended: "" or why not.
std::string appendProblem(const DriveMap& drives, char drive, const std::string& dosName) {
  DosFiles probe(drives);
  std::unique_ptr<Catalog> c;
  const std::string ext = dosName.substr(dosName.find('.') + 1);
  if (probe.testExists(drive, dosName).fileError() == FileError::NotFound) return "";
  if (Status s = Catalog::open(probe, drive, ext, CatalogUse::MustExist, CatalogAccess::Write, c); !s.isOk())
    return "does not open for writing: " + s.toString();
  if (Status a = c->checkAppendable(); !a.isOk()) return "cannot be extended: " + a.toString();
  return "";
}

std::vector<Watched> watchedIn(TestMachine& m, const CommandScenario& s) {
  CatalogShape shape = s.shape;
  shape.allowLeftovers = true;
  std::vector<Watched> things;
  for (const std::string& dosName : s.catalogs)
    things.push_back({dosName,
                      [path = hostPathOfCatalog(m, dosName), shape](std::string& problem) {
                        return catalogState(path, shape, problem);
                      },
                      s.inPlace});
  for (const std::string& image : imagesOf(m))
    things.push_back({"diskette " + image.substr(m.dir.path().size() + 1),
                      [image](std::string&) { return disketteState(image); }});
  return things;
}

}  // namespace

CrashReport sweepCrashes(const CommandScenario& s) {
  CrashReport report{s.name, 0, {}};
  std::vector<std::vector<std::string>> states;
  std::vector<std::string> before, after;
  std::vector<IndexPairing> treesBefore;  // each catalog's pairing with its deep index
  auto catalogPaths = [&s](TestMachine& m) {
    std::vector<std::string> paths;
    for (const std::string& dosName : s.catalogs) paths.push_back(hostPathOfCatalog(m, dosName));
    return paths;
  };
  int points = 0;
  {
    TestMachine m;
    if (s.setUp) s.setUp(m);
    Watch watch(watchedIn(m, s), states);
    before = watch.now("before the command", report.failures, true);
    for (const std::string& path : catalogPaths(m)) treesBefore.push_back(readIndexPairing(path));
    CommandScenario shown = s;
    shown.answer = [&](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
      watch.now("at a screen", report.failures, true);
      return s.answer ? s.answer(screen, d) : std::nullopt;
    };
    const CommandRun r = runCommandWithRule(m, shown, [&](const HostCall& call) {
      if (changesWhatSurvives(call))
        watch.now("a kill at " + pointName(++points, call), report.failures, true);
      return HostFault::none();
    });
    after = watch.now("after the command", report.failures, true);
    if (!r.atMenu || r.errorShown || !r.escaped.empty())
      report.failures.push_back("the clean run did not end at the main menu without an error " + r.escaped);
  }
  for (int cut = 0; cut < 2 * (points + 1); ++cut) {
    const int k = cut % (points + 1) + 1;
    const bool keepLatest = cut > points;
    TestMachine m;
    if (s.setUp) s.setUp(m);
    m.host.keepDurableState();
    Watch watch(watchedIn(m, s), states);
    std::vector<std::string> reported = before;
    std::vector<std::string> ignored;
    CommandScenario shown = s;
    shown.answer = [&](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
      if (!m.host.crashed()) reported = watch.now("at a screen", ignored, false);
      return s.answer ? s.answer(screen, d) : std::nullopt;
    };
    const std::string how = keepLatest ? ", the latest write of each file kept" : "";
    std::string when = "a cut after the command" + how;
    int seen = 0;
    const CommandRun r = runCommandWithRule(m, shown, [&](const HostCall& call) {
      if (changesWhatSurvives(call) && ++seen == k && !m.host.crashed()) {
        when = pointName(k, call) + how;
        m.host.crash(keepLatest);
      }
      return HostFault::none();
    });
    if (k == points + 1) {
      if (r.atMenu && !r.errorShown) reported = after;  // the command ended, its work done
      m.host.crash(keepLatest);
      m.host.clear();
    }
    ++report.points;
    watch.check(when, reported, before, after, report.failures);
    checkPairings(when, catalogPaths(m), treesBefore, false, report.failures);
    for (size_t i = 0; i < s.catalogs.size(); ++i) {
      std::string problem;
      const std::string state = catalogState(hostPathOfCatalog(m, s.catalogs[i]), s.shape, problem);
      if (s.inPlace && !states[i].empty())
        if (std::string why = recordWise(states[i].front(), after[i], state); !why.empty())
          report.failures.push_back(joined({when, ": ", s.catalogs[i], ": ", why}));
      if (std::string why = appendProblem(DriveMap::defaults(m.dir.path()), 'B', s.catalogs[i]); !why.empty())
        report.failures.push_back(joined({when, ": ", s.catalogs[i], " ", why}));
    }
  }
  return report;
}

CrashReport sweepCliCrashes(const CliScenario& s) {
  CrashReport report{s.name, 0, {}};
  CatalogShape shape = s.shape;
  shape.allowLeftovers = true;
  auto watchedFor = [&](const std::string& data) {
    std::vector<Watched> things;
    for (const std::string& c : s.catalogs)
      things.push_back({c, [path = joined({data, "/", c}), shape](std::string& problem) {
                          return catalogState(path, shape, problem);
                        }});
    return things;
  };
  auto catalogPaths = [&s](const std::string& data) {
    std::vector<std::string> paths;
    for (const std::string& c : s.catalogs) paths.push_back(joined({data, "/", c}));
    return paths;
  };
  std::vector<std::vector<std::string>> states;
  std::vector<std::string> before, after;
  std::vector<IndexPairing> treesBefore;  // each catalog's pairing with its deep index
  int points = 0;
  {
    TempDir dir;
    s.setUp(dir.path());
    Watch watch(watchedFor(dir.path()), states);
    before = watch.now("before the command", report.failures, true);
    for (const std::string& path : catalogPaths(dir.path())) treesBefore.push_back(readIndexPairing(path));
    FaultyHostFiles host;
    host.setRule([&](const HostCall& call) {
      if (changesWhatSurvives(call))
        watch.now("a kill at " + pointName(++points, call), report.failures, true);
      return HostFault::none();
    });
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    cli.host = &host;
    const CliRun r = cli.run(s.command, s.args(dir.path()));
    after = watch.now("after the command", report.failures, true);
    if (r.status != 0) report.failures.push_back("the clean run failed: " + r.err);
  }
  for (int cut = 0; cut < 2 * (points + 1); ++cut) {
    const int k = cut % (points + 1) + 1;
    const bool keepLatest = cut > points;
    TempDir dir;
    s.setUp(dir.path());
    Watch watch(watchedFor(dir.path()), states);
    FaultyHostFiles host;
    host.keepDurableState();
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    cli.host = &host;
    std::vector<std::string> reported = before, ignored;
    size_t told = 0;  // bytes of standard output seen so far
    const std::string how = keepLatest ? ", the latest write of each file kept" : "";
    std::string when = "a cut after the command" + how;
    int seen = 0;
    host.setRule([&](const HostCall& call) {
      if (!changesWhatSurvives(call) || host.crashed()) return HostFault::none();
      // What standard output said before this call was said of the files as they are now.
      if (cli.liveOut != nullptr && cli.liveOut->text.size() > told) {
        told = cli.liveOut->text.size();
        reported = watch.now("reported", ignored, false);
      }
      if (++seen == k) {
        when = pointName(k, call) + how;
        host.crash(keepLatest);
      }
      return HostFault::none();
    });
    const CliRun r = cli.run(s.command, s.args(dir.path()));
    if (!host.crashed()) {
      if (r.out.size() > told) reported = r.status == 0 ? after : watch.now("reported", ignored, false);
      host.crash(keepLatest);
    }
    host.clear();
    ++report.points;
    watch.check(when, reported, before, after, report.failures);
    checkPairings(when, catalogPaths(dir.path()), treesBefore, false, report.failures);
    for (const std::string& c : s.catalogs) {
      const size_t slash = c.find('/');
      if (slash != 1) continue;  // a catalog outside the drives' folders
      if (std::string why = appendProblem(cli.drives, c[0], c.substr(2)); !why.empty())
        report.failures.push_back(joined({when, ": ", c, " ", why}));
    }
  }
  return report;
}

}  // namespace dk
