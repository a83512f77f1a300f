#pragma once
// Menu command H: two pages of help on answering prompts.
#include "frame/program.h"

namespace dk {

// Shows both pages, each turned by any key, then goes back to the main menu
// (returns to the caller, which is the menu loop).
void showKeyboardHelp(Program& p);

}  // namespace dk
