#include "maintenance/copy_descriptions.h"

#include <gtest/gtest.h>

#include "frame/control.h"
#include "maintenance_test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

const std::string X = "01Text editor                 EDITPACKPD-DISK ";
const std::string Y = "02Word processor              OFFICE  BOUGHT  ";

// A copy of EDIT.COM (always the same size, date and time) on diskette `label`.
CatalogRecord edit(const std::string& label, const std::string& annotation = "") {
  return annotated(fileEntry("EDIT", "COM", label), annotation);
}

struct CopyMachine : MaintenanceMachine {
  CopyMachine() { chooseCommand('C'); }
  RunEnd copy() {
    fake.type("abc ");
    return run([&] { copyDescriptions(p); });
  }
  // The four user fields of the file records, in record-number order.
  std::vector<std::string> annotations() const {
    std::vector<std::string> out;
    for (int n = 2; n <= header().totalCount + 1; ++n)
      if (!record(n).isVolumeLabelRecord()) out.push_back(trimRight(record(n).text(field::annotation)));
    return out;
  }
  size_t shown(const CatalogRecord& r) const {
    return linesContaining(trimRight(r.text(field::fileIdentity)));
  }
};

TEST(CopyDescriptions, FillsBlankCopiesFromTheNearestCopyBeforeThenAfter) {
  CopyMachine m;
  // The records are out of order in the file; in file-name order the copies
  // stand by volume label: blank, X, blank, Y, blank.
  m.putCatalog({edit("D4", Y), edit("B2", X), diskEntry("B2"), edit("A1"), edit("E5"), edit("C3")});
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.annotations(),
            (std::vector<std::string>{trimRight(Y), trimRight(X), trimRight(X), trimRight(Y), trimRight(X)}));
  EXPECT_TRUE(m.hasLine(std::string(33, ' ') + "Start of Copy"));
  EXPECT_TRUE(m.hasLine(std::string(34, ' ') + "End of Copy"));
  EXPECT_TRUE(m.transcriptHas("Sort by Filename"));
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
}

// A file cut short in its last counted record: that record takes no user
// fields and is never padded out to a whole record.
TEST(CopyDescriptions, APartialLastRecordIsNeitherFilledNorPadded) {
  CopyMachine m;
  const std::string whole = catalogBytes({edit("ONE", "OSthe editor"), edit("TWO"), edit("THREE")});
  const std::string cut = whole.substr(0, 87 * 4 - 20);  // record 4 lacks its last 20 bytes
  m.putCatalog(cut);
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes().size(), cut.size());
  EXPECT_EQ(trimRight(m.record(3).text(field::annotation)), "OSthe editor");
  EXPECT_EQ(m.fileBytes().substr(size_t{87} * 3), cut.substr(size_t{87} * 3));
}

TEST(CopyDescriptions, OnlyTrueCopiesShareAndACopyNeverSkipsARecordOfOtherIdentity) {
  CopyMachine m;
  const std::string mine = std::string(30, ' ') + "MINE";  // the part-of field alone
  m.putCatalog({edit("A1", X), fileEntry("EDIT", "COM", "B2", ' ', 101),
                fileRecord("EDIT", "COM", 100, 0x0A26, 0x7800, "C3"),
                fileRecord("EDIT", "COM", 100, 0x0A25, 0x7820, "D4"), edit("E5"), edit("F6", mine),
                edit("G7")});
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  // B2, C3 and D4 differ from the others in size, date or time: they share
  // nothing and break the run, so A1 passes nothing on. F6, with one field
  // filled, receives nothing and fills G7 (forward) and E5 (backward).
  EXPECT_EQ(m.annotations(), (std::vector<std::string>{trimRight(X), "", "", "", trimRight(mine),
                                                       trimRight(mine), trimRight(mine)}));
}

