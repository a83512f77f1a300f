// The pairing a rewrite that keeps some of the catalog's entries gives its
// diskettes: each keeps the tree of the diskette whose label record ends it.
#include "deep_index/catalog_index.h"

#include <gtest/gtest.h>

#include "maintenance_test_support.h"

namespace dk {
namespace {

using testing::diskEntry;
using testing::fileEntry;

TEST(CatalogIndex, APairingOfKeptEntriesFollowsTheLabelRecords) {
  // WORK 0-2, TWIN 3-4, TWIN 5-6 (the same records twice), then a file of no diskette.
  const std::vector<CatalogRecord> entries{fileEntry("A", "TXT", "WORK"),
                                           fileEntry("B", "TXT", "WORK"),
                                           diskEntry("WORK", ' ', 2),
                                           fileEntry("T", "TXT", "TWIN"),
                                           diskEntry("TWIN"),
                                           fileEntry("T", "TXT", "TWIN"),
                                           diskEntry("TWIN"),
                                           fileEntry("X", "TXT", "NONE")};
  const std::vector<DisketteKey> before = disketteKeys(entries);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(before[2], (DisketteKey{before[1].fingerprint, 2}));
  struct Case {
    const char* what;
    std::vector<int> erased;  // places in `entries`
    std::vector<int> from;    // for each diskette after: the diskette before whose tree it keeps
  } cases[] = {
      {"nothing", {}, {0, 1, 2}},
      {"a file of WORK", {1}, {0, 1, 2}},
      {"WORK whole", {0, 1, 2}, {1, 2}},
      {"the first twin", {3, 4}, {0, 2}},
      {"the second twin", {5, 6}, {0, 1}},
      {"WORK's label record alone: its files join the first twin", {2}, {1, 2}},
      {"the file of no diskette", {7}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> kept(entries.size(), true);
    std::vector<CatalogRecord> survivors;
    for (int e : c.erased) kept[static_cast<size_t>(e)] = false;
    for (size_t i = 0; i < entries.size(); ++i)
      if (kept[i]) survivors.push_back(entries[i]);
    const std::vector<RewrittenDiskette> pairing = pairingOfKept(entries, kept);
    const std::vector<DisketteKey> after = disketteKeys(survivors);
    ASSERT_EQ(pairing.size(), c.from.size());
    for (size_t d = 0; d < pairing.size(); ++d) {
      EXPECT_EQ(pairing[d].after, after[d]) << d;
      ASSERT_TRUE(pairing[d].before.has_value()) << d;
      EXPECT_EQ(*pairing[d].before, before[static_cast<size_t>(c.from[d])]) << d;
      EXPECT_FALSE(pairing[d].tree.has_value()) << d;
    }
  }
}

}  // namespace
}  // namespace dk
