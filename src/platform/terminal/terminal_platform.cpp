#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/terminal/cp437.h"

// The terminal library last: it defines macros with common names.
#define NCURSES_WIDECHAR 1
#include <curses.h>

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

// --- What the signal handlers share. The terminal is one per process, so this
// is the one place with state outside the objects; the handlers only touch
// these and call async-signal-safe functions.
volatile sig_atomic_t gEndSignal = 0;  // the first SIGINT/SIGTERM/SIGHUP seen
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1, gWakeWrite = -1;  // self-pipe: wakes the key wait
struct termios gSavedMode;
bool gHaveSavedMode = false;
char gEmergency[512];  // the bytes that give the terminal back
size_t gEmergencyLength = 0;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void wake() {
  if (gWakeWrite >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(gWakeWrite, &b, 1);
  }
}

// The last resort when the program did not come to a key wait in time (or a
// second signal came): put the terminal back from inside the handler and end.
[[noreturn]] void emergencyEnd(int signo) {
  if (gEmergencyLength > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, gEmergency, gEmergencyLength);
  }
  if (gHaveSavedMode) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
  _exit(128 + signo);
}

extern "C" void onEndSignal(int signo) {
  if (gEndSignal != 0) emergencyEnd(gEndSignal);
  gEndSignal = signo;
  wake();
  alarm(2);  // the program notices the flag at its next key wait, pause or screen update
}

extern "C" void onAlarm(int) {
  if (gEndSignal != 0) emergencyEnd(gEndSignal);
}

extern "C" void onResize(int) {
  gResized = 1;
  wake();
}

void setHandler(int signo, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(signo, &sa, nullptr);
}

void appendCapability(std::string& out, const char* name) {
  // The library answers (char*)-1 for a name that is no string capability.
  char* s = tigetstr(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;  // NOLINT(performance-no-int-to-ptr)
}

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Makes the character type UTF-8: the user's locale when it is, else C.UTF-8.
bool chooseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  auto isUtf8 = [] {
    const char* set = nl_langinfo(CODESET);
    return set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
  };
  if (isUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && isUtf8()) return true;
  }
  return false;
}

// PC colour numbers to the terminal library's.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Colour pair numbers: 1 + foreground + 8 * background (-1 counts as 7 on 0).
short pairFor(int fg, int bg) {
  int f = fg < 0 ? 7 : fg;
  int b = bg < 0 ? 0 : bg;
  return static_cast<short>(1 + f + 8 * b);
}

}  // namespace

