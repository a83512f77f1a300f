#include "curses_screen.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "text/cp437.h"

// The terminal library last: it defines macros with common names.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace dk {
namespace {

// PC colour numbers to the terminal library's.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The letters the terminal's acsc capability maps: every other character,
// starting with the first.
std::string acsLettersOf(const std::string& acsc) {
  std::string letters;
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) letters += acsc[i];
  return letters;
}

// Where the drawn cursor is: the first blinking cell, 1-based; false when none.
bool blinkingCell(const ScreenBuffer& screen, int& row, int& col) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      if (screen.cells[r][c].attr & 0x80) {
        row = r + 1;
        col = c + 1;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// The library's cell for each PC character and attribute met so far, made
// once: drawing a screen is then a copy per cell.
struct CursesScreen::Glyphs {
  std::array<std::unique_ptr<std::array<cchar_t, 256>>, 256> byAttribute;

  static cchar_t make(CursesScreen& screen, uint8_t ch, uint8_t attribute);

  const cchar_t& of(const Cell& cell, CursesScreen& screen) {
    std::unique_ptr<std::array<cchar_t, 256>>& table = byAttribute[cell.attr];
    if (!table) {
      table = std::make_unique<std::array<cchar_t, 256>>();
      for (int ch = 0; ch < 256; ++ch) (*table)[ch] = make(screen, static_cast<uint8_t>(ch), cell.attr);
    }
    return (*table)[cell.ch];
  }
};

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

std::vector<std::string> wrapWords(const std::string& text, int width) {
  std::vector<std::string> wrapped;
  const size_t w = static_cast<size_t>(std::max(width, 1));
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    while (word.size() > w) {  // a word longer than the line: cut
      if (!line.empty()) wrapped.push_back(line);
      line.clear();
      wrapped.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= w) {
      line += ' ' + word;
    } else {
      wrapped.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) wrapped.push_back(line);
  return wrapped;
}

std::string tooSmallNotice(int rows, int cols) {
  return "DIRKEEP needs a window of at least 80 columns and 25 lines; this one has " + std::to_string(cols) +
         " columns and " + std::to_string(rows) +
         " lines. Please make the window larger. Keys typed meanwhile are dropped.";
}

std::string CursesScreen::capability(const char* name) {
  // The library answers (char*)-1 for a name that is no string capability.
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";  // NOLINT(performance-no-int-to-ptr)
  return s;
}

std::unique_ptr<CursesScreen> CursesScreen::open(const char* term, FILE* out, FILE* in, Charset charset,
                                                 std::string& error) {
  const char* name = term != nullptr ? term : std::getenv("TERM");
  std::string shown = name != nullptr ? name : "";
  // Checked before the library writes anything: a terminal that cannot place
  // the cursor (dumb, a printing terminal) cannot show the screen.
  int status = 0;
  TERMINAL* probe = nullptr;
  if (name == nullptr || *name == '\0' ||
      setupterm(const_cast<char*>(name), fileno(out), &status) != OK) {  // NOLINT
    error = "cannot use the terminal type '" + shown + "'";
    return nullptr;
  }
  probe = cur_term;
  bool canPlace = !capability("cup").empty() && tigetflag(const_cast<char*>("hc")) <= 0;  // NOLINT
  del_curterm(probe);
  if (!canPlace) {
    error = "the terminal type '" + shown +
            "' cannot place the cursor; DIRKEEP needs a screen terminal such as xterm";
    return nullptr;
  }

  std::unique_ptr<CursesScreen> s(new CursesScreen());
  s->glyphs_ = std::make_unique<Glyphs>();
  s->screen_ = newterm(name, out, in);
  if (s->screen_ == nullptr) {
    error = "cannot use the terminal type '" + shown + "'";
    return nullptr;
  }
  set_term(s->screen_);
  s->charset_ = charset;
  raw();
  // Ctrl+C interrupts as in any Linux program (the terminal is given back on
  // the way out); Ctrl+\ and Ctrl+Z do nothing, so they cannot leave the
  // terminal raw or stop the program with the modified-key requests lost.
  termios mode{};
  if (tcgetattr(fileno(in), &mode) == 0) {
    mode.c_lflag |= ISIG;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(fileno(in), TCSANOW, &mode);
    def_prog_mode();
  }
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  s->canHideCursor_ = !capability("civis").empty();
  curs_set(0);
  if (charset == Charset::Ascii && !capability("smacs").empty()) {
    s->acsLetters_ = acsLettersOf(capability("acsc"));
  }
  // The program's four attributes need one colour pair (blue on black); more
  // are made as other colours are met, as long as the terminal has pairs.
  if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 2) {
    s->colour_ = true;
    s->defaultColours_ = use_default_colors() == OK;
  }
  erase();
  refresh();
  return s;
}

CursesScreen::~CursesScreen() {
  end();
  if (screen_ != nullptr) delscreen(screen_);
}

void CursesScreen::end() {
  if (ended_ || screen_ == nullptr) return;
  ended_ = true;
  set_term(screen_);
  refresh();
  curs_set(1);
  endwin();
}

