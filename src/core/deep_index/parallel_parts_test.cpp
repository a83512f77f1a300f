// Parts run at once: every part runs, the failure told is the first part's
// (in their order) that failed, a part after it can see that it failed, and
// signals stay with the calling thread.
#include "deep_index/parallel_parts.h"

#include <gtest/gtest.h>
#include <signal.h>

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

TEST(ParallelParts, SignalsStayWithTheCallingThread) {
  sigset_t none, before;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &before);
  std::vector<int> blocked(3, -1);
  const Status s = runParts(3, [&](size_t part, const std::atomic<size_t>&) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    blocked[part] = sigismember(&mask, SIGINT) + sigismember(&mask, SIGTERM) + sigismember(&mask, SIGWINCH);
    return Status::ok();
  });
  ASSERT_TRUE(s.isOk());
  EXPECT_EQ(blocked, (std::vector<int>{0, 3, 3})) << "part 0 runs on the calling thread, as its mask is";
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0) << "the calling thread's mask is put back";
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace dk
