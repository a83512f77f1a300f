// Every write, sync and rename that erase, mark, concatenation and copy
// descriptions make fails in turn, with each fault of the standard list:
// afterwards the program is back at the main menu, every catalog opens with
// its header counting exactly its entries, and those are the old ones or all
// the new ones (erase and concatenation rewrite the file as a whole), or each
// record its old or its new self (mark and copy descriptions write records in
// place); every fault was reported.
#include <gtest/gtest.h>

#include <cstdio>

#include "command_scenarios.h"
#include "maintenance_test_support.h"
#include "tree_fixture.h"

namespace dk {
namespace {

using testing::annotated;
using testing::catalogBytes;
using testing::diskEntry;
using testing::fileEntry;

void put(TestMachine& m, const std::string& ext, const std::vector<CatalogRecord>& entries) {
  spit(m.driveFolder('B') + "/DKEEPFIL." + ext, catalogBytes(entries));
}

// Two diskettes: ONE marked for erasure, TWO not.
std::vector<CatalogRecord> twoDiskettes() {
  return {fileEntry("A", "COM", "ONE", 'D'), fileEntry("B", "COM", "ONE", 'D'), diskEntry("ONE", 'D', 2),
          fileEntry("C", "TXT", "TWO"), diskEntry("TWO", ' ', 1)};
}

void expectNothingLost(const CommandScenario& s) {
  const SweepReport r = sweepFaults(s);
  std::printf("fault sweep %s: %s\n", s.name.c_str(), r.summary().c_str());
  EXPECT_GT(r.runs, 0) << s.name;
  EXPECT_EQ(r.faultsFired, r.runs) << s.name;
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
}

CommandScenario markOrErase(const std::string& name, char key, const std::vector<std::string>& labels) {
  CommandScenario s = markOrEraseScenario(name, key, "abc", labels);
  s.setUp = [](TestMachine& m) { put(m, "ABC", twoDiskettes()); };
  return s;
}

TEST(MaintenanceFaults, EraseRewritesTheCatalogWholeOrNotAtAll) {
  CommandScenario s = markOrErase("E of a marked diskette", 'E', {"one"});
  s.shape.diskettes = true;  // a whole diskette goes
  s.expectedStates = {2};
  expectNothingLost(s);
}

TEST(MaintenanceFaults, MarkLeavesEachRecordOldOrNew) {
  CommandScenario s = markOrErase("M of both diskettes", 'M', {"two", "one"});
  s.inPlace = true;
  expectNothingLost(s);
}

// Three-letter extensions end their fields by themselves.
CommandScenario concatenation(const std::string& name, bool outputExists) {
  CommandScenario s = concatenationScenario(name, "abc", "def", "ghi");
  s.setUp = [outputExists](TestMachine& m) {
    put(m, "ABC", twoDiskettes());
    put(m, "DEF",
        {fileEntry("D", "DAT", "THREE"), fileEntry("E", "DAT", "THREE"), diskEntry("THREE", ' ', 2)});
    if (outputExists) put(m, "GHI", {fileEntry("OLD", "DAT", "OLD"), diskEntry("OLD", ' ', 1)});
  };
  s.shape.diskettes = true;
  // The output: absent or old, then joined; never an empty file between.
  s.expectedStates = {1, 1, 2};
  return s;
}

TEST(MaintenanceFaults, ConcatenationWritesTheOutputWholeOrNotAtAll) {
  expectNothingLost(concatenation("A into a new catalog", false));
  expectNothingLost(concatenation("A over an existing catalog", true));
}

// With trees in the deep index: a fault on the index is told, or leaves
// each diskette the tree the clean run gives it. ONE (records 2-5) goes
// whole, TWO loses F0 (record 6), the second ONE takes the first one's key.
TEST(MaintenanceFaults, EraseKeepsTheTreesInStep) {
  CommandScenario s = markOrEraseScenario("E with trees", 'E', "abc", {"one", "two"});
  s.setUp = [](TestMachine& m) {
    testing::scanWithTrees(m.dir.path(), "ABC", {{"ONE", 2}, {"TWO", 1}, {"ONE", 2}});
    testing::markForErasure(m.driveFolder('B') + "/DKEEPFIL.ABC", 2, 6);
  };
  s.expectedStates = {2};
  expectNothingLost(s);
}

TEST(MaintenanceFaults, ConcatenationGivesTheOutputTheTrees) {
  CommandScenario s = concatenationScenario("A with trees", "abc", "def", "ghi");
  s.setUp = [](TestMachine& m) {
    testing::scanWithTrees(m.dir.path(), "ABC", {{"ONE", 2}, {"TWO", 1}});
    testing::scanWithTrees(m.dir.path(), "DEF", {{"TWO", 1}, {"THREE", 3}});
    testing::scanWithTrees(m.dir.path(), "GHI", {{"OLD", 1}});
  };
  s.shape.diskettes = true;
  s.expectedStates = {1, 1, 2};
  expectNothingLost(s);
}

TEST(MaintenanceFaults, CopyDescriptionsLeavesEachRecordOldOrNew) {
  CommandScenario s = copyDescriptionsScenario("C of three copies", "abc");
  s.setUp = [](TestMachine& m) {
    put(m, "ABC",
        {annotated(fileEntry("A", "COM", "ONE"), "OSthe shell"), fileEntry("B", "COM", "ONE"),
         diskEntry("ONE", ' ', 2), fileEntry("A", "COM", "TWO"), fileEntry("B", "COM", "TWO"),
         diskEntry("TWO", ' ', 2), annotated(fileEntry("B", "COM", "THREE"), "UTa tool"),
         fileEntry("A", "COM", "THREE"), diskEntry("THREE", ' ', 2)});
  };
  expectNothingLost(s);
}

TEST(MaintenanceFaults, DescriptionEntryLeavesEachRecordOldOrNew) {
  CommandScenario s = describeScenario("D of two entries and their successors", "abc", {"a", "c"});
  s.setUp = [](TestMachine& m) { put(m, "ABC", twoDiskettes()); };
  expectNothingLost(s);
}

}  // namespace
}  // namespace dk
