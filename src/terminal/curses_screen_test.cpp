#include "curses_screen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace dk {
namespace {

// The bytes a terminal of type `term` is sent to show `screen`, from the start
// of the library's screen to its end. `rows` x `cols` is the window.
struct Rendered {
  bool opened = false;
  std::string error;
  std::string bytes;
  bool colour = false;
  std::string smacs, rmacs;  // the terminal's switches to and from its alternate character set
};

Rendered render(const char* term, CursesScreen::Charset charset, const ScreenBuffer& screen, int rows = 25,
                int cols = 80) {
  Rendered r;
  const char* locale = charset == CursesScreen::Charset::Utf8 ? "C.UTF-8" : "C";
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, locale) == nullptr) {
    r.error = std::string("no locale ") + locale;
    return r;
  }
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  {
    std::unique_ptr<CursesScreen> s = CursesScreen::open(term, out, in, charset, r.error);
    if (s) {
      r.opened = true;
      r.colour = s->colour();
      r.smacs = CursesScreen::capability("smacs");
      r.rmacs = CursesScreen::capability("rmacs");
      s->resize(rows, cols);
      s->draw(screen);
      s->end();
    }
  }
  std::fflush(out);
  std::rewind(out);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) r.bytes.append(buf, n);
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_CTYPE, saved.c_str());
  return r;
}

// The parameters of the SGR sequences sent just before the first `text` in
// `bytes`, that is, the attributes it is drawn in ("4", "34", ...).
std::vector<std::string> attributesBefore(const std::string& bytes, const std::string& text) {
  std::vector<std::string> params;
  size_t at = bytes.find(text);
  if (at == std::string::npos) return {"(not drawn)"};
  // Walk back over the escape sequences (and the SI/SO character-set
  // switches) that end right before it.
  for (;;) {
    if (at > 0 && (bytes[at - 1] == '\x0e' || bytes[at - 1] == '\x0f')) {
      --at;
      continue;
    }
    size_t esc = bytes.rfind('\x1b', at == 0 ? 0 : at - 1);
    if (esc == std::string::npos || at - esc < 2) break;
    std::string seq = bytes.substr(esc, at - esc);
    bool csi = seq.size() >= 3 && seq[1] == '[';
    bool charset = seq.size() == 3 && (seq[1] == '(' || seq[1] == ')');
    if (!csi && !charset) break;
    if (csi && seq.back() == 'm') {
      std::string list = seq.substr(2, seq.size() - 3);
      size_t from = 0;
      for (;;) {
        size_t semi = list.find(';', from);
        params.push_back(list.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
      }
    } else if (csi && seq.find_first_not_of("0123456789;", 2) != seq.size() - 1) {
      break;  // not one CSI sequence
    }
    at = esc;
  }
  return params;
}

bool has(const std::vector<std::string>& params, const std::string& p) {
  for (const std::string& q : params)
    if (q == p) return true;
  return false;
}

std::string joined(const std::vector<std::string>& params) {
  std::string s;
  for (const std::string& p : params) s += (s.empty() ? "" : ",") + p;
  return "[" + s + "]";
}

ScreenBuffer fieldScreen() {
  ScreenBuffer s;
  const std::string field = "OLUMELABEL";
  for (size_t i = 0; i < field.size(); ++i)
    s.at(3, 10 + static_cast<int>(i)) = Cell{uint8_t(field[i]), attr::kField};
  s.at(3, 9) = Cell{'V', attr::kCursor};
  s.at(5, 1) = Cell{'R', attr::kReverse};
  return s;
}

// Field video is blue on black wherever the terminal has colour, with the
// one colour pair it needs, even where the terminal offers only 64 pairs; the
// cursor is the same, blinking; only without colour is a field underlined.
TEST(CursesScreen, ShowsFieldVideoBlueWhereTheTerminalHasColour) {
  struct Case {
    const char* term;
    bool colour;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"linux", true}, Case{"xterm-256color", true},
                        Case{"screen", true}, Case{"vt100", false}}) {
    Rendered r = render(c.term, CursesScreen::Charset::Ascii, fieldScreen());
    ASSERT_TRUE(r.opened) << c.term << ": " << r.error;
    EXPECT_EQ(r.colour, c.colour) << c.term;
    std::vector<std::string> field = attributesBefore(r.bytes, "OLUMELABEL");
    std::vector<std::string> cursor = attributesBefore(r.bytes, "V");
    if (c.colour) {
      EXPECT_TRUE(has(field, "34")) << c.term << " field " << joined(field);
      EXPECT_FALSE(has(field, "4")) << c.term << " field " << joined(field);
      EXPECT_TRUE(has(cursor, "34") && has(cursor, "5")) << c.term << " cursor " << joined(cursor);
    } else {
      EXPECT_TRUE(has(field, "4")) << c.term << " field " << joined(field);
      EXPECT_FALSE(has(field, "34")) << c.term << " field " << joined(field);
    }
    EXPECT_TRUE(has(attributesBefore(r.bytes, "R"), "7")) << c.term << " reverse";
  }
}