short CursesScreen::pairFor(int foreground, int background) {
  auto key = std::make_pair(foreground, background);
  auto found = pairs_.find(key);
  if (found != pairs_.end()) return found->second;
  short next = static_cast<short>(pairs_.size() + 1);
  if (next >= COLOR_PAIRS) return -1;  // no pair left: the cell goes without colour
  auto colourOf = [this](int pc, short byDefault) -> short {
    if (pc >= 0) return kCursesColour[pc];
    return defaultColours_ ? static_cast<short>(-1) : byDefault;
  };
  short fc = colourOf(foreground, COLOR_WHITE);
  short bc = colourOf(background, COLOR_BLACK);
  if (init_pair(next, fc, bc) != OK) return -1;
  pairs_.emplace(key, next);
  return next;
}

cchar_t CursesScreen::Glyphs::make(CursesScreen& screen, uint8_t ch, uint8_t attribute) {
  attr_t a = A_NORMAL;
  wchar_t text[2] = {L' ', L'\0'};
  if (screen.charset_ == Charset::Utf8) {
    text[0] = static_cast<wchar_t>(cp437::toUnicode(ch));
  } else if (char letter = cp437::acsLetter(ch);
             letter != 0 && screen.acsLetters_.find(letter) != std::string::npos) {
    text[0] = static_cast<wchar_t>(letter);
    a |= A_ALTCHARSET;
  } else {
    text[0] = static_cast<wchar_t>(cp437::toAscii(ch));
  }
  CellLook look = lookOf(attribute, screen.colour_);
  short pair = 0;  // the terminal's own colours
  if (screen.colour_ && (look.foreground >= 0 || look.background >= 0)) {
    pair = screen.pairFor(look.foreground, look.background);
    if (pair < 0) {  // no pair left: without colour
      pair = 0;
      look = lookOf(attribute, false);
    }
  }
  if (look.bold) a |= A_BOLD;
  if (look.underline) a |= A_UNDERLINE;
  if (look.reverse) a |= A_REVERSE;
  if (look.blink) a |= A_BLINK;
  cchar_t cell;
  setcchar(&cell, text, a, pair, nullptr);
  return cell;
}

bool CursesScreen::tooSmall() const {
  set_term(screen_);
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  return rows < kScreenRows || cols < kScreenCols;
}

void CursesScreen::resize(int rows, int cols) {
  set_term(screen_);
  resizeterm(rows, cols);
  erase();
  clearok(curscr, TRUE);
  haveDrawn_ = false;
}

void CursesScreen::forgetDrawn() {
  if (ended_) return;
  set_term(screen_);
  clearok(curscr, TRUE);
  haveDrawn_ = false;
  cursorStateKnown_ = false;
}

void CursesScreen::draw(const ScreenBuffer& given) {
  if (ended_) return;
  set_term(screen_);
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < kScreenRows || cols < kScreenCols) {
    drawTooSmall(rows, cols);
    return;
  }
  // Without a way to hide the terminal's cursor, it is the cursor: the
  // blinking cell it stands on is drawn as a plain field cell.
  ScreenBuffer unblinked;
  int cursorRow = std::clamp(given.cursorRow, 1, kScreenRows);
  int cursorCol = std::clamp(given.cursorColumn, 1, kScreenCols);
  const bool ownCursor = !canHideCursor_ && !given.cursorVisible && blinkingCell(given, cursorRow, cursorCol);
  if (ownCursor) {
    unblinked = given;
    unblinked.cells[cursorRow - 1][cursorCol - 1].attr &= 0x7F;
  }
  const ScreenBuffer& screen = ownCursor ? unblinked : given;
  std::array<cchar_t, kScreenCols + 1> line{};
  for (int r = 0; r < kScreenRows; ++r) {
    if (haveDrawn_ && drawn_.cells[r] == screen.cells[r]) continue;  // the library has this row already
    for (int c = 0; c < kScreenCols; ++c) line[c] = glyphs_->of(screen.cells[r][c], *this);
    mvadd_wchnstr(r, 0, line.data(), kScreenCols);
  }
  drawn_ = screen;
  haveDrawn_ = true;
  const bool visible = screen.cursorVisible || !canHideCursor_;
  if (!cursorStateKnown_) {
    curs_set(visible ? 0 : 1);  // the library skips a state it believes the terminal has
    cursorStateKnown_ = true;
  }
  if (visible) {
    move(cursorRow - 1, cursorCol - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void CursesScreen::drawTooSmall(int rows, int cols) {
  haveDrawn_ = false;
  erase();
  std::vector<std::string> wrapped = wrapWords(tooSmallNotice(rows, cols), cols);
  for (int r = 0; r < rows && r < static_cast<int>(wrapped.size()); ++r) {
    mvaddnstr(r, 0, wrapped[static_cast<size_t>(r)].c_str(), cols);
  }
  curs_set(0);
  refresh();
}

void CursesScreen::beep() {
  if (ended_) return;
  set_term(screen_);
  ::beep();
}

}  // namespace dk
