#include "dot_matrix_paper.h"

namespace dk::paper {

namespace {

constexpr uint8_t kEsc = 27;

// The parameter bytes of the Esc commands that have them.
int parameterCount(uint8_t command) {
  switch (command) {
    case '3':  // n/216 inch line spacing
    case 'A':  // n/72 inch line spacing
    case 'C':  // form length
    case 'N':  // skip over perforation
    case 'Q':  // right margin
    case 'l':  // left margin
    case 'J':  // one n/216 inch feed
    case 'W':  // double width
    case '-':  // underline
    case 'x':  // print quality
    case 'S':  // super/subscript
    case 'R':  // international characters
    case 'U':  // unidirectional
    case 't':  // character table
    case '!':  // print mode
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int DotMatrixPaper::pitch() const {
  if (elite_) return kElite;
  return condensed_ ? kCondensed : kPica;
}

void DotMatrixPaper::carriageReturn() {
  x_ = 0;
  column_ = 0;
}

void DotMatrixPaper::lineFeed(int amount) {
  column_ = 0;
  y_ += amount;
  // Continuous paper: the lines go on over the perforation onto the next form.
  while (y_ >= kPageHeight) {
    y_ -= kPageHeight;
    pages_.emplace_back();
  }
}

void DotMatrixPaper::print(uint8_t byte) {
  const int width = pitch();
  if ((settings_.lineWidth > 0 && column_ >= settings_.lineWidth) || x_ + width > kCarriageWidth) {
    carriageReturn();
    lineFeed(lineSpacing_);
  }
  std::vector<TextRun>& runs = pages_.back().runs;
  const bool continues = !runs.empty() && runs.back().y == y_ && runs.back().pitch == width &&
                         runs.back().bold == bold_ &&
                         runs.back().x + static_cast<int>(runs.back().text.size()) * width == x_;
  if (continues) {
    runs.back().text.push_back(static_cast<char>(byte));
  } else if (byte != ' ') {
    runs.push_back(TextRun{x_, y_, width, bold_, std::string(1, static_cast<char>(byte))});
  }
  x_ += width;
  ++column_;
}

void DotMatrixPaper::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (escape_ == 1) {
      command_ = b;
      escape_ = 1 + parameterCount(b);
      switch (b) {
        case '@':
          elite_ = condensed_ = bold_ = false;
          lineSpacing_ = kLineSixth;
          ++resets_;
          break;
        case 'M':
          elite_ = true;
          break;
        case 'P':
          elite_ = false;
          break;
        case 'E':
          bold_ = true;
          break;
        case 'F':
          bold_ = false;
          break;
        case '0':
          lineSpacing_ = 27;
          break;
        case '2':
          lineSpacing_ = kLineSixth;
          ++resets_;
          break;
        default:
          break;
      }
      if (escape_ == 1) escape_ = 0;
      continue;
    }
    if (escape_ > 1) {
      --escape_;
      if (command_ == '3') lineSpacing_ = b;
      if (command_ == 'A') lineSpacing_ = b * 3;
      if (escape_ == 1) escape_ = 0;
      continue;
    }
    switch (b) {
      case kEsc:
        escape_ = 1;
        break;
      case 13:
        carriageReturn();
        break;
      case 10:
        lineFeed(lineSpacing_);
        break;
      case 12:
        carriageReturn();
        pages_.emplace_back();
        y_ = 0;
        break;
      case 8:
        if (x_ > 0) {
          x_ = x_ >= pitch() ? x_ - pitch() : 0;
          if (column_ > 0) --column_;
        }
        break;
      case 9: {
        const int stop = kTabColumns * pitch();
        const int next = (x_ / stop + 1) * stop;
        while (x_ < next && x_ + pitch() <= kCarriageWidth) print(' ');
        break;
      }
      case 15:
        condensed_ = true;
        break;
      case 18:
        condensed_ = false;
        break;
      default:
        if (b >= 32 && b != 127) print(b);
        break;
    }
  }
}

std::vector<Page> DotMatrixPaper::pages() const {
  size_t last = pages_.size();
  while (last > 1 && pages_[last - 1].runs.empty()) --last;
  return {pages_.begin(), pages_.begin() + static_cast<std::ptrdiff_t>(last)};
}

std::vector<Page> printOnPaper(std::string_view bytes, Settings settings) {
  DotMatrixPaper paper(settings);
  paper.feed(bytes);
  return paper.pages();
}

}  // namespace dk::paper
