#include "dot_matrix_paper.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dk::paper {
namespace {

// Pages as text: "page N" then one line per run, "x,y pitch[ bold] |text|".
std::string describe(const std::vector<Page>& pages) {
  std::ostringstream out;
  for (size_t p = 0; p < pages.size(); ++p) {
    out << "page " << p + 1 << "\n";
    for (const TextRun& r : pages[p].runs)
      out << r.x << "," << r.y << " " << r.pitch << (r.bold ? " bold" : "") << " |" << r.text << "|\n";
  }
  return out.str();
}

TEST(DotMatrixPaper, PrintsTheStreamWhereThePrinterWould) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string pages;
    int lineWidth = 0;
  };
  const Case cases[] = {
      {"nothing printed is one blank page", "", "page 1\n"},
      {"pica lines, CR LF", "AB\r\nCD", "page 1\n0,0 36 |AB|\n0,36 36 |CD|\n"},
      {"LF alone keeps the column", "AB\nCD", "page 1\n0,0 36 |AB|\n72,36 36 |CD|\n"},
      {"blanks inside a line", "A   B", "page 1\n0,0 36 |A   B|\n"},
      {"blanks at the start move the head", "   B", "page 1\n108,0 36 |B|\n"},
      {"condensed and back",
       "\x0f"
       "AB\x12"
       "C",
       "page 1\n0,0 21 |AB|\n42,0 36 |C|\n"},
      {"elite wins over condensed",
       "\x1bM\x0f"
       "AB\x1bP"
       "C",
       "page 1\n0,0 30 |AB|\n60,0 21 |C|\n"},
      {"reset: pica again, paper stays",
       "\x0f"
       "A\r\n\x1b@B",
       "page 1\n0,0 21 |A|\n0,36 36 |B|\n"},
      {"emphasized",
       "\x1b"
       "EA\x1b"
       "FB",
       "page 1\n0,0 36 bold |A|\n36,0 36 |B|\n"},
      {"form feed starts the next form at its top",
       "A\r\n\x0c"
       "B",
       "page 1\n0,0 36 |A|\npage 2\n0,0 36 |B|\n"},
      {"two form feeds leave a blank form",
       "A\x0c\x0c"
       "B",
       "page 1\n0,0 36 |A|\npage 2\npage 3\n0,0 36 |B|\n"},
      {"a form feed at the end adds no page", "A\r\n\x0c\x1b@", "page 1\n0,0 36 |A|\n"},
      {"line 67 goes over the perforation", std::string(66, '\n') + "A", "page 1\npage 2\n0,0 36 |A|\n"},
      {"8 lines an inch",
       "\x1b"
       "0A\nB",
       "page 1\n0,0 36 |A|\n36,27 36 |B|\n"},
      {"Esc 3 n: n/216 inch",
       "\x1b"
       "3\x0a"
       "A\nB",
       "page 1\n0,0 36 |A|\n36,10 36 |B|\n"},
      {"unknown Esc command and control bytes are skipped",
       "\x1bZ\x01\x07"
       "A\x7f"
       "B",
       "page 1\n0,0 36 |AB|\n"},
      {"Esc W takes a parameter",
       "\x1bW\x01"
       "A",
       "page 1\n0,0 36 |A|\n"},
      {"PC graphics bytes", "\xc9\xcd\xbb", "page 1\n0,0 36 |\xc9\xcd\xbb|\n"},
      {"backspace overstrikes", "A\bB", "page 1\n0,0 36 |A|\n0,0 36 |B|\n"},
      {"tab to column 9", "A\tB", "page 1\n0,0 36 |A       B|\n"},
      {"the carriage ends at 8 inches", std::string(81, 'x'),
       "page 1\n0,0 36 |" + std::string(80, 'x') + "|\n0,36 36 |x|\n"},
      {"condensed fits 137 on the carriage", "\x0f" + std::string(138, 'c'),
       "page 1\n0,0 21 |" + std::string(137, 'c') + "|\n0,36 21 |c|\n"},
      {"the device line width", "ABCDE\r\nFG", "page 1\n0,0 36 |ABC|\n0,36 36 |DE|\n0,72 36 |FG|\n", 3},
      {"exactly the line width, then CR LF: no empty line", "ABC\r\nD", "page 1\n0,0 36 |ABC|\n0,36 36 |D|\n",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describe(printOnPaper(c.bytes, {c.lineWidth})), c.pages);
  }
}

TEST(DotMatrixPaper, FedInPiecesAsInOne) {
  const std::string stream =
      "\x1b@\x0fHEAD\r\n\x1bW\x01X\x1b"
      "3\x12Y\x0c\x1b@";
  DotMatrixPaper paper;
  for (char c : stream) paper.feed(std::string_view(&c, 1));
  EXPECT_EQ(describe(paper.pages()), describe(printOnPaper(stream)));
  EXPECT_EQ(paper.resets(), 2);
}

TEST(DotMatrixPaper, AListingPageFitsOneForm) {
  // The heading's three lines and 60 listing lines, then a form feed.
  std::string page = "\x0f";
  for (int i = 0; i < 63; ++i) page += "line " + std::to_string(i) + "\r\n";
  const std::vector<Page> pages = printOnPaper(page + "\x0c" + page + "\x0c\x1b@");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].runs.size(), 63u);
  EXPECT_EQ(pages[1].runs.back().y, 62 * kLineSixth);
}

}  // namespace
}  // namespace dk::paper
