#include "maintenance/entry_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "maintenance_test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

// Sort positions 1 to n: the header, then entries in order of `keyField`.
struct Ordered {
  std::vector<CatalogRecord> positions;
  int reads = 0;
  EntrySearch find(const std::string& key, Field keyField) {
    reads = 0;
    return searchEntries(
        [&](int position) {
          ++reads;
          return positions.at(static_cast<size_t>(position - 1));
        },
        static_cast<int>(positions.size()) - 1, fitLeft(key, static_cast<size_t>(keyField.width)), keyField);
  }
};

Ordered byFileName() {
  return {{headerRecord({2, 6, 8}), diskEntry("DATA"), diskEntry("WORK"), fileEntry("A", "TXT", "DATA"),
           fileEntry("EDIT", "COM", "DATA"), fileEntry("EDIT", "COM", "WORK"),
           fileEntry("EDIT", "TXT", "DATA"), fileEntry("READ", "", "WORK"), fileEntry("\xE1TA", "", "WORK")}};
}

TEST(EntrySearch, FindsTheFirstOfARunOfEqualKeysOrNothing) {
  struct Case {
    std::string key;
    int position;  // 0: not found
  } cases[] = {
      {"EDIT", 5},      // three entries carry the name; the extension takes no part
      {"EDIT.COM", 0},  // a dotted name is compared whole with the 8-character name
      {"", 2},          // a blank key ends at the first entry of the order
      {"    DISK", 2},  // the volume-label records come first in file-name order
      {"A", 4},        {"READ", 8}, {"\xE1TA", 9},  // high bytes sort after the letters
      {"B", 0},        {"ZZZ", 0},  {"\x01", 0},
  };
  for (const Case& c : cases) {
    Ordered o = byFileName();
    EntrySearch found = o.find(c.key, field::fileName);
    EXPECT_EQ(found.found, c.position != 0) << c.key;
    EXPECT_EQ(found.found ? found.position : 0, c.position) << c.key;
    EXPECT_LE(o.reads, 4 + 4) << "a probe per halving and a read per step back: " << c.key;
  }
}

TEST(EntrySearch, ByVolumeLabelAndWhenEveryEntryIsEqual) {
  Ordered o{{headerRecord({0, 5, 5}), fileEntry("A", "", "SAME"), fileEntry("B", "", "SAME"),
             fileEntry("C", "", "SAME"), fileEntry("D", "", "SAME"), fileEntry("E", "", "SAME")}};
  EXPECT_EQ(o.find("SAME", field::volumeLabel).position, 2);
  EXPECT_FALSE(o.find("SAM", field::volumeLabel).found) << "a prefix is not the label";
  EXPECT_FALSE(o.find("", field::volumeLabel).position == 1) << "never the header";
  Ordered one{{headerRecord({1, 0, 1}), diskEntry("ONLY")}};
  EXPECT_EQ(one.find("ONLY", field::volumeLabel).position, 2);
  EXPECT_EQ(one.find("", field::volumeLabel).position, 2);
}

TEST(EntrySearch, NotFoundKeepsTheLastRecordRead) {
  Ordered o = byFileName();
  EntrySearch found = o.find("ZZZ", field::fileName);
  ASSERT_FALSE(found.found);
  // The probes: 5, 7, 8 (READ), 9 (\xE1TA), then 8 again, then 8 repeats.
  EXPECT_EQ(found.lastRead.text(field::fileName), "READ    ");
  found = o.find("B", field::fileName);
  EXPECT_EQ(found.lastRead.text(field::fileName), "A       ");
}

}  // namespace
}  // namespace dk
