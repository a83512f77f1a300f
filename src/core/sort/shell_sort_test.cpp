#include "sort/shell_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog_fixture.h"

namespace dk {

namespace {

// Keys given as the 22 bytes they compare by (shorter texts are blank-filled).
std::vector<SortKey> keysOf(const std::vector<std::string>& texts) {
  std::vector<SortKey> keys(texts.size() + 1);
  for (size_t n = 0; n < texts.size(); ++n) {
    keys[n + 1].fill(' ');
    for (size_t i = 0; i < texts[n].size() && i < kSortKeyLength; ++i)
      keys[n + 1][i] = static_cast<unsigned char>(texts[n][i]);
  }
  return keys;
}

std::vector<int16_t> sorted(const std::vector<SortKey>& keys, std::vector<int>* passes = nullptr) {
  std::vector<int16_t> index(keys.size() + 2, -7);
  EXPECT_TRUE(shellSortIndex(index, keys, [&](int done) {
    if (passes) passes->push_back(done);
    return true;
  }));
  EXPECT_EQ(index[0], -7);  // position 0 is never used
  EXPECT_EQ(index.back(), -7);
  return {index.begin() + 1, index.begin() + static_cast<long>(keys.size())};
}

// The sort as it always ran: both records of every comparison read afresh
// from the catalog file, the keys compared as fields.
std::vector<int16_t> referenceOrder(const Catalog& catalog, int indexCount, SortOrder order) {
  std::vector<int16_t> index(static_cast<size_t>(indexCount) + 1);
  std::iota(index.begin(), index.end(), 0);
  const Field first = order == SortOrder::FilenameOrder ? field::entryName : field::volumeLabel;
  const Field second = order == SortOrder::FilenameOrder ? field::volumeLabel : field::entryName;
  auto outOfOrder = [&](int a, int b) {
    CatalogRecord ra, rb;
    EXPECT_TRUE(catalog.read(a, ra).isOk());
    EXPECT_TRUE(catalog.read(b, rb).isOk());
    if (ra.view(first) != rb.view(first)) return ra.view(first) > rb.view(first);
    return ra.view(second) > rb.view(second);
  };
  int gap = indexCount;
  for (;;) {
    gap = static_cast<int>(gap * 0.5);
    if (gap == 0) break;
    gap |= 1;
    for (int j = 1; j <= indexCount - gap; ++j) {
      int i = j;
      do {
        const auto low = static_cast<size_t>(i), high = static_cast<size_t>(i) + static_cast<size_t>(gap);
        if (!outOfOrder(index[low], index[high])) break;
        std::swap(index[low], index[high]);
        i -= gap;
      } while (i > 0);
    }
  }
  return {index.begin() + 1, index.end()};
}

TEST(ShellSort, EqualKeysStayWhereThePassesLeaveThem) {
  // Records 2 and 4, 3 and 5 have equal keys. Gap 3 swaps 2 and 5; gap 1
  // finds only equal or ordered pairs: not the order a stable sort gives (1 3 5 2 4).
  EXPECT_EQ(sorted(keysOf({"", "B", "A", "B", "A"})), (std::vector<int16_t>{1, 5, 3, 4, 2}));
  // All equal: nothing ever moves.
  EXPECT_EQ(sorted(keysOf({"X", "X", "X", "X"})), (std::vector<int16_t>{1, 2, 3, 4}));
  // The second key breaks a tie of the first.
  EXPECT_EQ(sorted(keysOf({"", "A          L2", "A          L1", "B          L0"})),
            (std::vector<int16_t>{1, 3, 2, 4}));
}

// The passes compared with memcmp of the 22 bytes, as the sort always did:
// the order any faster comparison must give, equal keys included.
std::vector<int16_t> sortedByMemcmp(const std::vector<SortKey>& keys) {
  const int count = static_cast<int>(keys.size()) - 1;
  std::vector<int16_t> index(keys.size());
  for (int n = 1; n <= count; ++n) index[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  for (int gap = count / 2; gap > 0; gap /= 2) {
    gap |= 1;
    for (int j = 1; j <= count - gap; ++j) {
      for (int i = j; i > 0; i -= gap) {
        int16_t& low = index[static_cast<size_t>(i)];
        int16_t& high = index[static_cast<size_t>(i) + static_cast<size_t>(gap)];
        if (std::memcmp(keys[static_cast<size_t>(low)].data(), keys[static_cast<size_t>(high)].data(),
                        kSortKeyLength) <= 0)
          break;
        std::swap(low, high);
      }
    }
    if (gap == 1) break;
  }
  return index;
}

TEST(ShellSort, GivesTheOrderOfAByteByByteComparison) {
  std::mt19937 random(87);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Few distinct bytes, at every one of the 22 places: keys that differ
    // only in their last bytes or above 0x7F.
    std::vector<SortKey> keys(1 + 50 + random() % 400);
    for (size_t k = 1; k < keys.size(); ++k)
      for (unsigned char& b : keys[k]) b = static_cast<unsigned char>("A \x80\xff"[random() % 4]);
    std::vector<int16_t> want = sortedByMemcmp(keys);
    EXPECT_EQ(sorted(keys), std::vector<int16_t>(want.begin() + 1, want.end()));
  }
}

// Keys that all differ take a faster way to the one sorted order; a single
// pair of equal keys anywhere must still end where the passes leave it.
TEST(ShellSort, AllDifferentOrOneEqualPairGiveThePassesOrder) {
  std::mt19937 random(1986);
  for (int count : {2, 3, 17, 1000, 9999}) {
    std::vector<SortKey> keys(static_cast<size_t>(count) + 1);
    for (size_t k = 1; k < keys.size(); ++k) {
      keys[k].fill(' ');
      const std::string digits = std::to_string(random() % 1000000) + "." + std::to_string(k);
      std::memcpy(keys[k].data(), digits.data(), std::min(digits.size(), kSortKeyLength));
    }
    for (bool withEqualPair : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (withEqualPair ? " with an equal pair" : ""));
      std::vector<SortKey> these = keys;
      if (withEqualPair) {  // two records far apart, by the sort's first gap
        const auto n = static_cast<size_t>(count);
        const size_t i = random() % n;
        these[1 + (i + std::max<size_t>(1, n / 2)) % n] = these[1 + i];
      }
      std::vector<int16_t> want = sortedByMemcmp(these);
      EXPECT_EQ(sorted(these), std::vector<int16_t>(want.begin() + 1, want.end()));
    }
  }
}

TEST(ShellSort, ComparesByteCodesAboveTheAsciiRangeAsHigh) {
  EXPECT_EQ(sorted(keysOf({"\x81", "z", "\x01", " "})), (std::vector<int16_t>{3, 4, 2, 1}));
}

TEST(ShellSort, MakesOnePassPerHalvingAndAsksBetweenThem) {
  struct Case {
    int indexCount;
    int passes;
  };
  for (Case c :
       {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{5, 2}, Case{101, 6}, Case{1001, 9}, Case{9999, 13}}) {
    SCOPED_TRACE(c.indexCount);
    EXPECT_EQ(passCountFor(c.indexCount), c.passes);
    std::vector<int> calls;
    sorted(std::vector<SortKey>(static_cast<size_t>(c.indexCount) + 1), &calls);
    std::vector<int> want(static_cast<size_t>(c.passes) + 1);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(calls, want);
  }
}

TEST(ShellSort, StopsWhenAbandonedBetweenPasses) {
  std::vector<SortKey> keys = keysOf({"D", "C", "B", "A", "E", "F", "G", "H"});
  std::vector<int16_t> index(keys.size());
  int asked = 0;
  EXPECT_FALSE(shellSortIndex(index, keys, [&](int done) {
    ++asked;
    return done < 2;
  }));
  EXPECT_EQ(asked, 3);
}

TEST(ShellSort, AnIndexAlreadyInOrderStaysTheIdentity) {
  std::vector<std::string> texts;
  for (char c = 'A'; c <= 'Z'; ++c) texts.push_back(std::string(1, c) + "     ");
  std::vector<int16_t> want(texts.size());
  std::iota(want.begin(), want.end(), 1);
  EXPECT_EQ(sorted(keysOf(texts)), want);
}

TEST(ShellSort, EstimatesAsTheScreenShowsThem) {
  EXPECT_EQ(estimatedSortSeconds(1001), 264);
  EXPECT_EQ(estimatedSortSeconds(101), 11);
  EXPECT_EQ(estimatedSortSeconds(2), 1);
  EXPECT_EQ(estimatedSortSeconds(1), 1);
}

// Catalogs of random entries drawn from few names and labels, so equal keys
// abound: the order from keys read once equals, position for position, the
// order of the sort that read both records for every comparison.
TEST(ShellSort, KeysReadOnceGiveTheOrderOfRecordsReadForEveryComparison) {
  std::mt19937 random(1985);
  for (int trial = 0; trial < 12; ++trial) {
    CatalogMachine m;
    const int files = 1 + static_cast<int>(random() % 300);
    std::vector<CatalogRecord> entries;
    const std::string names[] = {"A", "B", "COMMAND", "READ", "\x81X", "z"};
    const std::string labels[] = {"", "WORK", "DATA", "DISK 1", "WORK2"};
    for (int i = 0; i < files; ++i) {
      if (random() % 8 == 0) entries.push_back(labelEntry(labels[random() % 5], 3));
      entries.push_back(fileEntry(names[random() % 6], random() % 2 ? "DAT" : "", labels[random() % 5]));
    }
    m.put(entries);
    std::unique_ptr<Catalog> catalog;
    ASSERT_TRUE(
        Catalog::open(m.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Read, catalog).isOk());
    const int indexCount = catalog->counts().totalCount + 1;
    for (SortOrder order : {SortOrder::FilenameOrder, SortOrder::VolumeLabelOrder}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " order " << static_cast<int>(order));
      std::vector<SortKey> keys;
      ASSERT_TRUE(readSortKeys(*catalog, indexCount, order, keys).isOk());
      EXPECT_EQ(sorted(keys), referenceOrder(*catalog, indexCount, order));
    }
  }
}

TEST(ShellSort, RecordsPastTheEndOfTheFileSortAsNulBytes) {
  CatalogMachine m;
  m.put({fileEntry("B", "", "L")}, HeaderCounts{0, 3, 3});  // three counted, one there
  std::unique_ptr<Catalog> catalog;
  ASSERT_TRUE(Catalog::open(m.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Read, catalog).isOk());
  std::vector<SortKey> keys;
  ASSERT_TRUE(readSortKeys(*catalog, 4, SortOrder::FilenameOrder, keys).isOk());
  EXPECT_EQ(keys[4], SortKey{});
  // Record 3 is the end record ("\END OF FILE"), record 4 is past the file.
  EXPECT_EQ(sorted(keys), (std::vector<int16_t>{4, 1, 2, 3}));
}

}  // namespace

}  // namespace dk
