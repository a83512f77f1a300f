#include "terminal_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host_clock.h"
#include "process_policy.h"

namespace dk {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Asked for at start and undone at the end: xterm's modifyOtherKeys and the
// kitty keyboard protocol report Shift+Enter and friends; the title is saved
// and given back.
constexpr std::string_view kStartSequences = "\x1b[22;0t\x1b[>4;2m\x1b[>1u";
constexpr std::string_view kEndSequences = "\x1b[<u\x1b[>4m\x1b[23;0t";

bool codesetIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

bool nameSaysUtf8(const char* name) {
  std::string lower;
  for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
    if (*c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return lower.find("utf8") != std::string::npos;
}

const char* nonEmpty(const char* s) { return s != nullptr && *s != '\0' ? s : nullptr; }

// Sets the locale the screen is drawn in and says which character set that is.
CursesScreen::Charset chooseLocale() {
  const char* lcAll = std::getenv("LC_ALL");
  const char* lcCtype = std::getenv("LC_CTYPE");
  const char* lang = std::getenv("LANG");
  bool set = std::setlocale(LC_ALL, "") != nullptr;
  CursesScreen::Charset want = charsetFor(lcAll, lcCtype, lang, set, set && codesetIsUtf8());
  if (want == CursesScreen::Charset::Ascii || codesetIsUtf8()) return want;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && codesetIsUtf8()) return CursesScreen::Charset::Utf8;
  }
  std::setlocale(LC_CTYPE, "C");
  return CursesScreen::Charset::Ascii;  // no UTF-8 locale on this machine
}

}  // namespace

KeyRoute routeKey(const PcKey& key) {
  if (key.extended()) return KeyRoute::Deliver;
  switch (key.code) {
    case 3:
      return KeyRoute::Interrupt;
    case 26:  // Ctrl+Z
    case 28:  // Ctrl+backslash
      return KeyRoute::Drop;
    default:
      return KeyRoute::Deliver;
  }
}

CursesScreen::Charset charsetFor(const char* lcAll, const char* lcCtype, const char* lang, bool localeWasSet,
                                 bool codesetUtf8) {
  const char* name = nonEmpty(lcAll);
  if (name == nullptr) name = nonEmpty(lcCtype);
  if (name == nullptr) name = nonEmpty(lang);
  if (name == nullptr) return CursesScreen::Charset::Utf8;  // a bare machine
  if (localeWasSet) return codesetUtf8 ? CursesScreen::Charset::Utf8 : CursesScreen::Charset::Ascii;
  return nameSaysUtf8(name) ? CursesScreen::Charset::Utf8 : CursesScreen::Charset::Ascii;
}

