// Any key stream into the prompt editor, on a field of any width and default
// at any column: the editor never leaves the screen, never touches a row
// other than its field's and the one below, and every answer is the field's
// text without trailing blanks, of printable characters, no wider than the
// row allows. Keys: a byte is a key; 0 and the next byte are an extended key
// (bit 7 of that byte: Shift); 255 and the next byte are that key with Shift.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/console.h"
#include "prompt/prompt_field.h"
#include "test_machine.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "prompt fuzz: %s\n", what);
    std::abort();
  }
}

constexpr int kFieldRow = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool oneChar = (data[0] & 0x80) != 0;
  const int width = 1 + data[0] % 64;
  const int column = 1 + data[1] % 80;
  const size_t defaultLength = std::min<size_t>(data[2] % 70, size - 3);
  std::string initial;
  for (size_t i = 0; i < defaultLength; ++i) initial += static_cast<char>(32 + data[3 + i] % 95);
  dk::TestMachine m;
  m.fake.keepLines = false;  // nothing reads them here
  for (int r = 1; r <= dk::kScreenRows; ++r)
    for (int c = 1; c <= dk::kScreenCols; ++c) m.p.console.screen.at(r, c).ch = static_cast<uint8_t>('A' + r);
  for (size_t i = 3 + defaultLength; i < size; ++i) {
    const uint8_t b = data[i];
    if ((b == 0 || b == 255) && i + 1 < size) {
      const uint8_t next = data[++i];
      m.fake.key(b == 0 ? dk::extKey(next & 0x7F, (next & 0x80) != 0) : dk::charKey(next, true));
    } else {
      m.fake.key(dk::charKey(b));
    }
  }
  const dk::ScreenBuffer before = m.p.console.screen;
  for (int round = 0; round < 64 && m.fake.keysLeft() > 0; ++round) {
    dk::locate(m.p, kFieldRow, column);
    m.p.prompt.promptValue = initial;
    m.p.prompt.promptLength = width;
    const dk::RunEnd end = m.run([&] { oneChar ? dk::promptChar(m.p) : dk::promptField(m.p); });
    const dk::ScreenBuffer& s = m.p.console.screen;
    check(s.cursorRow >= 1 && s.cursorRow <= dk::kScreenRows && s.cursorColumn >= 1 &&
              s.cursorColumn <= dk::kScreenCols,
          "the cursor left the screen");
    for (int r = 1; r <= dk::kScreenRows; ++r)
      if (r != kFieldRow && r != kFieldRow + 1)
        check(s.cells[r - 1] == before.cells[r - 1], "a row outside the field changed");
    if (end != dk::RunEnd::Returned) break;
    const std::string& v = m.p.prompt.promptValue;
    check(v.empty() || v.back() != ' ', "the answer keeps trailing blanks");
    check(static_cast<int>(v.size()) <= dk::kScreenCols - column, "the answer is wider than the row");
    for (char ch : v) check(static_cast<uint8_t>(ch) >= 32, "a control character in the answer");
  }
  return 0;
}
