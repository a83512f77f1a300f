#pragma once
// The sort index and which order it is in.
#include <cstdint>
#include <vector>

namespace dk {

enum class SortOrder { NotSorted, FilenameOrder, VolumeLabelOrder };

struct SortState {
  std::vector<int16_t> sortIndex = std::vector<int16_t>(10000, 0);
  SortOrder sortOrder = SortOrder::NotSorted;
};

}  // namespace dk
