#include "sort/sort_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "sort/sort_timing.h"

namespace dk {

namespace {

// Three diskettes as read: WORK, DATA, and a second diskette labelled WORK.
//  1 header   2 COMMAND.COM WORK   3 READ WORK    4 DISK WORK
//  5 A.TXT DATA   6 B.TXT DATA   7 DISK DATA
//  8 README WORK   9 A.TXT WORK   10 DISK WORK
std::vector<CatalogRecord> threeDiskettes() {
  return {fileEntry("COMMAND", "COM", "WORK"), fileEntry("READ", "", "WORK"), labelEntry("WORK", 2),
          fileEntry("A", "TXT", "DATA"),       fileEntry("B", "TXT", "DATA"), labelEntry("DATA", 2),
          fileEntry("README", "", "WORK"),     fileEntry("A", "TXT", "WORK"), labelEntry("WORK", 2)};
}

struct SortMachine : CatalogMachine {
  SortMachine() {
    put(threeDiskettes());
    open();
  }
  RunEnd sort(char key) {
    command(key);
    return run([&] { ensureSortOrder(p); });
  }
};

TEST(SortIndex, FilenameOrderPutsTheHeaderFirstThenTheLabelRecordsThenTheFiles) {
  SortMachine m;
  ASSERT_EQ(m.sort('F'), RunEnd::Returned);
  // Gaps 5, 3, 1. The two WORK label records have equal keys and are never
  // swapped with each other: 4 stays before 10.
  EXPECT_EQ(m.order(), (std::vector<int16_t>{1, 7, 4, 10, 5, 9, 6, 2, 3, 8}));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
}

TEST(SortIndex, VolumeLabelOrderGroupsEachLabelsRecordsThenItsFiles) {
  SortMachine m;
  ASSERT_EQ(m.sort('V'), RunEnd::Returned);
  EXPECT_EQ(m.order(), (std::vector<int16_t>{1, 7, 5, 6, 4, 10, 9, 2, 3, 8}));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::VolumeLabelOrder);
}

TEST(SortIndex, ShowsTheEstimateTheOrderEachPassAndTheSortTime) {
  SortMachine m;
  m.fake.lines.clear();
  ASSERT_EQ(m.sort('V'), RunEnd::Returned);  // indexCount 10: gaps 5, 3, 1
  EXPECT_EQ(m.fake.lines, (std::vector<std::string>{
                              "                    Estimated Sort Time 0 minutes 1 seconds",
                              "                              Sort by Volume Label",
                              "                    Pass 1 of 3 passes 0 minutes  0 seconds",
                              "                    Pass 2 of 3 passes 0 minutes  0 seconds",
                              "                    Pass 3 of 3 passes 0 minutes  0 seconds",
                              "",
                              "                         Sort Time 0 minutes 0 seconds",
                          }));
  EXPECT_EQ(m.fake.pauses, 1);  // the timed pause
}

TEST(SortIndex, PausesForAKeyOnlyWhenAskedAndNeverForThePrinter) {
  {
    SortMachine m;
    m.p.frame.pauseAfterSortTime = true;
    m.fake.type("x");
    ASSERT_EQ(m.sort('F'), RunEnd::Returned);
    EXPECT_TRUE(m.transcriptHas("Press any key to continue"));
    EXPECT_EQ(m.fake.keysLeft(), 0u);
    EXPECT_EQ(m.fake.pauses, 0);
  }
  for (bool pause : {false, true}) {
    SortMachine m;
    m.p.frame.pauseAfterSortTime = pause;
    m.p.listing.toPrinter = true;
    ASSERT_EQ(m.sort('F'), RunEnd::Returned);
    EXPECT_TRUE(m.transcriptHas("Sort Time"));
    EXPECT_FALSE(m.transcriptHas("Press any key"));
    EXPECT_EQ(m.fake.pauses, 0);
  }
}

TEST(SortIndex, EnsureSortOrderSortsOnlyWhenTheMarkerDoesNotFitTheCommand) {
  struct Case {
    SortOrder marker;
    char command;
    bool sorts;
    SortOrder after;
  };
  const SortOrder none = SortOrder::NotSorted, file = SortOrder::FilenameOrder,
                  label = SortOrder::VolumeLabelOrder;
  for (Case c : {Case{file, 'F', false, file}, Case{file, 'C', false, file}, Case{label, 'V', false, label},
                 Case{none, 'F', true, file}, Case{label, 'F', true, file}, Case{label, 'C', true, file},
                 Case{none, 'V', true, label}, Case{file, 'V', true, label}, Case{label, 'D', true, label},
                 Case{file, 'D', true, file}, Case{none, 'D', true, file}}) {
    SCOPED_TRACE(testing::Message() << c.command << " marker " << static_cast<int>(c.marker));
    SortMachine m;
    m.p.sort.sortOrder = c.marker;
    m.fake.lines.clear();
    ASSERT_EQ(m.sort(c.command), RunEnd::Returned);
    EXPECT_EQ(m.transcriptHas("Estimated Sort Time"), c.sorts);
    EXPECT_EQ(m.p.sort.sortOrder, c.after);
  }
}

TEST(SortIndex, EveryNewSortStartsFromTheRecordOrder) {
  SortMachine m;
  ASSERT_EQ(m.sort('V'), RunEnd::Returned);
  ASSERT_EQ(m.sort('F'), RunEnd::Returned);
  EXPECT_EQ(m.order(), (std::vector<int16_t>{1, 7, 4, 10, 5, 9, 6, 2, 3, 8}));
}

// 1,000 entries: indexCount 1,001, nine passes, 264 seconds estimated.
struct LargeSortMachine : CatalogMachine {
  LargeSortMachine() {
    std::vector<CatalogRecord> entries;
    entries.reserve(1000);
    for (int i = 0; i < 1000; ++i)
      entries.push_back(fileEntry("F" + std::to_string((i * 7919) % 1000), "DAT", "L"));
    put(entries);
    open();
    command('F');
  }
};

TEST(SortIndex, EscBetweenPassesAbandonsTheSortAndTheCommand) {
  LargeSortMachine m;
  m.fake.lines.clear();
  // Keys typed during the sort are read one after each pass; the first three
  // are thrown away, the Esc read after pass 3 abandons.
  m.fake.keyAhead(charKey('a')).keyAhead(charKey(' ')).keyAhead(charKey('q')).keyAhead(charKey(27));
  m.fake.type("m");  // for "Press any key for MENU"
  bool returned = false;
  EXPECT_EQ(m.run([&] {
    ensureSortOrder(m.p);
    returned = true;
  }),
            RunEnd::BackToMenu);
  EXPECT_FALSE(returned);
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
  EXPECT_EQ(m.fake.lines, (std::vector<std::string>{
                              "                    Estimated Sort Time 4 minutes 24 seconds",
                              "                              Sort by Filename",
                              "                    Pass 1 of 9 passes 0 minutes  0 seconds",
                              "                    Pass 2 of 9 passes 0 minutes  0 seconds",
                              "                    Pass 3 of 9 passes 0 minutes  0 seconds",
                              "",
                              "",
                              "                                   SORT ABORTED",
                              "",
                              "",
                          }));
  EXPECT_TRUE(m.screenHas("Press any key for MENU"));
  EXPECT_EQ(m.fake.keysLeft(), 0u);
}

TEST(SortIndex, EscDuringTheLastPassStillAbandons) {
  LargeSortMachine m;
  for (int i = 0; i < 9; ++i) m.fake.keyAhead(charKey('x'));
  m.fake.keyAhead(charKey(27));
  m.fake.type("m");
  EXPECT_EQ(m.run([&] { ensureSortOrder(m.p); }), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("Pass 9 of 9 passes"));
  EXPECT_TRUE(m.transcriptHas("SORT ABORTED"));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
}

TEST(SortIndex, ACatalogPastTheIndexGoesToTheErrorHandlerBeforeAnythingIsShown) {
  CatalogMachine m;
  m.put({fileEntry("A", "", "L")}, HeaderCounts{0, 9999, 9999});
  m.open();
  m.command('F');
  m.fake.lines.clear();
  try {
    ensureSortOrder(m.p);
    FAIL() << "the sort went on";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kSubscriptOutOfRange);
    EXPECT_EQ(e.place, place::kSortIndex);
  }
  EXPECT_TRUE(m.fake.lines.empty());
}

