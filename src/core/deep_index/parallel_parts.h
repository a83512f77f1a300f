#pragma once
// Work cut into parts that run at once, one thread each, with the failure
// of the first part that failed as the outcome: what the same work done in
// one go would have stopped at.
#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/status.h"

namespace dk {

// The cores this process may run on (at least 1).
unsigned coresAvailable();

// One part: its place among the parts, and the place of the first part
// that failed so far (`count` while none has), which a part after it may
// watch to stop early (its outcome is then not looked at).
using PartWork = std::function<Status(size_t part, const std::atomic<size_t>& firstFailed)>;

// Runs parts 0 to count - 1: part 0 on the calling thread, each other one
// on a thread of its own (on the calling thread after part 0, where no
// thread can be made), which takes no signals (they stay with the calling
// thread); returns when all have ended, with the failure of the first part
// (in their order) that failed, or ok.
Status runParts(size_t count, const PartWork& work);

}  // namespace dk
