#pragma once
// State of the read-directories command that lives for the whole run.
#include <string>

namespace dk {

struct InputState {
  std::string currentLabel;  // label of the diskette last catalogued; empty at start
  bool labelBypass = false;  // once set, stays set until the program ends
};

}  // namespace dk
