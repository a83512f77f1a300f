#pragma once
// The sort index and which order it is in.
#include <cstdint>
#include <vector>

#include "platform/file_stamp.h"

namespace dk {

enum class SortOrder { NotSorted, FilenameOrder, VolumeLabelOrder };

struct SortState {
  std::vector<int16_t> sortIndex = std::vector<int16_t>(10000, 0);
  SortOrder sortOrder = SortOrder::NotSorted;
  // The catalog file as this program last let go of it while the index was
  // sorted (taken when all files are closed). Another program may write the
  // catalog only while this one holds no lock on it, so a file that no longer
  // matches has been changed from outside, and the index no longer describes it.
  FileStamp catalogAsLeft;
};

}  // namespace dk