std::string titleText(std::string_view title) {
  std::string clean;
  size_t i = 0;
  while (i < title.size()) {
    auto lead = static_cast<unsigned char>(title[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      clean += static_cast<char>(lead);
      ++i;
      continue;
    }
    // A whole UTF-8 character of U+00A0 or above passes; anything else is '?'.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    bool whole = length > 0 && i + length <= title.size();
    char32_t cp = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; whole && k < length; ++k) {
      auto next = static_cast<unsigned char>(title[i + k]);
      whole = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (whole && cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      clean.append(title.substr(i, length));
      i += length;
    } else {
      clean += '?';
      ++i;
    }
  }
  return clean;
}

Status TerminalPlatform::start(std::unique_ptr<TerminalPlatform>& out, TerminalStreams streams,
                               KeyClock keyClock) {
  out.reset();
  // Failures no errno describes: the words alone say why.
  auto refused = [](std::string why) { return Status::fileFailure(FileError::None, std::move(why)); };
  if (!isatty(streams.in) || !isatty(streams.out))
    return refused("standard input and output must be a terminal");
  if (process::wakeDescriptor() < 0) process::installPolicy();
  std::unique_ptr<TerminalPlatform> t(new TerminalPlatform());
  t->streams_ = streams;
  t->keyClock_ = std::move(keyClock);
  const int in = t->streams_.in, outFd = t->streams_.out;
  t->charset_ = chooseLocale();
  t->haveSavedMode_ = tcgetattr(in, &t->savedMode_) == 0;

  int outCopy = fcntl(outFd, F_DUPFD_CLOEXEC, 3);
  int inCopy = fcntl(in, F_DUPFD_CLOEXEC, 3);
  t->out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  t->in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  t->typedEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  t->quitKeyboard_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t->out_ == nullptr || t->in_ == nullptr || t->typedEvent_ < 0 || t->quitKeyboard_ < 0) {
    Status failed = Status::fromErrno(errno, "cannot use the terminal");
    if (t->out_ != nullptr) std::fclose(t->out_);
    if (t->in_ != nullptr) std::fclose(t->in_);
    if (t->out_ == nullptr && outCopy >= 0) close(outCopy);
    if (t->in_ == nullptr && inCopy >= 0) close(inCopy);
    t->out_ = t->in_ = nullptr;
    return failed;
  }
  std::string error;
  t->screen_ = CursesScreen::open(t->streams_.term, t->out_, t->in_, t->charset_, error);
  if (!t->screen_) return refused(error);
  t->active_ = true;
  t->haveProgramMode_ = tcgetattr(in, &t->programMode_) == 0;

  t->giveBack_ = kEndSequences;
  t->giveBack_ += CursesScreen::capability("sgr0");
  t->giveBack_ += CursesScreen::capability("cnorm");
  t->giveBack_ += CursesScreen::capability("rmcup");
  // After a stop: the program's screen, keyboard reports and hidden cursor
  // again; the screen itself is drawn afresh.
  t->takeBack_ = CursesScreen::capability("smcup");
  t->takeBack_ += kStartSequences;
  t->takeBack_ += CursesScreen::capability("civis");

  t->writeAll(kStartSequences);
  // The drawing thread takes no signals: they stay with the program's thread.
  // The keyboard thread takes only the terminal's stops for a process in the
  // background (SIGTTIN, SIGTTOU), so that reading there stops the process
  // as it would stop the program's thread.
  sigset_t all, before, keyboard;
  sigfillset(&all);
  keyboard = all;
  sigdelset(&keyboard, SIGTTIN);
  sigdelset(&keyboard, SIGTTOU);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  t->drawer_ = std::thread([p = t.get()] { p->drawWhenDue(); });
  pthread_sigmask(SIG_SETMASK, &keyboard, nullptr);
  t->keyboard_ = std::thread([p = t.get()] { p->watchKeyboard(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  process::watchTerminal(true);
  out = std::move(t);
  return Status::ok();
}

TerminalPlatform::~TerminalPlatform() {
  restore();
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  if (typedEvent_ >= 0) close(typedEvent_);
  if (quitKeyboard_ >= 0) close(quitKeyboard_);
}

void TerminalPlatform::stopDrawing() {
  if (!drawer_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(drawing_);
    stopDrawer_ = true;
  }
  presented_.notify_one();
  drawer_.join();
}

void TerminalPlatform::restore() {
  // The watcher first: a stop or a second end request that comes meanwhile
  // is noted and goes unanswered while the terminal is being given back
  // anyway (a third request still ends the process).
  stopKeyboard();
  if (active_) process::watchTerminal(false);  // a stop from here on is the default one
  stopDrawing();
  std::lock_guard<std::mutex> hold(drawing_);
  if (!active_) return;
  if (undrawn_) drawLast();
  active_ = false;
  writeAll(kEndSequences);
  screen_->end();
  screen_.reset();
  if (haveSavedMode_) tcsetattr(streams_.in, TCSADRAIN, &savedMode_);
}

void TerminalPlatform::writeAll(std::string_view bytes) const {
  if (out_ != nullptr) std::fflush(out_);
  while (!bytes.empty()) {
    ssize_t n = write(streams_.out, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// --- Presenter ---------------------------------------------------------------

void TerminalPlatform::present(const ScreenBuffer& screen) {
  std::lock_guard<std::mutex> hold(drawing_);
  last_ = screen;
  haveLast_ = true;
  if (!active_) return;
  undrawn_ = true;
  if (steady_clock::now() - drawnAt_ >= kFrame)
    drawLast();
  else
    presented_.notify_one();  // the drawing thread draws it when the frame is over
}

// The drawing thread: a screen presented within a frame of the last drawing
// is drawn when that frame is over, unless the program drew it before.
void TerminalPlatform::drawWhenDue() {
  std::unique_lock<std::mutex> hold(drawing_);
  while (!stopDrawer_) {
    if (!undrawn_ || !active_) {
      presented_.wait(hold);
    } else if (const auto due = drawnAt_ + kFrame; steady_clock::now() < due) {
      presented_.wait_until(hold, due);
    } else {
      drawLast();
    }
  }
}

// Draws the screen presented last, at the window's size now. Requires: drawing_ held.
void TerminalPlatform::drawLast() {
  applyResize();
  screen_->draw(last_);
  drawnAt_ = steady_clock::now();
  undrawn_ = false;
}

// True when the window size changed since last asked; the screen then knows the new size.
// Requires: drawing_ held.
bool TerminalPlatform::applyResize() {
  if (!active_ || !process::takeResize()) return false;
  struct winsize ws;
  if (ioctl(streams_.out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    screen_->resize(ws.ws_row, ws.ws_col);
  }
  return true;
}

void TerminalPlatform::beep() {
  std::lock_guard<std::mutex> hold(drawing_);
  if (!active_) return;
  if (undrawn_) drawLast();  // the beep goes with the screen it belongs to
  screen_->beep();
}

void TerminalPlatform::setTitle(const std::string& title) {
  std::lock_guard<std::mutex> hold(drawing_);
  if (!active_) return;
  title_ = title;
  sendTitle();
}

// Sends title_ to the terminal. Requires: drawing_ held.
void TerminalPlatform::sendTitle() {
  std::string text = titleText(title_);
  if (charset_ == CursesScreen::Charset::Ascii) {
    // A terminal that is not UTF-8 would take bytes 0x80-0x9F as control codes.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '?');
  }
  writeAll("\x1b]0;" + text + "\x07");
}

// --- Signals -----------------------------------------------------------------

// A safe point: an end request leaves here; a resize redraws, and so does a
// screen presented but not drawn yet.
void TerminalPlatform::checkSignals() {
  if (int s = process::endRequest(); s != 0) throw Interrupted{s};
  process::drainWakeups();
  if (int s = process::endRequest(); s != 0) throw Interrupted{s};
  std::lock_guard<std::mutex> hold(drawing_);
  if (!active_) return;
  const bool resized = applyResize();
  if (undrawn_ || (resized && haveLast_)) drawLast();
}

int TerminalPlatform::interruptRequested() { return process::endRequest(); }

// What the signal handlers noted for the watcher.
void TerminalPlatform::handleWatch() {
  if (int s = process::insistedEnd(); s != 0) {
    std::lock_guard<std::mutex> hold(drawing_);
    giveBackAndEnd(s);
  }
  if (process::takeStopRequest()) stopProcess();
  if (process::takeContinued()) {
    std::lock_guard<std::mutex> hold(drawing_);
    takeTerminalAgain();
  }
}

// A stop from outside: the terminal as it was while the process is stopped,
// the program's again once it is continued. The drawing lock is held from
// before the terminal is given back until it is taken again.
void TerminalPlatform::stopProcess() {
  std::lock_guard<std::mutex> hold(drawing_);
  if (active_) {
    haveProgramMode_ = tcgetattr(streams_.in, &programMode_) == 0;
    writeAll(giveBack_);
    if (haveSavedMode_) tcsetattr(streams_.in, TCSADRAIN, &savedMode_);
  }
  process::takeContinued();  // only a continue from here on counts
  kill(getpid(), SIGSTOP);   // stops even where a SIGTSTP would be dropped (an orphaned process group)
  // Running again once SIGCONT came; its handler notes it.
  while (!process::takeContinued()) {
    if (int s = process::insistedEnd(); s != 0) giveBackAndEnd(s);
    struct pollfd p = {process::watchDescriptor(), POLLIN, 0};
    ::poll(&p, 1, -1);
    process::drainWatch();
  }
  takeTerminalAgain();
}

// After a continue the terminal's screen and mode are whatever the shell
// left: the program's mode and screen again, everything drawn afresh, the
// title too. Requires: drawing_ held.
void TerminalPlatform::takeTerminalAgain() {
  if (!active_) return;
  if (haveProgramMode_) tcsetattr(streams_.in, TCSADRAIN, &programMode_);
  writeAll(takeBack_);
  screen_->forgetDrawn();
  if (!title_.empty()) sendTitle();
  if (haveLast_) drawLast();
}

// A second end request: the user insists. The terminal is given back between
// two frames and the process ends. Requires: drawing_ held.
void TerminalPlatform::giveBackAndEnd(int signo) {
  if (active_) {
    writeAll(giveBack_);
    if (haveSavedMode_) tcsetattr(streams_.in, TCSANOW, &savedMode_);
  }
  _exit(process::exitStatusFor(signo));
}

// --- Clock -------------------------------------------------------------------

LocalTime TerminalPlatform::now() { return hostLocalTime(); }

void TerminalPlatform::pauseTicks(int ticks) {
  auto end = steady_clock::now() + milliseconds(static_cast<long long>(ticks) * 100 * pausePercent_ / 182);
  for (;;) {
    checkSignals();
    auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return;
    // Only the wake pipe: keys typed meanwhile are kept, with the times they
    // came, for later.
    struct pollfd p = {process::wakeDescriptor(), POLLIN, 0};
    ::poll(&p, p.fd >= 0 ? 1 : 0, static_cast<int>(left));
  }
}

// --- MachineInfo ---------------------------------------------------------------

uint32_t TerminalPlatform::freeMemory() {
  unsigned long long freeKb = 0;
  std::ifstream info("/proc/meminfo");
  std::string name;
  unsigned long long kb = 0;
  while (info >> name >> kb) {
    if (name == "MemAvailable:") {
      freeKb = kb;
      break;
    }
    info.ignore(256, '\n');
  }
  if (freeKb == 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) freeKb = static_cast<unsigned long long>(pages) * size / 1024;
  }
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    freeKb = std::min<unsigned long long>(freeKb, limit.rlim_cur / 1024);
  }
  return static_cast<uint32_t>(std::min<unsigned long long>(freeKb, 0xFFFFFFFFull));
}

}  // namespace dk