// One cursor on every terminal: where the terminal can hide its own cursor
// it does (the field's cursor is the drawn blinking cell); where it cannot
// (vt100 has no civis), its cursor is put on the field's cursor cell, which is
// then drawn as a plain field cell, so no second cursor shows.
TEST(CursesScreen, ShowsOneCursorWhetherOrNotTheTerminalCanHideItsOwn) {
  for (const char* term : {"xterm", "vt100"}) {
    SCOPED_TRACE(term);
    ScreenBuffer prompt = fieldScreen();
    prompt.cursorVisible = false;  // as during every prompt
    Rendered r = render(term, CursesScreen::Charset::Ascii, prompt);
    ASSERT_TRUE(r.opened) << r.error;
    const bool canHide = std::string(term) == "xterm";
    const size_t drawn = r.bytes.find("OLUMELABEL");
    ASSERT_NE(drawn, std::string::npos);
    if (canHide) {
      EXPECT_NE(r.bytes.find("\x1b[?25l"), std::string::npos) << "the terminal's cursor not hidden";
      EXPECT_TRUE(has(attributesBefore(r.bytes, "V"), "5")) << "no drawn cursor";
    } else {
      EXPECT_EQ(r.bytes.find("VOLUMELABEL"), drawn - 1) << "the cursor cell drawn apart from its field";
      const std::vector<std::string> field = attributesBefore(r.bytes, "VOLUMELABEL");
      EXPECT_TRUE(has(field, "4") && !has(field, "5")) << joined(field);
      // The terminal's cursor goes to row 3, column 9, after the cells are drawn.
      EXPECT_NE(r.bytes.find("\x1b[3;9H", drawn), std::string::npos) << ::testing::PrintToString(r.bytes);
    }
  }
}

// A terminal that is not UTF-8 gets ASCII and its own line drawing: not one
// byte from 0x80 up (0x80-0x9F would act as control codes there), and the
// banner's double line through the alternate character set.
TEST(CursesScreen, DrawsInAsciiAndTheAlternateCharacterSetWhenNotUtf8) {
  ScreenBuffer s;
  for (int b = 0; b < 256; ++b) s.at(1 + b / 80, 1 + b % 80) = Cell{static_cast<uint8_t>(b), attr::kNormal};
  for (int c = 21; c <= 32; ++c) s.at(10, c) = Cell{205, attr::kNormal};
  for (const char* term : {"xterm", "linux", "screen", "xterm-256color"}) {
    Rendered r = render(term, CursesScreen::Charset::Ascii, s);
    ASSERT_TRUE(r.opened) << term << ": " << r.error;
    for (size_t i = 0; i < r.bytes.size(); ++i) {
      ASSERT_LT(static_cast<unsigned char>(r.bytes[i]), 0x80) << term << ": byte " << i << " of the output";
    }
    ASSERT_FALSE(r.smacs.empty()) << term;
    // The twelve cells of the double line: the alternate set's horizontal line
    // (written out, or once and repeated where the terminal can repeat).
    size_t line = r.bytes.find("qqqqqqqqqqqq");
    if (line == std::string::npos) line = r.bytes.find("q\x1b[11b");
    ASSERT_NE(line, std::string::npos) << term << ": no line of twelve";
    size_t switched = r.bytes.rfind(r.smacs, line);
    ASSERT_NE(switched, std::string::npos) << term << ": the line is not in the alternate set";
    EXPECT_EQ(r.bytes.substr(switched, line - switched).find(r.rmacs), std::string::npos)
        << term << ": the alternate set is left before the line";
  }
}

