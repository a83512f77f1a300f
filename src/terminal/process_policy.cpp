#include "process_policy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace dk::process {
namespace {

// The one place with process-wide state: signals are per process.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1, gWakeWrite = -1;  // self-pipe
char gRestoreBytes[512];
volatile sig_atomic_t gRestoreLength = 0;
struct termios gRestoreMode;
volatile sig_atomic_t gHaveRestoreMode = 0;
char gResumeBytes[512];
volatile sig_atomic_t gResumeLength = 0;
volatile sig_atomic_t gRedraw = 0;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void wake() {
  if (gWakeWrite >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(gWakeWrite, &b, 1);
  }
}

// A second request: the user insists. The terminal is given back from here.
[[noreturn]] void endNow(int signo) {
  if (gRestoreLength > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, gRestoreBytes, static_cast<size_t>(gRestoreLength));
  }
  if (gHaveRestoreMode) tcsetattr(STDIN_FILENO, TCSANOW, &gRestoreMode);
  _exit(exitStatusFor(signo));
}

void noteEnd(int signo) {
  if (gEndSignal != 0) endNow(gEndSignal);
  gEndSignal = signo;
  wake();
}

extern "C" void onEndSignal(int signo) { noteEnd(signo); }

extern "C" void onResize(int) {
  gResized = 1;
  wake();
}

void writeOut(const char* bytes, sig_atomic_t length) {
  size_t done = 0;
  while (done < static_cast<size_t>(length)) {
    const ssize_t n = write(STDOUT_FILENO, bytes + done, static_cast<size_t>(length) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A stop from outside: the terminal as it was while stopped, the program's
// again when continued. Only async-signal-safe calls.
extern "C" void onStop(int) {
  const int savedErrno = errno;
  struct termios programMode;
  const bool haveProgramMode = gHaveRestoreMode && tcgetattr(STDIN_FILENO, &programMode) == 0;
  writeOut(gRestoreBytes, gRestoreLength);
  if (gHaveRestoreMode) tcsetattr(STDIN_FILENO, TCSADRAIN, &gRestoreMode);
  raise(SIGSTOP);  // stops even where a SIGTSTP would be dropped (an orphaned process group)
  // Continued.
  if (haveProgramMode) tcsetattr(STDIN_FILENO, TCSADRAIN, &programMode);
  writeOut(gResumeBytes, gResumeLength);
  gRedraw = 1;
  wake();
  errno = savedErrno;
}

void setHandler(int signo, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a write in progress carries on; the flag is seen afterwards
  sigaction(signo, &sa, nullptr);
}

}  // namespace

void installPolicy() {
  gEndSignal = 0;
  gResized = 0;
  if (gWakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is a full disk (EFBIG), not the end of the program
  for (int s : kEndSignals) setHandler(s, onEndSignal);
  setHandler(SIGWINCH, onResize);
}

int endRequest() { return gEndSignal; }

void requestEnd(int signo) { noteEnd(signo); }

int wakeDescriptor() { return gWakeRead; }

void drainWakeups() {
  if (gWakeRead < 0) return;
  char buf[64];
  while (read(gWakeRead, buf, sizeof buf) > 0) {
  }
}

bool takeResize() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

void setTerminalRestore(std::string_view bytes, const termios* mode, std::string_view resume) {
  gRestoreLength = 0;  // the handler never sees half of the new bytes
  gHaveRestoreMode = 0;
  gResumeLength = 0;
  size_t n = std::min(bytes.size(), sizeof gRestoreBytes);
  std::memcpy(gRestoreBytes, bytes.data(), n);
  if (mode != nullptr) {
    gRestoreMode = *mode;
    gHaveRestoreMode = 1;
  }
  const size_t r = std::min(resume.size(), sizeof gResumeBytes);
  std::memcpy(gResumeBytes, resume.data(), r);
  gResumeLength = static_cast<sig_atomic_t>(r);
  gRestoreLength = static_cast<sig_atomic_t>(n);
  setHandler(SIGTSTP, onStop);
}

void clearTerminalRestore() {
  std::signal(SIGTSTP, SIG_DFL);
  gRestoreLength = 0;
  gHaveRestoreMode = 0;
  gResumeLength = 0;
}

bool takeRedraw() {
  if (gRedraw == 0) return false;
  gRedraw = 0;
  return true;
}

}  // namespace dk::process
