#include "platform/fake/command_scenarios.h"

#include <algorithm>

namespace dk {

CommandScenario readDirectoriesScenario(std::string name, const ReadDirectoriesAnswers& a,
                                        std::function<void(TestMachine&)> setUp, int expectedStates) {
  CommandScenario s;
  s.name = std::move(name);
  s.menuKey = 'R';
  s.setUp = std::move(setUp);
  std::string ext = a.ext;
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  s.catalogs = {"DKEEPFIL." + ext};
  s.shape.diskettes = true;
  s.expectedStates = {expectedStates};
  s.failureTexts = {"VOL LABEL WRITE ERROR"};
  s.answer = [a](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(a.ext);
    if (cursorRowShows(screen, "Read directories from drive A or B?")) return keysOf("a");
    if (cursorRowShows(screen, "else put a diskette in Drive A and press Enter key")) {
      if (d.diskettesFed >= a.diskettes) return keysOf("\x1b");
      ++d.diskettesFed;
      return keysOf("\r");
    }
    if (cursorRowShows(screen, "Do you want to change this label? y/N (B bypass)"))
      return keysOf(a.changeLabels ? "y" : "n");
    if (cursorRowShows(screen, "Enter Volume Label for diskette"))
      return keysOf("new" + std::to_string(d.diskettesFed) + "\r");
    if (cursorRowShows(screen, "Do you want to write this label to diskette? y/N"))
      return keysOf(a.changeLabels ? "y" : "n");
    return std::nullopt;
  };
  return s;
}

}  // namespace dk
