#pragma once
// Start-up and the main menu: the program's spine.
#include <string>

#include "frame/program.h"

namespace dk {

// Banner, the three start-up questions, then the main menu loop until X.
// Returns the process exit code.
int runProgram(Program& p);

// The start-up part alone: banner and options screen, filling the settings.
void startUp(Program& p);

// The fixed tables start-up fills: the function-key labels, the same-label
// note and the menu letters (which follow conversionEnabled).
void fillTables(Program& p);

// The main menu loop: shows the menu, runs the chosen command, catches the
// ways back to the menu and the errors for the common error handler. Returns
// when the user chose X (after the end screen).
void mainMenuLoop(Program& p);

// The menu keys in the order that numbers the commands (menuChoice): T last,
// and only when the conversion is enabled.
std::string menuLettersFor(bool conversionEnabled);

}  // namespace dk
