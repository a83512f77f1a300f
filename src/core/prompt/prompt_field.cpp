#include "prompt/prompt_field.h"

#include <string>

#include "frame/console.h"
#include "frame/keyboard.h"
#include "text/text.h"

namespace dk {

namespace {

// Key codes the editor acts on, after the extended-key mapping.
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEnd = 19;  // End, scan code 79
constexpr int kIns = 22;  // Ins, scan code 82
constexpr int kDel = 23;  // Del, scan code 83
constexpr int kEsc = 27;
constexpr int kTwoCharacterCode = -1;  // an extended key that stays two characters long

struct EditorKey {
  int code;
  bool shift;
};

// An extended key with a scan code above 60 becomes the one character whose
// code is the scan code minus 60 (Ins 22, Del 23, End 19, PgUp 13, F10 8, ...);
// every other extended key stays two characters long and matches nothing.
EditorKey mapKey(const PcKey& k) {
  if (!k.extended()) return {k.code, k.shift};
  if (k.scan > 60) return {k.scan - 60, k.shift};
  return {kTwoCharacterCode, k.shift};
}

class FieldEditor {
 public:
  FieldEditor(Program& p, int width) : p_(p) { setUp(width); }

  void run() {
    for (;;) {
      if (cursorPos_ > length()) return finish();  // typed into or moved past the last position
      drawCursor(true);
      EditorKey k = readMapped();
      switch (k.code) {
        case kEnter:
          if (k.shift) blankFromCursor();
          return finish();
        case kEsc:
          escapeSeen_ = true;
          return finish();
        case kTab:
          advance();
          break;
        case kBackspace:
          backspace();
          break;
        case kIns:
          if (insertMode()) return finish();
          break;
        case kDel:
          if (deletion()) return finish();
          break;
        case kEnd:
          restore();
          break;
        default:
          if (k.code >= 32) {
            fieldText_[cursorPos_ - 1] = static_cast<char>(k.code);
            advance();
          }
          break;  // other control characters and two-character codes are ignored
      }
    }
  }

 private:
  int length() const { return static_cast<int>(fieldText_.size()); }
  int columnOf(int pos) const { return fieldColumn_ + pos - 1; }

  void setUp(int width) {
    std::string value = p_.prompt.promptValue;
    setLockState(p_, false, true);
    discardTypedAhead(p_);
    if (static_cast<int>(value.size()) > width) width = static_cast<int>(value.size());
    fieldRow_ = p_.console.screen.cursorRow;
    fieldColumn_ = p_.console.screen.cursorColumn + 1;
    while (fieldColumn_ + width > 81 && width > 0) --width;
    value.resize(static_cast<size_t>(width), ' ');
    fieldText_ = value;
    initialText_ = value;
    cursorColumn_ = fieldColumn_;
    showCursor(p_, false);
    drawRange(1, length(), attr::kField);
  }

  EditorKey readMapped() { return mapKey(waitKey(p_)); }

  void drawRange(int from, int to, uint8_t attribute) {
    for (int pos = from; pos <= to; ++pos)
      putCell(p_, fieldRow_, columnOf(pos), static_cast<uint8_t>(fieldText_[pos - 1]), attribute);
  }

  void blankColumns(int count) {
    for (int i = 0; i < count; ++i) putCell(p_, fieldRow_, fieldColumn_ + i, ' ', attr::kNormal);
  }

  // Left of the cursor normal video, from the cursor on field video.
  void drawSplit(int lastNormal) {
    drawRange(1, lastNormal, attr::kNormal);
    drawRange(lastNormal + 1, length(), attr::kField);
  }

  // The blinking character at the cursor; normal mode shows a blank as "_".
  void drawCursor(bool underscoreBlank) {
    uint8_t ch = static_cast<uint8_t>(fieldText_[cursorPos_ - 1]);
    if (ch == ' ' && underscoreBlank) ch = '_';
    putCell(p_, fieldRow_, cursorColumn_, ch, attr::kCursor);
    locate(p_, fieldRow_, cursorColumn_);
  }

