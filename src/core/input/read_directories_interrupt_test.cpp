// The end of the program requested (SIGTERM, SIGHUP, Ctrl+C) while reading
// directories writes the catalog: at every write and every sync of the
// catalog file in turn. The program acts on the request at its next key wait,
// so it ends by Interrupted (main then gives the terminal back and ends with
// 128 + the signal) at the prompt after the diskette being written, which is
// catalogued whole; every diskette before it is there, none after it, and the
// catalog keeps its invariants and can be extended by the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "catalog/catalog.h"
#include "command_scenarios.h"
#include "fixture_support.h"
#include "menu/startup.h"
#include "text/text.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

const char* const kCatalog = "DKEEPFIL.ABC";

ImageBuilder labelled(const std::string& label, int files) {
  ImageBuilder b(DiskFormat::k360K);
  b.label(label);
  for (int i = 0; i < files; ++i)
    b.file("F" + std::to_string(i) + ".DAT", 10u * static_cast<uint32_t>(i), 0, 0);
  return b;
}

struct Case {
  std::string name;
  std::vector<std::string> oldLabels;                  // diskettes already in the catalog (none: no catalog)
  std::vector<std::pair<std::string, int>> diskettes;  // label, files: drive A's stack in order
};

// One write or sync of the catalog file in the clean run, and the diskette
// being read when it was made (0: before the first, the catalog being created).
struct CatalogCall {
  HostOp op;
  int nth;  // of its kind, from 1
  int diskette;
};

void setUpCase(TestMachine& m, const Case& c) {
  if (!c.oldLabels.empty()) {
    // The old diskettes read first, by a clean run of its own.
    TestMachine first;
    for (size_t i = 0; i < c.oldLabels.size(); ++i)
      fat::writeFile(first.driveFolder('A') + "/" + std::to_string(i) + ".img",
                     fat::mustBuild(labelled(c.oldLabels[i], 2)));
    const CommandRun r = runCommand(
        first,
        readDirectoriesScenario("old", {.diskettes = static_cast<int>(c.oldLabels.size())}, nullptr, 0));
    if (!r.atMenu) throw std::runtime_error("the old diskettes could not be read");
    std::filesystem::create_directories(m.driveFolder('B'));
    std::filesystem::copy_file(first.driveFolder('B') + "/" + kCatalog, m.driveFolder('B') + "/" + kCatalog);
  }
  for (size_t i = 0; i < c.diskettes.size(); ++i)
    fat::writeFile(m.driveFolder('A') + "/" + std::to_string(i) + ".img",
                   fat::mustBuild(labelled(c.diskettes[i].first, c.diskettes[i].second)));
}

// The scenario, noting in `fed` the diskette being read (the count of diskettes fed so far).
CommandScenario scenarioOf(const Case& c, const std::shared_ptr<int>& fed) {
  CommandScenario s =
      readDirectoriesScenario(c.name, {.diskettes = static_cast<int>(c.diskettes.size())}, nullptr, 0);
  auto inner = s.answer;
  s.answer = [inner, fed](const ScreenBuffer& screen, Dialogue& d) {
    auto keys = inner(screen, d);
    *fed = d.diskettesFed;
    return keys;
  };
  return s;
}

bool onCatalog(const HostCall& call) {
  return (call.op == HostOp::Write || call.op == HostOp::Sync) &&
         call.path.find(kCatalog) != std::string::npos;
}

// The labels of the catalog's diskettes, in order; a problem when its invariants break.
std::vector<std::string> labelsIn(const std::string& path, std::string& problem) {
  bool exists = false;
  const std::string bytes = readHostFile(path, &exists);
  std::vector<std::string> labels;
  if (!exists) return labels;
  const CatalogCheck check = checkCatalog(bytes, {.allowLeftovers = false, .diskettes = true});
  problem = check.problem;
  for (const std::string& e : check.entries) {
    CatalogRecord r;
    std::copy_n(e.begin(), std::min(e.size(), r.bytes.size()), r.bytes.begin());
    if (r.isVolumeLabelRecord()) labels.push_back(trimRight(r.text(field::volumeLabel)));
  }
  return labels;
}

