#pragma once
// The two control transfers of the program. Every other failure is a value.

namespace dk {

// "Continue at the main menu" from anywhere inside a command. Caught by the menu loop.
struct BackToMenu {};

// The end of the program (menu key X), after its screen and pause. Caught by runProgram.
struct EndProgram {};

// An error that reaches the common error handler: the kind of failure and the
// program step in which it arose (see error_codes.h).
struct ProgramError {
  int code = 0;
  int place = 0;
  bool operator==(const ProgramError&) const = default;
};

}  // namespace dk
