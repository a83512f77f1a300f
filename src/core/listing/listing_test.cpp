// The listing bodies and the paginator, without the program: records by
// index position in, lines and page breaks out.
#include "listing/listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "listing/entry_line.h"
#include "listing/filename_listing.h"
#include "listing/volume_label_listing.h"
#include "listing_test_support.h"

namespace dk {

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string name(const char* stem, int n) { return stem + std::to_string(1000 + n).substr(1); }

struct Body {
  TestHost host;
  CaptureSink sink;
  ListingState state;
  std::optional<HeaderCounts> counts;  // the host's own when not given

  explicit Body(LineForm form = LineForm::Paper) : sink(form) { host.add(headerRecord({})); }

  // `n` files F001, F002, ... on the diskette `label`.
  void files(int n, const std::string& label, const char* stem = "F") {
    for (int i = 1; i <= n; ++i)
      host.add(fileRecord(name(stem, i), "DAT", static_cast<uint32_t>(i), 0, 0, label));
  }
  void diskette(const std::string& label, int storedCount) {
    host.add(volumeLabelRecord(storedCount, 1000, label));
  }

  void run(char command, bool threeWide) {
    state.threeWide = threeWide;
    state.listingDate = "06-02-1985";
    state.listingTime = "09:14:05";
    Listing l{host, sink, state, counts.value_or(host.counts()), "B:DKEEPFIL.TST "};
    pageHeading(l);
    if (command == 'V')
      volumeLabelListing(l);
    else
      fileNameListing(l);
  }
  // The lines after the first page heading.
  std::vector<std::string> body() const {
    std::vector<std::string> t = sink.texts();
    return {t.begin() + 3, t.end()};
  }
};

struct PageCase {
  const char* what;
  char command;
  bool threeWide;
  std::function<void(Body&)> fill;
  std::vector<int> linesPerPage;  // below the heading, page by page
};

TEST(Paginator, BreaksPagesWhereTheListingsSay) {
  const PageCase cases[] = {
      {"one wide: 59 files", 'F', false, [](Body& b) { b.files(59, "L"); }, {59}},
      {"one wide: 60 files fill a page", 'F', false, [](Body& b) { b.files(60, "L"); }, {60, 0}},
      {"one wide: 130 files", 'F', false, [](Body& b) { b.files(130, "L"); }, {60, 60, 10}},
      {"one wide, labels: the same-label line carries the count from 59 to 61",
       'V',
       false,
       [](Body& b) {
         b.diskette("A", 57);
         b.files(57, "A");
         b.diskette("B", 5);
         b.diskette("B", 0);
         b.files(5, "B");
       },
       {61, 5}},
      {"three wide: 179 files make 60 rows", 'F', true, [](Body& b) { b.files(179, "L"); }, {60, 0}},
      {"three wide: 180 files", 'F', true, [](Body& b) { b.files(180, "L"); }, {60, 0}},
      {"three wide: 200 files", 'F', true, [](Body& b) { b.files(200, "L"); }, {60, 7}},
      {"three wide: 300 files", 'F', true, [](Body& b) { b.files(300, "L"); }, {60, 40}},
      {"three wide, labels: a page breaks between rows inside a group",
       'V',
       true,
       [](Body& b) {
         b.diskette("A", 112);
         b.files(112, "A");
         b.diskette("B", 112);
         b.files(112, "B");
       },
       {60, 18}},
      {"three wide, labels: shared-label lines carry the count past 60, the next row breaks",
       'V',
       true,
       [](Body& b) {
         b.diskette("A", 112);
         b.files(112, "A");
         b.diskette("B", 57);
         b.files(57, "B");
         b.diskette("C", 1);
         b.diskette("C", 1);
         b.files(2, "C");
       },
       {63, 0}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    c.fill(b);
    b.run(c.command, c.threeWide);
    EXPECT_EQ(b.sink.linesPerPage(), c.linesPerPage);
    EXPECT_EQ(b.state.pageNumber, static_cast<int>(c.linesPerPage.size()));
  }
}

TEST(Paginator, TheHeadingNamesTheCatalogDateTimeAndPage) {
  EXPECT_EQ(
      pageHeadingLines("B:DKEEPFIL.TST ", false, "06-02-1985", "09:14:05", 1),
      (std::vector<std::string>{"B:DKEEPFIL.TST " + blanks(13) + "DIRKEEP FILE DIRECTORY 06-02-1985 09:14:05",
                                blanks(13) + "Page 1 ", ""}));
  std::vector<std::string> three = pageHeadingLines("A:DKEEPFIL.X   ", true, "12-31-1999", "23:59:59", 12);
  EXPECT_EQ(three[0].find("DIRKEEP"), 43u);  // column 44
  EXPECT_EQ(three[1], blanks(28) + "Page 12 ");
}

TEST(Paginator, TheTotalsLineCountsTheHeader) {
  Body b;
  b.files(3, "L");
  b.counts = HeaderCounts{10, 123, 133};
  Listing l{b.host, b.sink, b.state, *b.counts, "B:DKEEPFIL.TST "};
  writeTotals(l);
  EXPECT_EQ(b.sink.texts(),
            (std::vector<std::string>{"", "Number filenames listed 123  diskettes 10  total 133 "}));
  EXPECT_EQ(b.sink.lines[1].kind, LineKind::Totals);
}

TEST(Paginator, TheScreenHasNoPages) {
  Body b(LineForm::Screen);
  b.files(130, "L");
  b.run('F', false);
  EXPECT_EQ(b.sink.linesPerPage(), (std::vector<int>{260}));
  EXPECT_EQ(b.state.pageNumber, 0);
}

TEST(FilenameListing, ThreeWideFillsBlocksOf180ColumnByColumn) {
  Body b;
  b.files(200, "L");
  b.run('F', true);
  const std::vector<std::string> lines = b.body();
  ASSERT_EQ(lines.size(), 60u + 1 + 3 + 7);  // block, page break, heading, block
  auto cell = [](int n) {
    return name("F", n) + "    .DAT " + std::string(5 - std::to_string(n).size(), ' ') + std::to_string(n) +
           blanks(14) + "L" + blanks(10);
  };
  EXPECT_EQ(cell(7).size(), 43u);
  EXPECT_EQ(lines[0], cell(1) + " " + cell(61) + " " + cell(121));
  EXPECT_EQ(lines[59], cell(60) + " " + cell(120) + " " + cell(180));
  EXPECT_EQ(lines[60], "\f");
  EXPECT_EQ(lines[64], cell(181) + " " + cell(188) + " " + cell(195));
  EXPECT_EQ(lines[70], cell(187) + " " + cell(194) + " " + blanks(43));
  EXPECT_EQ(lines[64].size(), 131u);
}

TEST(FilenameListing, OneWideShowsTheFilesAfterTheLabelRecords) {
  Body b;
  b.diskette("L", 2);
  b.files(2, "L");
  b.run('F', false);
  ASSERT_EQ(b.body().size(), 2u);
  EXPECT_EQ(b.body()[0], entryLines(b.host.positions[3], LineForm::Paper)[0].text);
}

TEST(FilenameListing, AHeaderCountingMoreFilesThanTheIndexHoldsNeverReadsPastIt) {
  Body b;
  b.diskette("L", 2);
  b.files(2, "L");
  b.counts = HeaderCounts{1, 500, 3};
  b.run('F', true);
  ASSERT_EQ(b.body().size(), 1u);
  EXPECT_EQ(b.body()[0].substr(88), blanks(43));
}

TEST(FilenameListing, StopsWhenAbandoned) {
  Body b;
  b.files(10, "L");
  b.host.pollsBeforeAbandon = 3;  // two polls for each entry
  b.run('F', false);
  EXPECT_EQ(b.body().size(), 2u);
  EXPECT_TRUE(b.state.listingAborted);
}

// Three-wide groups: the label line, then 8 blanks and three 35-character cells.
std::string groupRow(const std::string& a, const std::string& b = "", const std::string& c = "") {
  auto fit = [](const std::string& s) { return s.empty() ? blanks(35) : s; };
  return blanks(8) + fit(a) + blanks(5) + fit(b) + blanks(5) + fit(c);
}
std::string groupFile(int n, const char* stem = "F") {
  return name(stem, n) + "    .DAT " + blanks(6 - std::to_string(n).size()) + std::to_string(n) +
         "   -  -     :   ";
}
std::string labelLine(const std::string& label, int count, const std::string& bytes = "  1000") {
  const std::string c = std::to_string(count);
  return label + blanks(11 - label.size()) + " " + blanks(6 - c.size()) + c + " " + bytes + " " + blanks(2) +
         " " + blanks(28);
}

TEST(VolumeLabelListing, ThreeWideGroupsEachDisketteWithItsFiles) {
  Body b;
  b.diskette("EMPTY", 0);
  b.diskette("ONE", 1);
  b.files(1, "ONE");
  b.diskette("SEVEN", 7);
  b.files(7, "SEVEN");
  b.run('V', true);
  EXPECT_EQ(b.body(), (std::vector<std::string>{
                          labelLine("EMPTY", 0),
                          labelLine("ONE", 1),
                          groupRow(groupFile(1)),
                          labelLine("SEVEN", 7),
                          groupRow(groupFile(1), groupFile(4), groupFile(7)),
                          groupRow(groupFile(2), groupFile(5)),
                          groupRow(groupFile(3), groupFile(6)),
                      }));
  EXPECT_EQ(b.body()[2].size(), 123u);
  EXPECT_EQ(b.body()[0].size(), 57u);
  EXPECT_TRUE(b.state.listingAborted);
}

TEST(VolumeLabelListing, ASharedLabelShowsAtMost112OfTheMergedFiles) {
  Body b;
  b.diskette("WORK", 80);
  b.diskette("WORK", 60);
  b.files(140, "WORK");
  b.diskette("ZED", 1);
  b.files(1, "ZED", "Z");
  b.run('V', true);
  const std::vector<std::string> lines = b.body();
  ASSERT_EQ(lines.size(), 3u + 38 + 2);
  EXPECT_EQ(lines[0], labelLine("WORK", 60) + "  ");
  EXPECT_EQ(lines[1], "Same Volume Label on 2 or more diskettes - maximum of 112 filenames listed");
  EXPECT_EQ(lines[2], labelLine("WORK", 80));
  EXPECT_EQ(lines[3], groupRow(groupFile(1), groupFile(39), groupFile(77)));
  EXPECT_EQ(lines[40], groupRow(groupFile(38), groupFile(76)));
  EXPECT_EQ(lines[41], labelLine("ZED", 1));  // files 113-140 were read and not shown
  EXPECT_EQ(lines[42], groupRow(groupFile(1, "Z")));
  EXPECT_EQ(b.host.screen, (std::vector<std::string>{""}));
}

TEST(VolumeLabelListing, FilesBeyondAStoredCountAreReportedOnTheScreenAndSkipped) {
  Body b;
  b.diskette("A", 1);
  b.files(3, "A");
  b.diskette("B", 1);
  b.files(1, "B", "B");
  b.run('V', true);
  EXPECT_EQ(b.body(), (std::vector<std::string>{labelLine("A", 1), groupRow(groupFile(1)), labelLine("B", 1),
                                                groupRow(groupFile(1, "B"))}));
  ASSERT_EQ(b.host.screen.size(), 2u);
  const CatalogRecord& skipped = b.host.positions[4];
  EXPECT_EQ(b.host.screen[0], "Expected >    DISK   < found" + std::string(skipped.bytes.data(), 87));
}

// After an erase a stored count can exceed the files that remain: the group
// stops at the next diskette's records instead of taking them as its own.
TEST(VolumeLabelListing, AGroupNeverReadsIntoAnotherLabelsRecords) {
  Body b;
  b.diskette("A", 5);
  b.files(2, "A");
  b.diskette("B", 2);
  b.files(2, "B", "B");
  b.run('V', true);
  EXPECT_EQ(b.body(),
            (std::vector<std::string>{labelLine("A", 5), groupRow(groupFile(1), groupFile(2)),
                                      labelLine("B", 2), groupRow(groupFile(1, "B"), groupFile(2, "B"))}));
  EXPECT_TRUE(b.host.screen.empty());
}

TEST(VolumeLabelListing, AGroupCutByTheEndOfTheIndexShowsWhatWasThere) {
  Body b;
  b.diskette("A", 9);
  b.files(2, "A");
  b.run('V', true);
  EXPECT_EQ(b.body(), (std::vector<std::string>{labelLine("A", 9), groupRow(groupFile(1), groupFile(2))}));
}

TEST(VolumeLabelListing, OneWideShowsEveryEntryWithTheSameLabelLineBetweenSharedLabels) {
  Body b;
  b.diskette("WORK", 1);
  b.diskette("WORK", 1);
  b.files(2, "WORK");
  b.run('V', false);
  const std::vector<std::string> lines = b.body();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], entryLines(b.host.positions[2], LineForm::Paper)[0].text);
  EXPECT_EQ(lines[1], "Same Volume Label on 2 or more diskettes");
  EXPECT_EQ(lines[2], entryLines(b.host.positions[3], LineForm::Paper)[0].text);
  EXPECT_EQ(b.sink.lines[4].kind, LineKind::SameLabel);
}