CellLook lookOf(uint8_t attribute, bool colour) {
  CellLook look;
  int fg = attribute & 0x07;
  int bg = (attribute >> 4) & 0x07;
  look.bold = attribute & 0x08;
  look.blink = attribute & 0x80;
  if (bg == 7 && fg == 0) {
    look.reverse = true;
  } else if (colour) {
    look.foreground = fg == 7 ? -1 : fg;
    look.background = bg == 0 ? -1 : bg;
  } else {
    look.underline = fg == 1;
    look.reverse = bg != 0;
  }
  if (look.blink) look.reverse = !look.reverse;
  return look;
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

std::unique_ptr<TerminalPlatform> TerminalPlatform::start(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<TerminalPlatform> t(new TerminalPlatform());
  t->utf8_ = chooseUtf8Locale();
  gHaveSavedMode = tcgetattr(STDIN_FILENO, &gSavedMode) == 0;

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  gWakeRead = pipeFds[0];
  gWakeWrite = pipeFds[1];
  gEndSignal = 0;
  gResized = 0;
  // Ours before the terminal library starts, so that it installs none of its own.
  for (int s : kEndSignals) setHandler(s, onEndSignal);
  setHandler(SIGALRM, onAlarm);
  setHandler(SIGWINCH, onResize);
  std::signal(SIGPIPE, SIG_IGN);  // a printer command that ends early is "not ready"
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is a full disk (EFBIG), not the end of the program

  t->screen_ = newterm(nullptr, stdout, stdin);
  if (t->screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal type '") + (term ? term : "") + "'";
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGWINCH}) std::signal(s, SIG_DFL);
    close(gWakeRead);
    close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
    return nullptr;
  }
  t->active_ = true;
  raw();
  // Ctrl+C interrupts as in any Linux program (the terminal is restored on the
  // way out); Ctrl+\ does nothing, so it cannot leave the terminal raw.
  {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_lflag |= ISIG;
      mode.c_cc[VQUIT] = _POSIX_VDISABLE;
      mode.c_cc[VSUSP] = _POSIX_VDISABLE;
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
      def_prog_mode();
    }
  }
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  curs_set(0);
  if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > 64) {
    t->colour_ = true;
    bool defaults = use_default_colors() == OK;
    for (int b = 0; b < 8; ++b) {
      for (int f = 0; f < 8; ++f) {
        short fc = kCursesColour[f], bc = kCursesColour[b];
        if (defaults && f == 7) fc = -1;
        if (defaults && b == 0) bc = -1;
        init_pair(pairFor(f, b), fc, bc);
      }
    }
  }
  erase();
  refresh();

  std::string emergency(kEndSequences);
  appendCapability(emergency, "sgr0");
  appendCapability(emergency, "cnorm");
  appendCapability(emergency, "rmcup");
  gEmergencyLength = std::min(emergency.size(), sizeof gEmergency);
  std::memcpy(gEmergency, emergency.data(), gEmergencyLength);

  writeAll(kStartSequences);
  return t;
}

TerminalPlatform::~TerminalPlatform() { restore(); }

void TerminalPlatform::restore() {
  if (!active_) return;
  active_ = false;
  alarm(0);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGWINCH}) std::signal(s, SIG_DFL);
  gEmergencyLength = 0;
  refresh();
  writeAll(kEndSequences);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  if (gHaveSavedMode) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedMode);
  std::fflush(stdout);
  close(gWakeRead);
  close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
}

void TerminalPlatform::terminate(int signo) {
  restore();
  std::exit(128 + signo);
}

// --- Presenter ---------------------------------------------------------------

void TerminalPlatform::present(const ScreenBuffer& screen) {
  handleSignals();
  last_ = screen;
  haveLast_ = true;
  draw();
}

void TerminalPlatform::draw() {
  if (!active_) return;
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < kScreenRows || cols < kScreenCols) {
    drawTooSmall(rows, cols);
    return;
  }
  std::vector<cchar_t> line(kScreenCols + 1);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = last_.cells[r][c];
      char32_t cp = cp437::toUnicode(cell.ch);
      if (!utf8_ && cp >= 0x80) cp = cell.ch == 205 ? '=' : '?';
      wchar_t text[2] = {static_cast<wchar_t>(cp), L'\0'};
      CellLook look = lookOf(cell.attr, colour_);
      attr_t a = A_NORMAL;
      if (look.bold) a |= A_BOLD;
      if (look.underline) a |= A_UNDERLINE;
      if (look.reverse) a |= A_REVERSE;
      if (look.blink) a |= A_BLINK;
      short pair = 0;  // the terminal's own colours
      if (colour_ && (look.foreground >= 0 || look.background >= 0)) {
        pair = pairFor(look.foreground, look.background);
      }
      setcchar(&line[c], text, a, pair, nullptr);
    }
    mvadd_wchnstr(r, 0, line.data(), kScreenCols);
  }
  if (last_.cursorVisible) {
    int row = std::clamp(last_.cursorRow, 1, kScreenRows);
    int col = std::clamp(last_.cursorColumn, 1, kScreenCols);
    move(row - 1, col - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalPlatform::drawTooSmall(int rows, int cols) {
  erase();
  std::string text = "DIRKEEP needs a window of at least 80 columns and 25 lines; this one has " +
                     std::to_string(cols) + " columns and " + std::to_string(rows) +
                     " lines. Please make the window larger.";
  int width = std::max(cols, 1);
  int row = 0;
  for (size_t at = 0; at < text.size() && row < rows; at += static_cast<size_t>(width), ++row) {
    mvaddnstr(row, 0, text.c_str() + at, width);
  }
  curs_set(0);
  refresh();
}

void TerminalPlatform::beep() {
  if (active_) ::beep();
}

void TerminalPlatform::setTitle(const std::string& title) {
  if (!active_) return;
  refresh();
  writeAll("\x1b]0;" + titleText(title) + "\x07");
}

// --- Signals -----------------------------------------------------------------

void TerminalPlatform::handleSignals() {
  if (gEndSignal != 0) terminate(gEndSignal);
  if (gWakeRead >= 0) {
    char buf[64];
    while (read(gWakeRead, buf, sizeof buf) > 0) {
    }
  }
  if (gResized != 0 && active_) {
    gResized = 0;
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
    erase();
    clearok(curscr, TRUE);
    if (haveLast_) {
      draw();
    } else {
      refresh();
    }
  }
}

// --- KeySource ---------------------------------------------------------------

void TerminalPlatform::readBytes() {
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) terminate(SIGHUP);  // the terminal is gone
  std::vector<PcKey> out;
  decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), out);
  keys_.insert(keys_.end(), out.begin(), out.end());
  lastByte_ = steady_clock::now();
}

