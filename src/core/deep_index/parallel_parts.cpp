/*
 * Each part writes its Status to a slot of its own, so the slots need no lock; only the lowest
 * failed index is shared, as an atomic. Outcomes are scanned after every join.
 */
#include "deep_index/parallel_parts.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <vector>

namespace dk {

unsigned coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

Status runParts(size_t count, const PartWork& work) {
  std::vector<Status> outcomes(count);
  std::atomic<size_t> firstFailed{count};
  const auto runOne = [&](size_t part) {
    outcomes[part] = work(part, firstFailed);
    if (outcomes[part].isOk()) return;
    // Lowers the mark, never raises it: over a stored 4, part 2 replaces it and part 5 leaves it.
    // A failed exchange reloads seen, and the comparison runs again.
    size_t seen = firstFailed.load();
    while (part < seen && !firstFailed.compare_exchange_weak(seen, part)) {
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> here;  // parts no thread could be made for
  // The parts' threads take no signals: they stay with the program's thread.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked before the first thread is
  // made.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (size_t part = 1; part < count; ++part) {
    try {
      threads.emplace_back(runOne, part);
    } catch (const std::system_error&) {
      here.push_back(part);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (count > 0) runOne(0);
  for (const size_t part : here) runOne(part);
  for (std::thread& t : threads) t.join();
  for (Status& s : outcomes)
    if (!s.isOk()) return std::move(s);
  return Status::ok();
}

}  // namespace dk
