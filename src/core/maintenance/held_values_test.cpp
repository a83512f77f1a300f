#include "maintenance/held_values.h"

#include <gtest/gtest.h>

#include "maintenance_test_support.h"

namespace dk {
namespace {

using namespace dk::testing;

TEST(HeldValues, OddKeysHoldAFieldAndEvenKeysCopyIt) {
  // The record's fields are "r1".."r4", the held values "h1".."h4".
  struct Case {
    int key;
    std::string record;  // the four fields afterwards, each one letter of r/h
    std::string held;    // the four held values afterwards
  } cases[] = {
      {1, "rrrr", "rhhh"}, {2, "hrrr", "hhhh"},  {3, "rrrr", "hrhh"}, {4, "rhrr", "hhhh"},
      {5, "rrrr", "hhrh"}, {6, "rrhr", "hhhh"},  {7, "rrrr", "hhhr"}, {8, "rrrh", "hhhh"},
      {9, "rrrr", "rrrr"}, {10, "hhhh", "hhhh"}, {0, "rrrr", "hhhh"}, {11, "rrrr", "hhhh"},
  };
  const Field fields[] = {field::categoryCode, field::description, field::partOf, field::origin};
  for (const Case& c : cases) {
    CatalogRecord r = fileEntry("F", "", "L");
    r.setLeft(field::categoryCode, "r1");
    r.setLeft(field::description, "r2 description");
    r.setLeft(field::partOf, "r3");
    r.setLeft(field::origin, "r4");
    const CatalogRecord before = r;
    HeldValues held{"h1", fitLeft("h2 held", 28), fitLeft("h3", 8), fitLeft("h4", 8)};
    runFunctionKeyAction(c.key, r, held);
    const std::string heldNow[] = {held.heldCategory, held.heldDescription, held.heldPartOf, held.heldOrigin};
    for (size_t i = 0; i < 4; ++i) {
      const std::string fieldText = r.text(fields[i]);
      EXPECT_EQ(fieldText[0], c.record[i]) << "key " << c.key << " field " << i;
      EXPECT_EQ(heldNow[i][0], c.held[i]) << "key " << c.key << " held " << i;
      EXPECT_EQ(heldNow[i].size(), static_cast<size_t>(fields[i].width));
    }
    EXPECT_EQ(r.view(field::fileIdentity), before.view(field::fileIdentity)) << "only the user fields change";
    EXPECT_EQ(r.bytes[86], '\r');
  }
}

TEST(HeldValues, CopiedValuesAreCutOrBlankFilledToTheFieldWidth) {
  CatalogRecord r = fileEntry("F", "", "L");
  HeldValues held{"AB", std::string(28, 'd'), fitLeft("PART", 8), fitLeft("\xE1\x01", 8)};
  runFunctionKeyAction(10, r, held);
  EXPECT_EQ(r.text(field::annotation), "AB" + std::string(28, 'd') + "PART    " + "\xE1\x01      ");
  EXPECT_EQ(heldValuesLine(held), " PART     \xE1\x01       AB " + std::string(28, 'd') + " ");
  EXPECT_EQ(heldValuesLine(HeldValues{}).size(), 51u);
}

}  // namespace
}  // namespace dk
