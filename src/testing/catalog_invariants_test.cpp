#include "catalog_invariants.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

std::string bytesOf(const CatalogRecord& r) { return std::string(r.bytes.data(), r.bytes.size()); }

std::string catalogOf(const HeaderCounts& c, const std::vector<CatalogRecord>& records) {
  std::string bytes = bytesOf(headerRecord(c));
  for (const CatalogRecord& r : records) bytes += bytesOf(r);
  return bytes;
}

// The checker is what the fault sweeps and fuzz targets trust: each broken
// invariant must be seen, and a sound catalog must pass.
TEST(CatalogInvariants, SeesEachBrokenInvariant) {
  const CatalogRecord a = fileRecord("A", "COM", 1, 0, 0, "ONE");
  const CatalogRecord b = fileRecord("B", "COM", 2, 0, 0, "ONE");
  const CatalogRecord one = volumeLabelRecord(2, 3, "ONE");
  CatalogRecord forged = a;  // a file record whose name reads as the volume-label marker
  forged.setLeft(field::entryName, kVolumeRecordMarker);
  struct Case {
    const char* what;
    std::string bytes;
    CatalogShape shape;
    bool ok;
  } cases[] = {
      {"an empty file", "", {}, true},
      {"the header of an empty catalog alone", bytesOf(headerRecord({})), {}, true},
      {"one diskette", catalogOf({1, 2, 3}, {a, b, one, endRecord()}), {false, true}, true},
      {"a partial record", catalogOf({1, 2, 3}, {a, b, one, endRecord()}).substr(0, 87 * 5 - 3), {}, false},
      {"counts that do not add up", catalogOf({1, 2, 4}, {a, b, one, endRecord()}), {}, false},
      {"a header of blanks", std::string(87, ' ') + bytesOf(endRecord()), {}, false},
      {"counts beyond the file", catalogOf({1, 4, 5}, {a, b, one, endRecord()}), {}, false},
      {"an end record among the entries",
       catalogOf({1, 2, 3}, {a, endRecord(), one, endRecord()}),
       {},
       false},
      {"no end record after the entries", catalogOf({1, 2, 3}, {a, b, one, a}), {}, false},
      {"leftovers where none are allowed", catalogOf({0, 1, 1}, {a, b, one, endRecord()}), {}, false},
      {"leftovers of an unfinished append",
       catalogOf({0, 1, 1}, {a, b, one, endRecord()}),
       {true, false},
       true},
      {"label count wrong by kind", catalogOf({2, 1, 3}, {a, b, one, endRecord()}), {}, false},
      {"a file record under another diskette's label",
       catalogOf({1, 2, 3}, {a, fileRecord("B", "COM", 2, 0, 0, "TWO"), one, endRecord()}),
       {false, true},
       false},
      {"a label record counting the wrong files",
       catalogOf({1, 1, 2}, {a, one, endRecord()}),
       {false, true},
       false},
      {"a forged label record", catalogOf({1, 2, 3}, {forged, b, one, endRecord()}), {false, true}, false},
      {"files after the last label", catalogOf({1, 3, 4}, {a, b, one, a, endRecord()}), {false, true}, false},
  };
  for (const Case& c : cases) {
    const CatalogCheck r = checkCatalog(c.bytes, c.shape);
    EXPECT_EQ(r.ok(), c.ok) << c.what << ": " << r.problem;
  }
  const CatalogCheck good = checkCatalog(catalogOf({1, 2, 3}, {a, b, one, endRecord()}));
  ASSERT_EQ(good.entries.size(), 3u);
  EXPECT_EQ(good.entries[2], bytesOf(one));
  EXPECT_EQ(good.counts, (HeaderCounts{1, 2, 3}));
}

}  // namespace
}  // namespace dk