// Sweeps the end request over every write and sync of the catalog; returns the points swept.
int sweepInterrupts(const Case& c) {
  std::vector<std::string> allLabels = c.oldLabels;
  for (const auto& d : c.diskettes) allLabels.push_back(d.first);

  std::vector<CatalogCall> calls;
  {
    TestMachine m;
    setUpCase(m, c);
    auto fed = std::make_shared<int>(0);
    std::map<HostOp, int> seen;
    m.host.before = [&](const HostCall& call) {
      if (onCatalog(call)) calls.push_back({call.op, ++seen[call.op], *fed});
    };
    const CommandRun r = runCommand(m, scenarioOf(c, fed));
    EXPECT_TRUE(r.atMenu) << c.name << ": the clean run did not end at the main menu";
    std::string problem;
    EXPECT_EQ(labelsIn(m.driveFolder('B') + "/" + kCatalog, problem), allLabels) << c.name;
    EXPECT_EQ(problem, "") << c.name;
  }
  EXPECT_GT(calls.size(), c.diskettes.size() * 2)
      << c.name << ": a write and a sync for each diskette at least";

  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  for (size_t i = 0; i < calls.size(); ++i) {
    const CatalogCall at = calls[i];
    const int signal = signals[i % 3];
    const std::string what = c.name + ": end requested (signal " + std::to_string(signal) + ") at " +
                             hostOpName(at.op) + " " + std::to_string(at.nth) + " of the catalog, diskette " +
                             std::to_string(at.diskette);
    TestMachine m;
    setUpCase(m, c);
    auto fed = std::make_shared<int>(0);
    int seen = 0;
    bool requested = false;
    m.host.before = [&](const HostCall& call) {
      if (onCatalog(call) && call.op == at.op && ++seen == at.nth) {
        m.fake.requestEnd(signal);
        requested = true;
      }
    };
    const CommandRun r = runCommand(m, scenarioOf(c, fed));
    EXPECT_TRUE(requested) << what << ": the point was never reached";
    EXPECT_EQ(r.interrupted, signal) << what << ": the program did not end by the request; " << r.escaped;
    EXPECT_EQ(r.escaped, "") << what;
    EXPECT_FALSE(r.atMenu) << what << ": the menu came back after the request";
    EXPECT_EQ(*fed, at.diskette) << what << ": a diskette was read after the request";

    // The diskette being written catalogued whole, those before it there, none after it.
    std::string problem;
    const std::vector<std::string> labels = labelsIn(m.driveFolder('B') + "/" + kCatalog, problem);
    EXPECT_EQ(problem, "") << what;
    const std::vector<std::string> want(
        allLabels.begin(), allLabels.begin() + static_cast<long>(c.oldLabels.size()) + at.diskette);
    EXPECT_EQ(labels, want) << what;

    // The next run can extend it.
    DosFiles probe(DriveMap::defaults(m.dir.path()));
    std::unique_ptr<Catalog> catalog;
    const Status opened =
        Catalog::open(probe, 'B', "ABC", CatalogUse::MustExist, CatalogAccess::Write, catalog);
    EXPECT_TRUE(opened.isOk()) << what << ": " << opened.toString();
    if (opened.isOk()) {
      const Status appendable = catalog->checkAppendable();
      EXPECT_TRUE(appendable.isOk()) << what << ": " << appendable.toString();
    }
  }
  std::printf("interrupt sweep %s: %zu points (writes and syncs of the catalog)\n", c.name.c_str(),
              calls.size());
  return static_cast<int>(calls.size());
}

TEST(ReadDirectoriesInterrupt, EveryWriteAndSyncOfTheCatalog) {
  const Case cases[] = {
      {"R into a new catalog, three diskettes", {}, {{"ONE", 3}, {"TWO", 1}, {"THREE", 5}}},
      {"R onto a catalog of two diskettes, three more",
       {"OLD1", "OLD2"},
       {{"ONE", 2}, {"TWO", 4}, {"THREE", 1}}},
  };
  int points = 0;
  for (const Case& c : cases) points += sweepInterrupts(c);
  std::printf("interrupt sweep: %d points in all\n", points);
}

// The end asked for from the key script, while the program waits at the
// diskette prompt: nothing more is read, and what was catalogued stays.
TEST(ReadDirectoriesInterrupt, AnEndRequestedAtTheDiskettePrompt) {
  TestMachine m;
  fat::writeFile(m.driveFolder('A') + "/0.img", fat::mustBuild(labelled("ONE", 2)));
  fat::writeFile(m.driveFolder('A') + "/1.img", fat::mustBuild(labelled("TWO", 2)));
  m.p.frame.menuLetters = menuLettersFor(m.p.frame.conversionEnabled);
  m.fake.type("RABC").type("a").enter().type("n").endRequest(SIGHUP).enter();
  int signal = 0;
  try {
    mainMenuLoop(m.p);
  } catch (const Interrupted& i) {
    signal = i.signal;
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(signal, SIGHUP) << m.screenText();
  EXPECT_EQ(m.fake.interruptRequested(), SIGHUP);
  EXPECT_EQ(m.fake.keysLeft(), 1u);  // the Enter for the second diskette was never read
  std::string problem;
  EXPECT_EQ(labelsIn(m.driveFolder('B') + "/" + kCatalog, problem), std::vector<std::string>{"ONE"});
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace dk
