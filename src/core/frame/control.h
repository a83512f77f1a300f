#pragma once
// The two control transfers of the program. Every other failure is a value.
#include <utility>

#include "platform/status.h"

namespace dk {

// "Continue at the main menu" from anywhere inside a command. Caught by the menu loop.
struct BackToMenu {};

// The end of the program (menu key X), after its screen and pause. Caught by runProgram.
struct EndProgram {};

// An error that reaches the common error handler: the kind of failure and the
// program step in which it arose (see error_codes.h), and its cause where a
// failed operation gave one: the file and the system's reason (ok when the
// error has no cause beyond its code, such as an index that would overflow).
// Two errors are the same error when their code and place are: the screen
// shows those two.
struct ProgramError {
  ProgramError() = default;
  ProgramError(int errorCode, int errorPlace, Status why = Status::ok())
      : code(errorCode), place(errorPlace), cause(std::move(why)) {}

  int code = 0;
  int place = 0;
  Status cause;
  bool operator==(const ProgramError& other) const { return code == other.code && place == other.place; }
};

}  // namespace dk
