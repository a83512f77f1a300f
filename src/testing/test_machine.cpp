#include "test_machine.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "frame/control.h"
#include "text/text.h"

namespace dk {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "dirkeep-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestMachine::TestMachine()
    : files(DriveMap::defaults(dir.path()), host), diskettes(DriveMap::defaults(dir.path()), host) {
  p.platform.files = &files;
  p.platform.diskettes = &diskettes;
  p.platform.presenter = &fake;
  p.platform.keys = &fake;
  p.platform.clock = &fake;
  p.platform.printer = &fake;
  p.platform.machine = &fake;
}

RunEnd TestMachine::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const BackToMenu&) {
    return RunEnd::BackToMenu;
  } catch (const EndProgram&) {
    return RunEnd::EndProgram;
  } catch (const ScriptExhausted&) {
    return RunEnd::ScriptExhausted;
  }
  return RunEnd::Returned;
}

std::string TestMachine::driveFolder(char letter) const {
  std::string folder = dir.path() + "/" + letter;
  std::filesystem::create_directories(folder);
  return folder;
}

std::string TestMachine::row(int r) const { return trimRight(p.console.screen.rowText(r)); }

std::string TestMachine::screenText() const {
  std::string all;
  for (int r = 1; r <= kScreenRows; ++r) all += row(r) + "\n";
  return all;
}

bool TestMachine::screenHas(const std::string& text) const {
  for (int r = 1; r <= kScreenRows; ++r)
    if (p.console.screen.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

bool TestMachine::transcriptHas(const std::string& text) const {
  for (const auto& line : fake.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace dk
