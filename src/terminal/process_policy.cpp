#include "process_policy.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace dk::process {
namespace {

// The one place with process-wide state: signals are per process. The flags
// are lock-free atomics: a handler on the program's thread sets them, and
// the program's threads read them.
using Flag = std::atomic<int>;
static_assert(Flag::is_always_lock_free, "a signal handler may only touch lock-free atomics");

Flag gEndSignal{0};  // the first end request
Flag gInsisted{0};   // the first request's signal, once a second one came
Flag gResized{0};
Flag gWatched{0};  // a terminal watcher takes stops, continues and insisted ends
Flag gStopAsked{0};
Flag gContinued{0};
int gWakeRead = -1, gWakeWrite = -1;    // self-pipe: the program's key wait, poll and pause
int gWatchRead = -1, gWatchWrite = -1;  // self-pipe: the terminal watcher

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A handler leaves errno as it found it: the code it interrupted may be about
// to read it.
class KeptErrno {
 public:
  KeptErrno() : saved_(errno) {}
  ~KeptErrno() { errno = saved_; }
  KeptErrno(const KeptErrno&) = delete;
  KeptErrno& operator=(const KeptErrno&) = delete;

 private:
  int saved_;
};

// Wakes whoever polls the read end of `wakeFd`. The fence keeps the flag
// stores before it ahead of the write, so a woken reader always finds them.
void wake(int wakeFd) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (wakeFd >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &b, 1);  // full: a wakeup is pending anyway
  }
}

void raiseFlag(Flag& flag, int wakeFd) {
  flag.store(1, std::memory_order_release);
  wake(wakeFd);
}

// Called from the handlers and from requestEnd() on the program's thread;
// compare-and-swap, so that a signal arriving inside requestEnd() still
// counts as a second request.
void noteEnd(int signo) {
  int first = 0;
  if (gEndSignal.compare_exchange_strong(first, signo)) {
    wake(gWakeWrite);
    return;
  }
  // A second request: the user insists. The watcher gives the terminal back
  // and ends the process; without one, or when it did not manage (a third
  // request), the process ends here.
  int none = 0;
  if (gWatched.load(std::memory_order_acquire) != 0 && gInsisted.compare_exchange_strong(none, first)) {
    wake(gWatchWrite);
    return;
  }
  _exit(exitStatusFor(first));
}

extern "C" void onEndSignal(int signo) {
  KeptErrno kept;
  noteEnd(signo);
}

extern "C" void onResize(int) {
  KeptErrno kept;
  raiseFlag(gResized, gWakeWrite);
}

extern "C" void onStop(int) {
  KeptErrno kept;
  raiseFlag(gStopAsked, gWatchWrite);
}

extern "C" void onContinue(int) {
  KeptErrno kept;
  raiseFlag(gContinued, gWatchWrite);
}

void setHandler(int signo, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a write in progress carries on; the flag is seen afterwards
  sigaction(signo, &sa, nullptr);
}

void makePipe(int& readEnd, int& writeEnd) {
  if (readEnd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    readEnd = fds[0];
    writeEnd = fds[1];
  }
}

void drain(int fd) {
  if (fd < 0) return;
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

bool take(Flag& flag) { return flag.exchange(0, std::memory_order_acq_rel) != 0; }

}  // namespace

void installPolicy() {
  gEndSignal.store(0);
  gInsisted.store(0);
  gResized.store(0);
  gStopAsked.store(0);
  gContinued.store(0);
  makePipe(gWakeRead, gWakeWrite);
  makePipe(gWatchRead, gWatchWrite);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is a full disk (EFBIG), not the end of the program
  for (int s : kEndSignals) setHandler(s, onEndSignal);
  setHandler(SIGWINCH, onResize);
}

int endRequest() { return gEndSignal.load(std::memory_order_acquire); }

void requestEnd(int signo) { noteEnd(signo); }

int wakeDescriptor() { return gWakeRead; }

void drainWakeups() { drain(gWakeRead); }

bool takeResize() { return take(gResized); }

void watchTerminal(bool on) {
  if (on) {
    gStopAsked.store(0);
    gContinued.store(0);
    gWatched.store(1, std::memory_order_release);
    setHandler(SIGTSTP, onStop);
    setHandler(SIGCONT, onContinue);
  } else {
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    gWatched.store(0, std::memory_order_release);
  }
}

int watchDescriptor() { return gWatchRead; }

void drainWatch() { drain(gWatchRead); }

bool takeStopRequest() { return take(gStopAsked); }

bool takeContinued() { return take(gContinued); }

int insistedEnd() { return gInsisted.load(std::memory_order_acquire); }

}  // namespace dk::process
