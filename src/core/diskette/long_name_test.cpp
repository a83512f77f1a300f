// Long names from their slots: the run's order, its checksum and the
// UTF-16 inside it, each way a slot can be missing, misplaced or hostile.
#include "diskette/long_name.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "diskette/fat_layout.h"

namespace dk::fat {
namespace {

using Slot = std::array<uint8_t, 32>;

constexpr size_t kUnitAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

Slot entry(const char (&name)[12]) {
  Slot e{};
  std::copy_n(name, 11, e.begin());
  e[dirent::kAttr] = attr::kArchive;
  return e;
}

// The slots of `units` for `e`, in directory order (the last piece first).
std::vector<Slot> slotsFor(std::vector<uint16_t> units, const Slot& e) {
  const size_t pieces = (units.size() + 12) / 13;
  if (units.size() % 13 != 0) units.push_back(0);
  while (units.size() < pieces * 13) units.push_back(0xFFFF);
  const uint8_t sum = shortNameChecksum(std::span<const uint8_t, 11>(e.data(), 11));
  std::vector<Slot> out;
  for (size_t n = pieces; n >= 1; --n) {
    Slot s{};
    s[0] = static_cast<uint8_t>(n | (n == pieces ? 0x40 : 0));
    s[dirent::kAttr] = attr::kLongName;
    s[13] = sum;
    for (size_t k = 0; k < 13; ++k) put16(&s[kUnitAt[k]], units[(n - 1) * 13 + k]);
    out.push_back(s);
  }
  return out;
}

std::vector<uint16_t> ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::string assemble(const std::vector<Slot>& slots, const Slot& e) {
  LongNameAssembler a;
  for (const Slot& s : slots) a.addSlot(s.data());
  return a.takeFor(e.data());
}

TEST(LongName, ARunInOrderWithItsChecksumGivesTheName) {
  const Slot e = entry("LETTER~1TXT");
  EXPECT_EQ(assemble(slotsFor(ascii("letter to grandma.txt"), e), e), "letter to grandma.txt");
  EXPECT_EQ(assemble(slotsFor(ascii("exactly13char"), e), e), "exactly13char") << "no terminator";
  const std::string longest(255, 'n');
  EXPECT_EQ(assemble(slotsFor(ascii(longest), e), e), longest);
}

TEST(LongName, ABrokenRunGivesNoNameAndTheNextRunStandsAlone) {
  const Slot e = entry("LETTER~1TXT");
  const std::vector<Slot> good = slotsFor(ascii("letter to grandma.txt"), e);  // two slots
  struct Case {
    const char* what;
    std::vector<Slot> slots;
  };
  std::vector<Slot> wrongSum = good;
  wrongSum[1][13] ^= 1;
  std::vector<Slot> otherEntry = slotsFor(ascii("another name.txt"), entry("ANOTHE~1TXT"));
  std::vector<Slot> badPlace = good;
  badPlace[0][0] = 0x40 | 25;
  std::vector<Slot> placeZero = good;  // a piece of place 0 after the complete run
  placeZero.push_back(good[1]);
  placeZero.back()[0] = 0;
  const Case cases[] = {
      {"the last slot missing", {good[0]}},   {"the first slot missing", {good[1]}},
      {"out of order", {good[1], good[0]}},   {"a slot with another checksum", wrongSum},
      {"slots of another entry", otherEntry}, {"a place past 20", badPlace},
  };
  for (const Case& c : cases) EXPECT_EQ(assemble(c.slots, e), "") << c.what;

  // An orphaned run followed by a complete one: the complete one wins.
  std::vector<Slot> orphanThenGood = otherEntry;
  orphanThenGood.insert(orphanThenGood.end(), good.begin(), good.end());
  EXPECT_EQ(assemble(orphanThenGood, e), "letter to grandma.txt");
  // The name is taken once: the next entry without slots has none.
  LongNameAssembler a;
  for (const Slot& s : good) a.addSlot(s.data());
  EXPECT_EQ(a.takeFor(e.data()), "letter to grandma.txt");
  EXPECT_EQ(a.takeFor(e.data()), "");
}

TEST(LongName, UnitsBecomeValidUtf8) {
  struct Case {
    std::vector<uint16_t> units;
    std::string utf8;
  };
  const Case cases[] = {
      {{'a', 0x00E9}, "a\xC3\xA9"},                    // é
      {{0x20AC}, "\xE2\x82\xAC"},                      // €
      {{0xD83D, 0xDCBE}, "\xF0\x9F\x92\xBE"},          // a floppy disk, a surrogate pair
      {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},                // a lone high surrogate
      {{0xDCBE, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a pair the wrong way round
      {{'\x1b', '['}, "\x1b["},                        // kept as it is: escaped where shown
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.units), c.utf8);
  const Slot e = entry("FLOPPY  TXT");
  EXPECT_EQ(assemble(slotsFor({0xD83D, 0xDCBE, '.', 't', 'x', 't'}, e), e), "\xF0\x9F\x92\xBE.txt");
}

}  // namespace
}  // namespace dk::fat
