// dirkeep: the command line and the wiring of the real platform; the
// interactive program itself starts at runProgram, each batch subcommand at
// its entry in the subcommand table.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "command_line.h"
#include "diskette/diskette_drives.h"
#include "frame/program.h"
#include "menu/startup.h"
#include "platform/dos_files.h"
#include "platform/text_output.h"
#include "printer.h"
#include "process_policy.h"
#include "terminal_platform.h"

namespace {

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The length of the program's pauses in percent of the PC's, from the
// environment: the tests shorten them. Anything but a number 0-100 is 100.
int pausePercent(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return 100;
  int percent = std::stoi(text);
  return percent <= 100 ? percent : 100;
}

// The interactive program on the terminal.
int runInteractive(const dk::CommandLine& cl) {
  // The data folder holds the default drive folders and the printer file.
  std::string problem;
  if (!dk::makeDataFolder(cl.drives.dataDir, problem)) {
    std::cerr << "dirkeep: " << problem << "\n";
    return 1;
  }

  std::unique_ptr<dk::TerminalPlatform> terminal;
  if (const dk::Status started = dk::TerminalPlatform::start(terminal); !started.isOk()) {
    std::cerr << "dirkeep: " << started.message();
    if (started.errnoValue() != 0) std::cerr << ": " << std::strerror(started.errnoValue());
    std::cerr << "\n";
    return 1;
  }
  terminal->setPausePercent(pausePercent(environment("DIRKEEP_PAUSE_PERCENT")));
  dk::HostPrinter printer(cl.printerTarget);
  dk::DosFiles files(cl.drives);
  dk::DisketteDrives diskettes(cl.drives);

  int code = 1;
  std::string fatal;
  try {
    if (int s = dk::process::endRequest(); s != 0) throw dk::Interrupted{s};
    auto program = std::make_unique<dk::Program>();
    program->platform.presenter = terminal.get();
    program->platform.keys = terminal.get();
    program->platform.clock = terminal.get();
    program->platform.machine = terminal.get();
    program->platform.printer = &printer;
    program->platform.files = &files;
    program->platform.diskettes = &diskettes;
    code = dk::runProgram(*program);
  } catch (const dk::Interrupted& i) {
    code = dk::process::exitStatusFor(i.signal);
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

}  // namespace

int main(int argc, char** argv) {
  dk::process::installPolicy();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<dk::SubcommandName> names;
  for (const dk::Subcommand& s : dk::subcommandTable())
    if (!s.name.empty()) names.push_back({std::string(s.name), std::string(s.help)});
  dk::CommandLine cl = dk::parseCommandLine(args, {environment("DIRKEEP_DATA"), environment("HOME")}, names);
  if (cl.action == dk::CommandLine::Action::ShowText) {
    std::cout << cl.text;
    return 0;
  }
  if (cl.action == dk::CommandLine::Action::Error) {
    std::cerr << cl.text << "\n";
    return cl.exitCode;
  }

  // The subcommand named, or the entry with no name: the interactive program.
  const dk::Subcommand* command = dk::findSubcommand(cl.subcommand);
  if (command == nullptr) return 2;
  dk::DescriptorOutput out(1), err(2);
  dk::CliContext ctx{cl.drives, out, err};
  ctx.endRequest = dk::process::endRequest;
  ctx.interactive = [&cl] { return runInteractive(cl); };
  ctx.drawPdf = dk::drawPdf;
  return dk::runSubcommand(*command, ctx, cl.subcommandArgs);
}
