// Parts run at once: every part runs, the failure told is the first part's
// (in their order) that failed, and a part after it can see that it failed.
#include "deep_index/parallel_parts.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dk {
namespace {

TEST(ParallelParts, EveryPartRunsAndTheFirstFailureInPartOrderIsTold) {
  for (const size_t count : {size_t{1}, size_t{2}, size_t{7}}) {
    std::vector<int> ran(count, 0);
    const Status s = runParts(count, [&](size_t part, const std::atomic<size_t>&) {
      ++ran[part];
      return Status::ok();
    });
    EXPECT_TRUE(s.isOk());
    EXPECT_EQ(ran, std::vector<int>(count, 1));
  }
  // Parts 2 and 4 fail; part 4 fails first (part 2 waits for it): part 2's failure is told.
  const Status s = runParts(6, [&](size_t part, const std::atomic<size_t>& firstFailed) {
    if (part == 2) {
      while (firstFailed.load() != 4) std::this_thread::yield();
      return Status::fileFailure(FileError::DeviceIo, "part 2");
    }
    if (part == 4) return Status::fileFailure(FileError::DeviceIo, "part 4");
    if (part == 5) {
      // A part after a failed one sees it (part 2's or part 4's, whichever came first).
      while (firstFailed.load() > 4) std::this_thread::yield();
    }
    return Status::ok();
  });
  EXPECT_EQ(s.message(), "part 2");
  EXPECT_TRUE(runParts(0, [](size_t, const std::atomic<size_t>&) { return Status::ok(); }).isOk());
}

}  // namespace
}  // namespace dk
