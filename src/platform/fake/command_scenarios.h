#pragma once
// The dialogues of the commands that write catalogs, as fault sweeps, fuzz
// targets and kill tests answer them: which keys answer which screen.
#include <functional>
#include <string>

#include "platform/fake/fault_sweep.h"

namespace dk {

struct ReadDirectoriesAnswers {
  std::string ext = "abc";    // the catalog's extension (three characters, so the field ends by itself)
  int diskettes = 1;          // diskettes fed from drive A before Esc
  bool changeLabels = false;  // change each label (or give one where there is none) and write it
};

// Read directories (R) from drive A into DKEEPFIL.<ext> on drive B.
// The catalog is checked as whole diskettes; "VOL LABEL WRITE ERROR" counts
// as a reported failure.
CommandScenario readDirectoriesScenario(std::string name, const ReadDirectoriesAnswers& answers,
                                        std::function<void(TestMachine&)> setUp, int expectedStates);

}  // namespace dk