TEST(CopyDescriptions, ARunOfBlankCopiesIsRewrittenUnchangedAndShownInBothPasses) {
  CopyMachine m;
  std::vector<CatalogRecord> entries = {edit("A1"), edit("B2"), edit("C3"), fileEntry("OTHER", "", "A1")};
  m.putCatalog(entries);
  const std::string before = m.fileBytes();
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes(), before);
  // B2 and C3 forward, B2 and A1 backward.
  EXPECT_EQ(m.linesContaining(trimRight(edit("A1").text(field::recordText).substr(0, 80))), 1u);
  EXPECT_EQ(m.linesContaining(trimRight(edit("B2").text(field::recordText).substr(0, 80))), 2u);
  EXPECT_EQ(m.linesContaining(trimRight(edit("C3").text(field::recordText).substr(0, 80))), 1u);
  EXPECT_EQ(m.linesContaining("OTHER"), 0u);
}

TEST(CopyDescriptions, VolumeLabelRecordsWithEqualTotalsAndCountsShareLikeCopies) {
  CopyMachine m;
  // In file-name order the volume-label records come first, by label: ONE, TWO, ZZZ.
  m.putCatalog({fileEntry("A", "", "ONE"), diskEntry("ONE", ' ', 1), fileEntry("B", "", "TWO"),
                annotated(diskEntry("TWO", ' ', 1), X), fileEntry("C", "", "ZZZ"), diskEntry("ZZZ", ' ', 3)});
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.record(3).text(field::annotation), X) << "ONE and TWO: 100 bytes in 1 file";
  EXPECT_EQ(trimRight(m.record(7).text(field::annotation)), "") << "ZZZ holds 3 files";
  EXPECT_EQ(trimRight(m.record(2).text(field::annotation)), "") << "file records are not diskettes";
}

TEST(CopyDescriptions, AnIndexAlreadyInFileNameOrderIsNotSortedAgain) {
  CopyMachine m;
  m.putCatalog({edit("A1", X), edit("B2")});
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.linesContaining("Sort by Filename"), 1u);
  EXPECT_EQ(m.annotations(), (std::vector<std::string>{trimRight(X), trimRight(X)}));
}

TEST(CopyDescriptions, AnAbandonedSortFillsNothing) {
  CopyMachine m;
  m.putCatalog({edit("A1", X), edit("B2")});
  const std::string before = m.fileBytes();
  m.fake.type("abc").keyAhead(charKey(27)).type(" ");
  ASSERT_EQ(m.run([&] { copyDescriptions(m.p); }), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("SORT ABORTED"));
  EXPECT_FALSE(m.transcriptHas("Start of Copy"));
  EXPECT_EQ(m.fileBytes(), before);
}

TEST(CopyDescriptions, EmptyCatalogShowsNoRecordsInFile) {
  CopyMachine m;
  m.putCatalog(std::vector<CatalogRecord>{});
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_TRUE(m.transcriptHas("No records in file B:DKEEPFIL.ABC"));
}

TEST(CopyDescriptions, WritesOnlyTheEntriesTheHeaderCountsThatTheFileHolds) {
  CopyMachine m;
  // The header counts nine entries; the file holds three, and a header-like
  // blank-named record whose identity matches the header's.
  CatalogRecord header = headerRecord({4, 5, 9});
  CatalogRecord lookalike = header;
  lookalike.setLeft(field::annotation, X);
  const std::string bytes =
      bytesOf(header) + bytesOf(lookalike) + bytesOf(edit("A1", X)) + bytesOf(edit("B2"));
  m.putCatalog(bytes);
  ASSERT_EQ(m.copy(), RunEnd::BackToMenu);
  EXPECT_EQ(m.fileBytes().size(), bytes.size()) << "nothing written past the end of the file";
  EXPECT_EQ(m.fileBytes().substr(0, 87), bytes.substr(0, 87)) << "the header takes no part";
  EXPECT_EQ(m.record(4).text(field::annotation), X);
}

}  // namespace
}  // namespace dk
