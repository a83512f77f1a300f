#include "command_scenarios.h"

#include <algorithm>

namespace dk {

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

CommandScenario named(std::string name, char key, const std::vector<std::string>& exts) {
  CommandScenario s;
  s.name = std::move(name);
  s.menuKey = key;
  for (const std::string& e : exts) s.catalogs.push_back("DKEEPFIL." + upper(e));
  return s;
}

// A scenario whose only question of its own is the catalog's extension.
CommandScenario askingTheExtension(std::string name, char key, const std::string& ext) {
  CommandScenario s = named(std::move(name), key, {ext});
  s.answer = [ext](const ScreenBuffer& screen, Dialogue&) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(ext);
    return std::nullopt;
  };
  return s;
}

}  // namespace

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
  s.failureTexts = {"VOL LABEL WRITE ERROR", "DRIVE NOT READY"};
  s.answer = [a](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    // A drive that was not ready took no diskette: the user feeds the same one
    // again, twice at most (counters[1]), then goes on as if it had been taken.
    if (screenShows(screen, "DRIVE NOT READY") && cursorRowShows(screen, "Press any key") &&
        d.counters[1]++ < 2)
      --d.diskettesFed;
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

CommandScenario listingScenario(std::string name, char key, const std::string& ext, ListingTo to) {
  CommandScenario s = named(std::move(name), key, {ext});
  s.answer = [ext, to](const ScreenBuffer& screen, Dialogue&) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Use Display or Printer? D/p"))
      return keysOf(to == ListingTo::Screen ? "d" : "p");
    if (cursorRowShows(screen, "Print 3 wide or 1 wide - 3 or 1?"))
      return keysOf(to == ListingTo::PrinterThreeWide ? "3" : "1");
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(ext);
    if (cursorRowShows(screen, "Skip to Top-Of-Page? - n/Y")) return keysOf("y");
    return std::nullopt;
  };
  return s;
}

CommandScenario markOrEraseScenario(std::string name, char key, const std::string& ext,
                                    const std::vector<std::string>& labels) {
  CommandScenario s = named(std::move(name), key, {ext});
  s.answer = [ext, labels](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(ext);
    if (cursorRowShows(screen, "Enter Volume Label")) {
      const size_t i = static_cast<size_t>(d.counters[0]++);
      return keysOf(i < labels.size() ? labels[i] + "\r" : "\x1b");
    }
    return std::nullopt;
  };
  return s;
}

CommandScenario copyDescriptionsScenario(std::string name, const std::string& ext) {
  CommandScenario s = askingTheExtension(std::move(name), 'C', ext);
  s.inPlace = true;
  return s;
}

CommandScenario describeScenario(std::string name, const std::string& ext,
                                 const std::vector<std::string>& names) {
  CommandScenario s = named(std::move(name), 'D', {ext});
  s.inPlace = true;
  // counters[0]: names searched; counters[1]: key presses at the waiting loop for this name.
  s.answer = [ext, names](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(ext);
    if (cursorRowShows(screen, "Filename or Volume Label sequence? f/V")) return keysOf("f");
    if (cursorRowShows(screen, "to find - Esc to stop")) {
      d.counters[1] = 0;
      const size_t i = static_cast<size_t>(d.counters[0]++);
      return keysOf(i < names.size() ? names[i] + "\r" : "\x1b");
    }
    if (cursorRowShows(screen, "not found - Press Enter")) return keysOf("\r");
    if (cursorRowShows(screen, "Press a Function Key or Esc")) {
      static const char* const kSteps[] = {"*", "+", "*", "\x1b"};
      const int step = std::min(d.counters[1]++, 3);
      return keysOf(kSteps[step]);
    }
    if (cursorRowShows(screen, "Enter Category Code")) return keysOf("C\r");
    if (cursorRowShows(screen, "Enter Description"))
      return keysOf("described " + std::to_string(d.counters[0]) + "\r");
    if (cursorRowShows(screen, "Enter Part of")) return keysOf("P\r");
    if (cursorRowShows(screen, "Enter Origin")) return keysOf("O\r");
    return std::nullopt;
  };
  return s;
}

CommandScenario concatenationScenario(std::string name, const std::string& first, const std::string& second,
                                      const std::string& output) {
  CommandScenario s = named(std::move(name), 'A', {first, second, output});
  s.answer = [=](const ScreenBuffer& screen, Dialogue&) -> std::optional<std::vector<PcKey>> {
    if (cursorRowShows(screen, "first  input DKEEPFIL.***")) return keysOf(first);
    if (cursorRowShows(screen, "second input DKEEPFIL.***")) return keysOf(second);
    if (cursorRowShows(screen, "output DKEEPFIL.***")) return keysOf(output);
    return std::nullopt;
  };
  return s;
}

CommandScenario conversionScenario(std::string name, const std::string& dtaEntry, const std::string& ext) {
  CommandScenario s = named(std::move(name), 'T', {ext});
  s.answer = [dtaEntry, ext](const ScreenBuffer& screen, Dialogue& d) -> std::optional<std::vector<PcKey>> {
    // Asked again after a file that could not be read: once more, then Esc.
    if (cursorRowShows(screen, "Enter DR:FILENAME for DTA file"))
      return keysOf(d.counters[0]++ < 2 ? dtaEntry + "\r" : "\x1b");
    if (cursorRowShows(screen, "Enter file extension for DKEEPFIL.***")) return keysOf(ext);
    return std::nullopt;
  };
  return s;
}

}  // namespace dk