TEST(VolumeLabelListing, ThreeWideStopsWhenAbandonedInsideAGroup) {
  Body b;
  b.diskette("A", 30);
  b.files(30, "A");
  b.diskette("B", 3);
  b.files(3, "B");
  b.host.pollsBeforeAbandon = 2;
  b.run('V', true);
  EXPECT_EQ(b.body().size(), 1u + 3);  // the header and the rows up to the abandoning poll
  EXPECT_TRUE(b.state.listingAborted);
}

TEST(ListingLines, CarryTheirKindAndRecordsForSinksThatAreNotText) {
  Body b;
  b.diskette("A", 4);
  b.files(4, "A");
  b.run('V', true);
  const std::vector<ListingLine>& lines = b.sink.lines;
  ASSERT_EQ(lines.size(), 3u + 1 + 2);
  EXPECT_EQ(lines[0].kind, LineKind::PageHeading);
  EXPECT_EQ(lines[3].kind, LineKind::GroupHeader);
  ASSERT_EQ(lines[3].records.size(), 1u);
  EXPECT_TRUE(lines[3].records[0].record.isVolumeLabelRecord());
  EXPECT_EQ(lines[4].kind, LineKind::Cells);
  ASSERT_EQ(lines[4].records.size(), 2u);  // files 1 and 3; the third cell is blank
  EXPECT_EQ(lines[4].records[1].record.text(field::fileName), "F003    ");
}

}  // namespace

}  // namespace dk