// Takes every byte the terminal has sent so far, without waiting.
void TerminalPlatform::readAvailable() {
  for (;;) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) terminate(SIGHUP);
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
    keys_.insert(keys_.end(), out.begin(), out.end());
  }
}

std::optional<PcKey> TerminalPlatform::poll() {
  handleSignals();
  readAvailable();
  flushIfStale();
  if (keys_.empty()) return std::nullopt;
  PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

PcKey TerminalPlatform::wait() {
  for (;;) {
    handleSignals();
    flushIfStale();
    if (!keys_.empty()) {
      PcKey k = keys_.front();
      keys_.pop_front();
      return k;
    }
    struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
    int timeout = decoder_.pending() ? escapeWaitLeftMs() : -1;
    int n = ::poll(p, 2, timeout);
    if (n < 0 && errno != EINTR) terminate(SIGHUP);
    if (n <= 0) continue;
    if (p[0].revents & POLLIN) {
      readBytes();
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      terminate(SIGHUP);
    }
  }
}

void TerminalPlatform::discardTypedAhead() {
  handleSignals();
  readAvailable();
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  keys_.clear();
}

// --- Clock -------------------------------------------------------------------

LocalTime TerminalPlatform::now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

void TerminalPlatform::pauseTicks(int ticks) {
  auto end = steady_clock::now() + milliseconds(static_cast<long long>(ticks) * 10000 / 182);
  for (;;) {
    handleSignals();
    auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return;
    // Only the wake pipe: keys typed meanwhile stay with the terminal for later.
    struct pollfd p = {gWakeRead, POLLIN, 0};
    ::poll(&p, gWakeRead >= 0 ? 1 : 0, static_cast<int>(left));
  }
}

// --- MachineInfo ---------------------------------------------------------------

uint32_t TerminalPlatform::freeMemory() {
  unsigned long long free = 0;
  std::ifstream info("/proc/meminfo");
  std::string name;
  unsigned long long kib = 0;
  while (info >> name >> kib) {
    if (name == "MemAvailable:") {
      free = kib * 1024;
      break;
    }
    info.ignore(256, '\n');
  }
  if (free == 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) free = static_cast<unsigned long long>(pages) * size;
  }
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    free = std::min<unsigned long long>(free, limit.rlim_cur);
  }
  return static_cast<uint32_t>(std::min<unsigned long long>(free, 0xFFFFFFFFull));
}

}  // namespace dk
