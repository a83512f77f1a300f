#include "sort/shell_sort.h"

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
};

PackedKey packed(const SortKey& key) {
  static_assert(kSortKeyLength <= 24);
  uint64_t words[3] = {0, 0, 0};
  for (size_t i = 0; i < kSortKeyLength; ++i) words[i / 8] |= uint64_t{key[i]} << (56 - 8 * (i % 8));
  return {words[0], words[1], words[2]};
}

}  // namespace

bool shellSortIndex(std::span<int16_t> index, const std::vector<SortKey>& keys,
                    const BetweenPasses& betweenPasses) {
  const int indexCount = static_cast<int>(keys.size()) - 1;
  for (int n = 1; n <= indexCount; ++n) index[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  int16_t* at = index.data();
  std::vector<PackedKey> packedKeys(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) packedKeys[k] = packed(keys[k]);
  const PackedKey* key = packedKeys.data();
  int gap = indexCount;
  for (int passesDone = 0;; ++passesDone) {
    gap /= 2;
    if (!betweenPasses(passesDone)) return false;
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
