#include "terminal_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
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
#include <string_view>
#include <vector>

#include "platform/host_clock.h"
#include "process_policy.h"

namespace dk {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kEscapeDelayMs = 25;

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

Status TerminalPlatform::start(std::unique_ptr<TerminalPlatform>& out, TerminalStreams streams) {
  out.reset();
  // Failures no errno describes: the words alone say why.
  auto refused = [](std::string why) { return Status::fileFailure(FileError::None, std::move(why)); };
  if (!isatty(streams.in) || !isatty(streams.out))
    return refused("standard input and output must be a terminal");
  if (process::wakeDescriptor() < 0) process::installPolicy();
  std::unique_ptr<TerminalPlatform> t(new TerminalPlatform());
  t->streams_ = streams;
  t->charset_ = chooseLocale();
  t->haveSavedMode_ = tcgetattr(streams.in, &t->savedMode_) == 0;

  int outCopy = fcntl(streams.out, F_DUPFD_CLOEXEC, 3);
  int inCopy = fcntl(streams.in, F_DUPFD_CLOEXEC, 3);
  t->out_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  t->in_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  if (t->out_ == nullptr || t->in_ == nullptr) {
    Status failed = Status::fromErrno(errno, "cannot use the terminal");
    if (t->out_ != nullptr) std::fclose(t->out_);
    if (t->in_ != nullptr) std::fclose(t->in_);
    if (t->out_ == nullptr && outCopy >= 0) close(outCopy);
    if (t->in_ == nullptr && inCopy >= 0) close(inCopy);
    t->out_ = t->in_ = nullptr;
    return failed;
  }
  std::string error;
  t->screen_ = CursesScreen::open(streams.term, t->out_, t->in_, t->charset_, error);
  if (!t->screen_) return refused(error);
  t->active_ = true;

  std::string emergency(kEndSequences);
  emergency += CursesScreen::capability("sgr0");
  emergency += CursesScreen::capability("cnorm");
  emergency += CursesScreen::capability("rmcup");
  // After a stop: the program's screen, keyboard reports and hidden cursor
  // again; the screen itself is redrawn at the next safe point or draw.
  std::string resume = CursesScreen::capability("smcup");
  resume += kStartSequences;
  resume += CursesScreen::capability("civis");
  process::setTerminalRestore(emergency, t->haveSavedMode_ ? &t->savedMode_ : nullptr, resume);

  t->writeAll(kStartSequences);
  // The drawing thread takes no signals: they stay with the program's thread.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  t->drawer_ = std::thread([p = t.get()] { p->drawWhenDue(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  out = std::move(t);
  return Status::ok();
}

TerminalPlatform::~TerminalPlatform() {
  restore();
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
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
  stopDrawing();
  std::lock_guard<std::mutex> hold(drawing_);
  if (!active_) return;
  if (undrawn_) drawLast();
  active_ = false;
  process::clearTerminalRestore();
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
  takeBackAfterStop();
  screen_->draw(last_);
  drawnAt_ = steady_clock::now();
  undrawn_ = false;
}

// After a stop and a continue the terminal's screen is whatever the shell
// left: everything is drawn afresh, the title too.
bool TerminalPlatform::takeBackAfterStop() {
  if (!active_ || !process::takeRedraw()) return false;
  screen_->forgetDrawn();
  if (!title_.empty()) sendTitle();
  return true;
}

// True when the window size changed since last asked; the screen then knows the new size.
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
  const bool takenBack = takeBackAfterStop();
  if (undrawn_ || ((takenBack || resized) && haveLast_)) drawLast();
}

int TerminalPlatform::interruptRequested() { return process::endRequest(); }

// --- KeySource ---------------------------------------------------------------

void TerminalPlatform::takeKeys(const std::vector<PcKey>& keys) {
  bool hidden = false;
  {
    std::lock_guard<std::mutex> hold(drawing_);
    hidden = active_ && screen_->tooSmall();
  }
  for (const PcKey& k : keys) {
    switch (routeKey(k)) {
      case KeyRoute::Interrupt:
        process::requestEnd(SIGINT);
        break;
      case KeyRoute::Drop:
        break;
      case KeyRoute::Deliver:
        if (!hidden) keys_.push_back(k);  // the user cannot see what the key would answer
        break;
    }
  }
}

