#include "sort/shell_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "catalog/catalog.h"

namespace dk {

SortKey sortKeyOf(const CatalogRecord& record, SortOrder order) {
  SortKey key{};
  const Field first = order == SortOrder::VolumeLabelOrder ? field::volumeLabel : field::entryName;
  const Field second = order == SortOrder::VolumeLabelOrder ? field::entryName : field::volumeLabel;
  std::memcpy(key.data(), record.bytes.data() + first.offset, 11);
  std::memcpy(key.data() + 11, record.bytes.data() + second.offset, 11);
  return key;
}

Status readSortKeys(const Catalog& catalog, int indexCount, SortOrder order, std::vector<SortKey>& keys) {
  keys.assign(static_cast<size_t>(indexCount < 0 ? 0 : indexCount) + 1, SortKey{});
  CatalogRecord record;
  for (int n = 1; n <= indexCount; ++n) {
    Status s = catalog.read(n, record);
    if (!s.isOk()) return s;
    keys[static_cast<size_t>(n)] = sortKeyOf(record, order);
  }
  return Status::ok();
}

int passCountFor(int indexCount) {
  int passes = 0;
  for (int n = indexCount / 2; n > 0; n /= 2) ++passes;
  return passes;
}

long estimatedSortSeconds(int indexCount) {
  const float power = std::pow(static_cast<float>(indexCount), 1.4f);
  const float product = power * 1.66f;
  return static_cast<long>(static_cast<double>(product) / 100.0 + 1.0);
}

namespace {

// A key as three numbers that compare as its bytes do (unsigned, first byte
// first): the sort's every comparison is then three integer comparisons.
struct PackedKey {
  uint64_t high = 0, middle = 0, low = 0;
  bool operator<=(const PackedKey& other) const {
    if (high != other.high) return high < other.high;
    if (middle != other.middle) return middle < other.middle;
    return low <= other.low;
  }
  bool operator<(const PackedKey& other) const {
    if (high != other.high) return high < other.high;
    if (middle != other.middle) return middle < other.middle;
    return low < other.low;
  }
  bool operator==(const PackedKey& other) const = default;
};

PackedKey packed(const SortKey& key) {
  static_assert(kSortKeyLength <= 24);
  unsigned char bytes[24] = {};
  std::memcpy(bytes, key.data(), kSortKeyLength);
  uint64_t words[3];
  std::memcpy(words, bytes, sizeof words);
  // First byte highest, whatever the machine's byte order.
  auto bigEndian = [](uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    return w;
  };
  return {bigEndian(words[0]), bigEndian(words[1]), bigEndian(words[2])};
}

// When no two keys are equal there is only one sorted order, the one the
// passes end in, and a faster sort reaches it. Sorts at[1 .. count] so and
// returns true; returns false, with at[] not touched, when two keys are
// equal (the passes alone decide where equal keys end).
bool sortedWhenAllDifferent(int16_t* at, const std::vector<SortKey>& keys, int count) {
  struct Item {
    PackedKey key;
    int16_t number;
  };
  std::vector<Item> items(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n)
    items[static_cast<size_t>(n - 1)] = {packed(keys[static_cast<size_t>(n)]), static_cast<int16_t>(n)};
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i - 1].key == items[i].key) return false;
  for (int n = 1; n <= count; ++n) at[n] = items[static_cast<size_t>(n - 1)].number;
  return true;
}

}  // namespace

bool shellSortIndex(std::span<int16_t> index, const std::vector<SortKey>& keys,
                    const BetweenPasses& betweenPasses) {
  const int indexCount = static_cast<int>(keys.size()) - 1;
  for (int n = 1; n <= indexCount; ++n) index[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  int16_t* at = index.data();
  if (!betweenPasses(0)) return false;
  if (sortedWhenAllDifferent(at, keys, indexCount)) {
    // The same calls between passes as the passes make, for a caller that
    // shows them or is asked to stop.
    const int passes = passCountFor(indexCount);
    for (int done = 1; done <= passes; ++done)
      if (!betweenPasses(done)) return false;
    return true;
  }
  std::vector<PackedKey> packedKeys(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) packedKeys[k] = packed(keys[k]);
  const PackedKey* key = packedKeys.data();
  int gap = indexCount;
  for (int passesDone = 0;; ++passesDone) {
    gap /= 2;
    if (passesDone > 0 && !betweenPasses(passesDone)) return false;
    if (gap == 0) return true;
    gap |= 1;
    for (int j = 1; j <= indexCount - gap; ++j) {
      for (int i = j; i > 0; i -= gap) {
        const int16_t low = at[i], high = at[i + gap];
        if (key[low] <= key[high]) break;
        at[i] = high;
        at[i + gap] = low;
      }
    }
  }
}

}  // namespace dk
