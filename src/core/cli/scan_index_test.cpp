// scan's writes of the deep index under every file fault: onto a catalog
// whose diskettes have trees, appending one diskette and giving another its
// tree by --update. A fault is told on standard error, or leaves each
// diskette the tree the clean run gives it; no diskette loses the tree it
// had without a word, and no tree is shown for a diskette not its own.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_fault_sweep.h"
#include "tree_fixture.h"

namespace dk {
namespace {

CliScenario scanWithTreesScenario(const std::string& name, bool update) {
  CliScenario s;
  s.name = name;
  s.setUp = [](const std::string& data) {
    testing::scanWithTrees(data, "ABC", {{"ONE", 2}, {"OLD", 1}});
    testing::treeImage(data, "TWO", 3);
    testing::treeImage(data, "ONE", 4);  // ONE read again with more files (for --update)
  };
  s.command = "scan";
  s.args = [update](const std::string& data) {
    std::vector<std::string> args{"B:ABC", data + "/img/TWO3.img"};
    if (update) args = {"B:ABC", "--update", data + "/img/ONE4.img", data + "/img/TWO3.img"};
    return args;
  };
  s.catalogs = {"B/DKEEPFIL.ABC"};
  s.shape.diskettes = true;
  return s;
}

void expectToldOrInStep(const CliScenario& s) {
  const SweepReport r = sweepCliFaults(s);
  std::printf("fault sweep %s: %s\n", s.name.c_str(), r.summary().c_str());
  ::testing::Test::RecordProperty(s.name, r.summary());
  EXPECT_GT(r.runs, 5) << r.summary();
  EXPECT_EQ(r.faultsFired, r.runs) << r.summary();
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
}

TEST(ScanIndexFaults, AnAppendIsToldOrLeavesTheTreesInStep) {
  expectToldOrInStep(scanWithTreesScenario("scan with trees", false));
}

TEST(ScanIndexFaults, AnUpdateIsToldOrLeavesTheTreesInStep) {
  expectToldOrInStep(scanWithTreesScenario("scan --update with trees", true));
}

}  // namespace
}  // namespace dk