TEST(CursesScreen, FallsBackToAsciiLinesWithoutAnAlternateCharacterSet) {
  ScreenBuffer s;
  for (int c = 1; c <= 5; ++c) s.at(1, c) = Cell{205, attr::kNormal};
  s.at(2, 1) = Cell{130, attr::kNormal};  // é
  Rendered r = render("sun", CursesScreen::Charset::Ascii, s);
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_NE(r.bytes.find("====="), std::string::npos);
  EXPECT_NE(r.bytes.find('e'), std::string::npos);
}

TEST(CursesScreen, DrawsThePcCharactersAsUnicodeInUtf8) {
  ScreenBuffer s;
  for (int c = 1; c <= 3; ++c) s.at(1, c) = Cell{205, attr::kNormal};
  s.at(2, 1) = Cell{130, attr::kNormal};
  Rendered r = render("xterm", CursesScreen::Charset::Utf8, s);
  if (!r.opened && r.error == "no locale C.UTF-8") GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  ASSERT_TRUE(r.opened) << r.error;
  EXPECT_NE(r.bytes.find("\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90"), std::string::npos);
  EXPECT_NE(r.bytes.find("\xc3\xa9"), std::string::npos);
}

TEST(CursesScreen, RefusesTerminalsThatCannotShowTheScreen) {
  struct Case {
    const char* term;
    std::string error;
  };
  for (const Case& c : {Case{"dumb", "the terminal type 'dumb' cannot place the cursor"},
                        Case{"no-such-terminal", "cannot use the terminal type 'no-such-terminal'"}}) {
    Rendered r = render(c.term, CursesScreen::Charset::Ascii, ScreenBuffer{});
    EXPECT_FALSE(r.opened) << c.term;
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.term;
    EXPECT_EQ(r.bytes, "") << c.term << ": something was written";
  }
}

TEST(CursesScreen, ShowsTheNoticeInsteadOfTheScreenWhenTheWindowIsTooSmall) {
  ScreenBuffer s;
  s.at(1, 1) = Cell{'X', attr::kNormal};
  Rendered r = render("xterm", CursesScreen::Charset::Ascii, s, 24, 40);
  ASSERT_TRUE(r.opened) << r.error;
  for (const std::string& line : wrapWords(tooSmallNotice(24, 40), 40)) {
    EXPECT_NE(r.bytes.find(line), std::string::npos) << "line '" << line << "'";
  }
  EXPECT_EQ(r.bytes.find('X'), std::string::npos);
}

TEST(NoticeText, WrapsAtBlanks) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"make the window larger", 80, {"make the window larger"}},
      {"make the window larger", 10, {"make the", "window", "larger"}},
      {"make the window larger", 15, {"make the window", "larger"}},
      {"a  b", 1, {"a", "b"}},
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},  // a word longer than the line is cut
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapWords(c.text, c.width), c.lines) << "'" << c.text << "' in " << c.width;
  }
  for (int width = 1; width < 90; ++width) {
    for (const std::string& line : wrapWords(tooSmallNotice(24, 79), width)) {
      EXPECT_LE(static_cast<int>(line.size()), width);
      EXPECT_NE(line.front(), ' ');
    }
  }
}

TEST(TerminalLook, ShowsThePcAttributes) {
  struct Case {
    uint8_t attribute;
    bool colour;
    CellLook look;
  };
  const Case cases[] = {
      {attr::kNormal, true, {}},
      {attr::kNormal, false, {}},
      {attr::kReverse, true, {-1, -1, false, false, true, false}},
      {attr::kReverse, false, {-1, -1, false, false, true, false}},
      {attr::kField, true, {1, -1, false, false, false, false}},
      {attr::kField, false, {-1, -1, false, true, false, false}},  // underlined without colour
      {attr::kCursor, true, {1, -1, false, false, true, true}},
      {attr::kCursor, false, {-1, -1, false, true, true, true}},
      {0x0F, true, {-1, -1, true, false, false, false}},  // bright white
      {0x1E, true, {6, 1, true, false, false, false}},    // yellow on blue
      {0x1E, false, {-1, -1, true, false, true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookOf(c.attribute, c.colour), c.look)
        << "attribute " << int(c.attribute) << (c.colour ? " in colour" : " without colour");
  }
}

}  // namespace
}  // namespace dk