void TerminalPlatform::readBytes() {
  char buf[256];
  ssize_t n = read(streams_.in, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw Interrupted{SIGHUP};  // the terminal is gone
  std::vector<PcKey> out;
  decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), out);
  lastByte_ = steady_clock::now();
  {
    std::lock_guard<std::mutex> hold(drawing_);
    if (applyResize() && haveLast_) drawLast();  // the size the keys were typed at
  }
  takeKeys(out);
}

// Takes every byte the terminal has sent so far, without waiting.
void TerminalPlatform::readAvailable() {
  for (;;) {
    struct pollfd p = {streams_.in, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) throw Interrupted{SIGHUP};
    readBytes();
  }
}

int TerminalPlatform::escapeWaitLeftMs() const {
  auto waited = std::chrono::duration_cast<milliseconds>(steady_clock::now() - lastByte_).count();
  return static_cast<int>(std::max<long long>(0, kEscapeDelayMs - waited));
}

void TerminalPlatform::flushIfStale() {
  if (decoder_.pending() && escapeWaitLeftMs() == 0) {
    std::vector<PcKey> out;
    decoder_.flush(out);
    takeKeys(out);
  }
}

// Held bytes (a lone ESC, most often) wait out the rest of their short delay
// here, at most 25 ms: a poll then sees an Esc that has arrived, even when it
// came in the same read as the key before it and the caller (a sort that
// takes microseconds) polls only a few times. Bytes that arrive meanwhile
// complete the sequence as usual.
void TerminalPlatform::settleHeldBytes() {
  while (decoder_.pending()) {
    const int left = escapeWaitLeftMs();
    if (left == 0) break;
    struct pollfd p[2] = {{streams_.in, POLLIN, 0}, {process::wakeDescriptor(), POLLIN, 0}};
    const int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (p[1].fd >= 0 && (p[1].revents & POLLIN))) break;  // the time is up, or a signal
    if (p[0].revents & POLLIN) {
      readBytes();
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw Interrupted{SIGHUP};
    }
  }
  flushIfStale();
}

std::optional<PcKey> TerminalPlatform::poll() {
  checkSignals();
  readAvailable();
  settleHeldBytes();
  checkSignals();  // a Ctrl+C among the bytes just read
  if (keys_.empty()) return std::nullopt;
  PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

PcKey TerminalPlatform::wait() {
  for (;;) {
    checkSignals();
    flushIfStale();
    if (int s = process::endRequest(); s != 0) throw Interrupted{s};
    if (!keys_.empty()) {
      PcKey k = keys_.front();
      keys_.pop_front();
      return k;
    }
    struct pollfd p[2] = {{streams_.in, POLLIN, 0}, {process::wakeDescriptor(), POLLIN, 0}};
    int timeout = decoder_.pending() ? escapeWaitLeftMs() : -1;
    int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
    if (n < 0 && errno != EINTR) throw Interrupted{SIGHUP};
    if (n <= 0) continue;
    if (p[0].revents & POLLIN) {
      readBytes();
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throw Interrupted{SIGHUP};
    }
  }
}

void TerminalPlatform::discardTypedAhead() {
  readAvailable();
  tcflush(streams_.in, TCIFLUSH);
  decoder_.reset();
  keys_.clear();
}

// --- Clock -------------------------------------------------------------------

LocalTime TerminalPlatform::now() { return hostLocalTime(); }

void TerminalPlatform::pauseTicks(int ticks) {
  auto end = steady_clock::now() + milliseconds(static_cast<long long>(ticks) * 100 * pausePercent_ / 182);
  for (;;) {
    checkSignals();
    auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return;
    // Only the wake pipe: keys typed meanwhile stay with the terminal for later.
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
