// dirkeep: the command line and the wiring of the real platform; the program
// itself starts at runProgram.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/startup.h"
#include "platform/terminal/command_line.h"
#include "platform/terminal/printer.h"
#include "platform/terminal/terminal_platform.h"

namespace {

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  dk::CommandLine cl = dk::parseCommandLine(args, {environment("DIRKEEP_DATA"), environment("HOME")});
  if (cl.action == dk::CommandLine::Action::ShowText) {
    std::cout << cl.text;
    return 0;
  }
  if (cl.action == dk::CommandLine::Action::Error) {
    std::cerr << cl.text << "\n";
    return cl.exitCode;
  }

  // The data folder holds the default drive folders and the printer file.
  std::error_code ignored;
  std::filesystem::create_directories(cl.drives.dataDir, ignored);

  std::string error;
  std::unique_ptr<dk::TerminalPlatform> terminal = dk::TerminalPlatform::start(error);
  if (!terminal) {
    std::cerr << "dirkeep: " << error << "\n";
    return 1;
  }
  dk::HostPrinter printer(cl.printerTarget);

  int code = 1;
  std::string fatal;
  try {
    auto program = std::make_unique<dk::Program>();
    program->platform.presenter = terminal.get();
    program->platform.keys = terminal.get();
    program->platform.clock = terminal.get();
    program->platform.machine = terminal.get();
    program->platform.printer = &printer;
    code = dk::runProgram(*program);
  } catch (const std::exception& e) {
    fatal = e.what();
  } catch (...) {
    fatal = "unexpected failure";
  }
  terminal->restore();
  if (!fatal.empty()) {
    std::cerr << "dirkeep: " << fatal << "\n";
    return 1;
  }
  return code;
}