  void advance() {
    drawRange(1, cursorPos_, attr::kNormal);
    cursorColumn_ = columnOf(cursorPos_) + 1;
    ++cursorPos_;
  }

  void backspace() {
    if (cursorColumn_ == fieldColumn_) return;
    drawRange(cursorPos_, length(), attr::kField);
    --cursorPos_;
    --cursorColumn_;
  }

  void blankFromCursor() {
    for (int pos = cursorPos_; pos <= length(); ++pos) fieldText_[pos - 1] = ' ';
  }

  // Del, then a count key 1-9 (any other key counts 1). True when the entry is
  // complete: the field is empty or its last character went.
  bool deletion() {
    PcKey countKey = waitKey(p_);
    int count =
        (!countKey.extended() && countKey.code >= '1' && countKey.code <= '9') ? countKey.code - '0' : 1;
    const int before = length();
    for (int i = 0; i < count; ++i) {
      if (fieldText_.empty() || cursorPos_ > length()) break;
      fieldText_.erase(static_cast<size_t>(cursorPos_ - 1), 1);
    }
    blankColumns(before);
    drawSplit(cursorPos_ < length() ? cursorPos_ : length());
    return fieldText_.empty() || cursorPos_ > length();
  }

  // An insertion may extend the field to column 78 at most.
  bool roomToInsert() const { return length() + fieldColumn_ < 79; }

  void sayNoRoom() {
    locate(p_, fieldRow_, cursorColumn_);
    newLine(p_);
    const int messageRow = p_.console.screen.cursorRow;
    writeAt(p_, 25, "CAN'T INSERT - FIELD TOO LONG");
    timedPause(p_);
    locate(p_, messageRow, 24);
    writeBlanks(p_, 30);
    fieldRow_ = messageRow - 1;
  }

  // Insert mode until Ins, Enter, Esc or a failed room test. True when the
  // entry is complete (Enter or Esc).
  bool insertMode() {
    for (;;) {
      if (!roomToInsert()) {
        sayNoRoom();
        return false;
      }
      drawCursor(false);
      EditorKey k = readMapped();
      while (k.code == kBackspace || k.code == kDel || k.code == kEnd || k.code == kTab ||
             k.code == kTwoCharacterCode ||
             (k.code < 32 && k.code != kEsc && k.code != kEnter && k.code != kIns))
        k = readMapped();
      switch (k.code) {
        case kEsc:
          escapeSeen_ = true;
          return true;
        case kEnter:
          if (k.shift) blankFromCursor();
          return true;
        case kIns:
          cursorColumn_ = columnOf(cursorPos_);
          return false;
        default:
          fieldText_.insert(fieldText_.begin() + (cursorPos_ - 1), static_cast<char>(k.code));
          ++cursorPos_;
          ++cursorColumn_;
          drawSplit(cursorPos_);
          break;
      }
    }
  }

  void restore() {
    blankColumns(length());
    fieldText_ = initialText_;
    cursorPos_ = 1;
    cursorColumn_ = fieldColumn_;
    drawRange(1, length(), attr::kField);
  }

  void finish() {
    std::string result = trimRight(fieldText_);
    drawRange(1, length(), attr::kNormal);
    locate(p_, fieldRow_, columnOf(length()) + 1 > kScreenCols ? kScreenCols : columnOf(length()) + 1);
    newLine(p_);
    if (result.size() == 1 && result[0] >= 'a' && result[0] <= 'z')
      result[0] = static_cast<char>(result[0] - 32);
    p_.prompt.promptValue = result;
    p_.prompt.promptEscaped = escapeSeen_;
  }

  Program& p_;
  int fieldRow_ = 1;
  int fieldColumn_ = 1;
  std::string fieldText_;
  std::string initialText_;
  int cursorPos_ = 1;
  int cursorColumn_ = 1;
  bool escapeSeen_ = false;
};

}  // namespace

void promptChar(Program& p) {
  if (p.prompt.promptValue.empty() || p.prompt.promptValue == " ") p.prompt.promptValue.assign(1, '_');
  FieldEditor(p, 1).run();
}

void promptField(Program& p) { FieldEditor(p, p.prompt.promptLength).run(); }

}  // namespace dk
