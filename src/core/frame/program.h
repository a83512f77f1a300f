#pragma once
// All program-wide state, grouped by subsystem, with the names the program has
// always used for them. No globals: a test can run many programs in one process.
#include <array>
#include <functional>
#include <string>

#include "frame/catalog_state.h"
#include "frame/input_state.h"
#include "frame/listing_state.h"
#include "frame/sort_state.h"
#include "platform/platform.h"
#include "platform/screen_buffer.h"

namespace dk {

struct Program;

// Ctrl+K: shown nowhere on the screen. At the banner it enables the T command,
// at the main menu it shows the free-memory display.
constexpr char kServiceKey = 11;

struct FrameState {
  std::string catalogDrive = "B";
  bool pauseAfterSortTime = false;
  bool printerHasElite = false;
  bool conversionEnabled = false;
  std::string menuLetters;
  int menuChoice = 0;
  std::array<std::string, 13> functionKeyLabels{};  // indexes 1-12 are used
  std::string sameLabelNote;
};

struct ConsoleState {
  ScreenBuffer screen;
  uint8_t textAttr = attr::kNormal;  // attribute of text written at the cursor
  std::string lastKey;               // key last read by readKey or pressKeyForMenu, as typed
  int lastKeyCode = 0;               // its code, a-z as A-Z; 0 for an extended key
  bool capsLock = false;             // emulated lock states
  bool numLock = false;
  // While set, F1-F10 run this handler (with 1-10) when read and are not delivered.
  std::function<void(Program&, int)> functionKeyHandler;
};

struct PromptState {
  std::string promptValue;
  int promptLength = 0;
  bool promptEscaped = false;
};

struct Program {
  Platform platform;
  FrameState frame;
  ConsoleState console;
  PromptState prompt;
  CatalogState catalog;
  SortState sort;
  ListingState listing;
  InputState input;
};

}  // namespace dk
