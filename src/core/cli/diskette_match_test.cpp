#include "cli/diskette_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dk {
namespace {

// "WORK" padded to the 11 bytes a label record holds.
std::string label11(const std::string& label) { return label + std::string(11 - label.size(), ' '); }

// A diskette of `files` (name, size) under `label` ("" for a blank one).
DisketteEntries diskette(const std::vector<std::pair<std::string, uint32_t>>& files,
                         const std::string& label) {
  DisketteEntries d;
  uint32_t total = 0;
  for (const auto& [name, size] : files) {
    d.records.push_back(fileRecord(name, "TXT", size, 0x0A67, 0x6000, label));
    total += size;
  }
  d.records.push_back(volumeLabelRecord(static_cast<long>(files.size()), total, label));
  return d;
}

CatalogDiskettes catalogOf(const std::vector<DisketteEntries>& diskettes) {
  std::vector<NumberedRecord> counted;
  int number = 2;
  for (const DisketteEntries& d : diskettes)
    for (const CatalogRecord& r : d.records) counted.push_back({number++, r});
  return CatalogDiskettes(counted);
}

TEST(DisketteMatch, SameFilesAreOnlyTheSameDisketteUnderTheSameLabel) {
  // Many diskettes with the one same file, each under a label of its own,
  // and a blank-labelled one; the label decides which is the same.
  std::vector<DisketteEntries> pile;
  pile.reserve(302);
  for (int i = 0; i < 300; ++i) pile.push_back(diskette({{"README", 1985}}, "L" + std::to_string(1000 + i)));
  pile.push_back(diskette({{"README", 1985}}, ""));
  pile.push_back(diskette({{"README", 1985}}, "L1007"));  // a second copy of L1007
  const CatalogDiskettes known = catalogOf(pile);

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> files;
    std::string ownLabel;  // "" when the diskette read has none
    std::optional<size_t> same;
  };
  const std::vector<Case> cases = {
      {"the first label", {{"README", 1985}}, label11("L1000"), 0},
      {"a label in the middle, the first of its two copies", {{"README", 1985}}, label11("L1007"), 7},
      {"the last label", {{"README", 1985}}, label11("L1299"), 299},
      {"a label none carries", {{"README", 1985}}, label11("L9999"), std::nullopt},
      {"the same label, another size", {{"README", 1986}}, label11("L1000"), std::nullopt},
      {"the same label, another file beside",
       {{"README", 1985}, {"MORE", 1}},
       label11("L1000"),
       std::nullopt},
      {"no label of its own: the files alone, the first diskette", {{"README", 1985}}, "", 0},
      {"no label of its own, other files", {{"OTHER", 1985}}, "", std::nullopt},
      {"the blank label kept", {{"README", 1985}}, label11(""), 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(known.findSame(diskette(c.files, c.ownLabel), c.ownLabel), c.same);
  }
}

TEST(DisketteMatch, FileOrderDoesNotCount) {
  const CatalogDiskettes known = catalogOf({diskette({{"A", 1}, {"B", 2}}, "WORK")});
  EXPECT_EQ(known.findSame(diskette({{"B", 2}, {"A", 1}}, "WORK"), label11("WORK")), 0u);
}

TEST(DisketteMatch, AppendAndReplaceKeepTheKeys) {
  CatalogDiskettes known = catalogOf({diskette({{"A", 1}}, "ONE"), diskette({{"A", 1}}, "TWO")});
  // Each key in use before the changes, and one more made after them (below).
  EXPECT_EQ(known.findSame(diskette({{"A", 1}}, ""), ""), 0u);
  EXPECT_EQ(known.withLabel(label11("ONE")), std::vector<size_t>{0});
  known.append(diskette({{"A", 1}}, "THREE"));
  EXPECT_EQ(known.findSame(diskette({{"A", 1}}, "THREE"), label11("THREE")), 2u);
  EXPECT_EQ(known.withLabel(label11("THREE")), std::vector<size_t>{2});

  // Diskette 0 now holds other files under another label: its old keys lead nowhere.
  known.replace(0, diskette({{"B", 2}}, "TWO"));
  EXPECT_EQ(known.findSame(diskette({{"A", 1}}, "ONE"), label11("ONE")), std::nullopt);
  EXPECT_EQ(known.findSame(diskette({{"A", 1}}, ""), ""), 1u);
  EXPECT_EQ(known.findSame(diskette({{"B", 2}}, "TWO"), label11("TWO")), 0u);
  EXPECT_TRUE(known.withLabel(label11("ONE")).empty());
  EXPECT_EQ(known.withLabel(label11("TWO")), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(known.entryCount(), 6u);
  EXPECT_EQ(known.lastRecordOf(2), 7);
}

TEST(DisketteMatch, AGroupWithoutALabelRecordIsNeverTheSame) {
  std::vector<NumberedRecord> counted = {{2, fileRecord("A", "TXT", 1, 0x0A67, 0x6000, "")}};
  const CatalogDiskettes known(counted);
  EXPECT_EQ(known.size(), 1u);
  EXPECT_EQ(known.findSame(diskette({{"A", 1}}, ""), ""), std::nullopt);
  EXPECT_TRUE(known.withLabel(label11("")).empty());
}

}  // namespace
}  // namespace dk
