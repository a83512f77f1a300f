#pragma once
// The printer byte stream as a dot-matrix printer of 1985 puts it on
// continuous paper: which characters land where, on which page. Pure: bytes
// in, pages of positioned text runs out; the PDF renderer draws them.
//
// The printer understood (the common dot-matrix command set):
//   13 CR  carriage back to the left margin      10 LF  one line down
//   12 FF  to the top of the next form           8 BS   one character back
//   9 HT   to the next tab stop (every 8 columns)
//   15 SI  condensed, 17.1 characters an inch     18 DC2 condensed off
//   Esc M  elite, 12 an inch (before condensed)   Esc P  pica, 10 an inch
//   Esc E / Esc F  emphasized on / off            Esc 0 / Esc 2  8 / 6 lines an inch
//   Esc 3 n  n/216 inch line spacing              Esc A n  n/72 inch line spacing
//   Esc @  reset: pica, condensed and emphasized off, 6 lines an inch (the
//          paper does not move)
// Other Esc commands are skipped with their parameter bytes; other control
// bytes and DEL are ignored, as the printer ignored them. Bytes 32-126 and
// 128-255 print as their code page 437 glyphs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dk::paper {

// Horizontal positions are in 1/360 inch, vertical in 1/216 inch: both hold
// every pitch and line spacing above exactly.
constexpr int kPica = 36;       // 10 characters an inch
constexpr int kElite = 30;      // 12 an inch
constexpr int kCondensed = 21;  // 17.14 an inch
constexpr int kLineSixth = 36;  // 6 lines an inch
constexpr int kPageHeight = 11 * 216;
constexpr int kCarriageWidth = 8 * 360;  // the head prints 8 inches from the left margin
constexpr int kTabColumns = 8;

struct Settings {
  // The device line width: after this many characters on a line the device
  // starts a new one (CR LF) before the next character; 0 for none. (The
  // program's printer stream already holds those line ends; a printer file
  // from elsewhere may need it.)
  int lineWidth = 0;
};

struct TextRun {
  int x = 0;          // of the first character, from the left margin
  int y = 0;          // of the top of the line, from the top of the page
  int pitch = kPica;  // the width of each character
  bool bold = false;  // emphasized
  std::string text;   // code page 437 bytes, one a character
  bool operator==(const TextRun&) const = default;
};

struct Page {
  std::vector<TextRun> runs;  // in the order they were printed
};

class DotMatrixPaper {
 public:
  explicit DotMatrixPaper(Settings settings = {}) : settings_(settings) {}
  // Prints more of the stream.
  void feed(std::string_view bytes);
  // The pages so far, up to the last one something was printed on (at least
  // one page): the paper a user would tear off.
  std::vector<Page> pages() const;
  // How many resets (Esc @) have been printed: the end of every listing.
  int resets() const { return resets_; }

 private:
  void print(uint8_t byte);
  void lineFeed(int amount);
  void carriageReturn();
  int pitch() const;

  Settings settings_;
  std::vector<Page> pages_{1};
  int x_ = 0, y_ = 0;
  int lineSpacing_ = kLineSixth;
  int column_ = 0;  // characters since the last CR or LF, for the device line width
  bool elite_ = false, condensed_ = false, bold_ = false;
  int resets_ = 0;
  int escape_ = 0;       // 1: after Esc; 2 and more: parameter bytes still to skip + 1
  uint8_t command_ = 0;  // the Esc command whose parameters are being read
};

// The whole stream on fresh paper.
std::vector<Page> printOnPaper(std::string_view bytes, Settings settings = {});

}  // namespace dk::paper
