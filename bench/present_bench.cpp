// Showing the screen after every ended line: what one present costs on a real
// terminal type (xterm, through ncursesw, into a file), when a line scrolls
// the whole screen up and when only the cursor's line changed, and how many
// bytes the terminal is sent for it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "curses_screen.h"

namespace {

using namespace dk;

long fileSize(FILE* f) {
  std::fflush(f);
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// A listing line such as read-directories writes, numbered.
void writeLine(ScreenBuffer& s, int row, int n) {
  std::string text = "               FILE" + std::to_string(n % 1000) +
                     "  .TXT    100  3-07-85 12:00P DISK01 " + std::to_string(n);
  for (int c = 1; c <= kScreenCols; ++c) {
    s.at(row, c) =
        Cell{static_cast<uint8_t>(c <= static_cast<int>(text.size()) ? text[c - 1] : ' '), attr::kNormal};
  }
}

void presentLines(benchmark::State& state, bool scroll) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  std::string error;
  std::unique_ptr<CursesScreen> screen =
      CursesScreen::open("xterm", out, in, CursesScreen::Charset::Utf8, error);
  if (!screen) {
    state.SkipWithError(error.c_str());
    return;
  }
  screen->resize(25, 80);
  ScreenBuffer s;
  for (int r = 1; r <= 24; ++r) writeLine(s, r, r);
  screen->draw(s);
  long before = fileSize(out);
  int n = 24;
  for (auto _ : state) {
    ++n;
    if (scroll) {
      for (int r = 1; r < 24; ++r) s.cells[r - 1] = s.cells[r];
      writeLine(s, 24, n);
    } else {
      writeLine(s, 1 + n % 24, n);
    }
    screen->draw(s);
  }
  state.counters["bytes_per_present"] = benchmark::Counter(static_cast<double>(fileSize(out) - before) /
                                                           static_cast<double>(state.iterations()));
  screen.reset();
  std::fclose(out);
  std::fclose(in);
}

void BM_PresentAfterAScrolledLine(benchmark::State& state) { presentLines(state, true); }
void BM_PresentAfterOneChangedLine(benchmark::State& state) { presentLines(state, false); }
BENCHMARK(BM_PresentAfterAScrolledLine);
BENCHMARK(BM_PresentAfterOneChangedLine);

}  // namespace