TEST(SortIndex, AHeaderCountingMoreRecordsThanTheFileHoldsSortsWithoutReadingOutsideIt) {
  CatalogMachine m;
  m.put({fileEntry("B", "", "L"), labelEntry("L", 1)}, HeaderCounts{1, 1, 500});
  m.open();
  ASSERT_EQ(m.run([&] {
    m.command('F');
    ensureSortOrder(m.p);
  }),
            RunEnd::Returned);
  std::vector<int16_t> order = m.order();
  ASSERT_EQ(order.size(), 501u);
  std::vector<int16_t> all(order);
  std::sort(all.begin(), all.end());
  for (int i = 0; i < 501; ++i) ASSERT_EQ(all[static_cast<size_t>(i)], i + 1);
  // The NUL records past the file come first, then the header, the label
  // record, the file and the end record.
  EXPECT_EQ(std::vector<int16_t>(order.end() - 4, order.end()), (std::vector<int16_t>{1, 3, 2, 4}));
}

TEST(SortTiming, ReadsTheTimeOfDayAndWritesTheLines) {
  EXPECT_EQ(secondsOfDay("00:00:00"), 0);
  EXPECT_EQ(secondsOfDay("13:05:07"), 13 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(secondsOfDay("23:59:59"), 86399);
  EXPECT_EQ(secondsOfDay("7"), 7 * 3600);
  EXPECT_EQ(timeOfDayText(LocalTime{1985, 1, 5, 9, 4, 3, 0}), "09:04:03");
  EXPECT_EQ(elapsedSeconds(100, 107), 7);
  EXPECT_EQ(elapsedSeconds(86390, 10), 20);  // across midnight
  EXPECT_EQ(estimateLine(264), "                    Estimated Sort Time 4 minutes 24 seconds");
  EXPECT_EQ(progressLine(3, 9, 7), "                    Pass 3 of 9 passes 0 minutes  7 seconds");
  EXPECT_EQ(progressLine(12, 13, 754), "                    Pass 12 of 13 passes 12 minutes 34 seconds");
  EXPECT_EQ(sortTimeLine(61), "                         Sort Time 1 minutes 1 seconds");
}

}  // namespace

}  // namespace dk
