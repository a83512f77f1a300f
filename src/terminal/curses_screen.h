#pragma once
// The screen buffer drawn on one terminal through ncursesw: the PC attributes
// as the terminal can show them, the PC characters in the terminal's own
// character set, and a notice instead of the screen while the window is
// smaller than 80x25. Output only: keys are read elsewhere.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen_buffer.h"

struct screen;  // the terminal library's screen

namespace dk {

// How one PC attribute looks on the terminal. Colours are PC colour numbers
// (0 black, 1 blue, ... 7 white); -1 is the terminal's own default colour.
struct CellLook {
  int foreground = -1;
  int background = -1;
  bool bold = false, underline = false, reverse = false, blink = false;
  bool operator==(const CellLook&) const = default;
};

// Normal (7 on 0) is the terminal's default colours, reverse (0 on 7) is its
// reverse video, field video (1 on 0) is blue or, without colour, underlined.
// Blinking cells are also shown in reverse video so that the editing cursor
// stays visible on terminals that do not blink.
CellLook lookOf(uint8_t attribute, bool colour);

// The notice for a window that is too small, broken into lines of at most
// `width` characters at blanks (a word longer than a line is cut).
std::vector<std::string> wrapWords(const std::string& text, int width);

// The notice shown while the window is smaller than 80x25.
std::string tooSmallNotice(int rows, int cols);

class CursesScreen {
 public:
  enum class Charset {
    Utf8,   // every PC character as its Unicode glyph
    Ascii,  // line drawing through the alternate character set, the rest as ASCII
  };

  // Starts the terminal library for terminal type `term` (nullptr: $TERM) on
  // `out` and `in`, which stay open and owned by the caller. On failure (an
  // unknown type, or one that cannot place the cursor, such as `dumb`) returns
  // nothing with `error` saying why, and nothing was written. The terminal on
  // `in` is put in raw mode, Ctrl+C still raising SIGINT, Ctrl+\ and Ctrl+Z off.
  // Requires: the locale's character type matches `charset`.
  static std::unique_ptr<CursesScreen> open(const char* term, FILE* out, FILE* in, Charset charset,
                                            std::string& error);
  ~CursesScreen();  // ends the library's screen; the caller gives the terminal mode back
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Makes the terminal show `screen` at the top left (or the notice), sending
  // only the cells that changed. A terminal that cannot hide its cursor
  // (vt100) shows no second cursor: its own cursor stands on the field's
  // drawn cursor (the blinking cell, then drawn without blinking), or where
  // the screen's cursor is when no cell blinks.
  void draw(const ScreenBuffer& screen);
  // The terminal's screen was lost (the program was stopped and continued):
  // the next draw sends every cell and the cursor's state afresh.
  void forgetDrawn();
  // The window is now `rows` x `cols`: everything is drawn afresh at the next draw.
  void resize(int rows, int cols);
  // True while the window is smaller than 80x25.
  bool tooSmall() const;
  void beep();
  // Sends what is pending, leaves the cursor visible, and ends the library's
  // screen mode (the terminal's own screen and mode return).
  void end();

  bool colour() const { return colour_; }
  bool canHideCursor() const { return canHideCursor_; }
  Charset charset() const { return charset_; }
  // The terminal's string capability `name` ("" when it has none).
  static std::string capability(const char* name);

 private:
  CursesScreen() = default;
  void drawTooSmall(int rows, int cols);
  short pairFor(int foreground, int background);

  ::screen* screen_ = nullptr;
  Charset charset_ = Charset::Utf8;
  bool colour_ = false;
  bool defaultColours_ = false;
  std::string acsLetters_;  // the alternate-character-set letters the terminal has
  std::map<std::pair<int, int>, short> pairs_;
  struct Glyphs;  // the library's cells, made once for each character and attribute met
  std::unique_ptr<Glyphs> glyphs_;
  ScreenBuffer drawn_;  // what the library was last given
  bool haveDrawn_ = false;
  bool ended_ = false;
  bool canHideCursor_ = true;  // the terminal has civis
  bool cursorStateKnown_ = false;
};

}  // namespace dk
