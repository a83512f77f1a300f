#include "command_line.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/cli_text.h"
#include "version.h"

namespace dk {
namespace {

CommandLine failure(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::Error;
  for (char& ch : message) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  // The message echoes the arguments: their control characters are escaped.
  c.text = "dirkeep: " + printableHostText(message) + " (see dirkeep --help)";
  c.exitCode = 2;
  return c;
}

// "A=PATH": the letter index 0-5 and the path, or a message saying what is wrong.
bool parseDrive(const std::string& given, int& index, std::string& path, std::string& problem) {
  size_t eq = given.find('=');
  if (eq != 1) {
    problem = "--drive " + given + ": expected a drive letter and a path, as in --drive A=disk.img";
    return false;
  }
  char letter = given[0];
  if (letter >= 'a' && letter <= 'f') letter = static_cast<char>(letter - 'a' + 'A');
  if (!DriveMap::validLetter(letter)) {
    problem = "--drive " + given + ": the drive letter must be one of A to F";
    return false;
  }
  path = given.substr(2);
  if (path.empty()) {
    problem = "--drive " + given + ": the path is missing";
    return false;
  }
  index = letter - 'A';
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const CommandLineEnvironment& env,
                             const std::vector<SubcommandName>& subcommands) {
  CLI::App app{"DIRKEEP keeps a master catalog of the files on a collection of diskettes.", "dirkeep"};
  std::vector<std::string> driveOptions;
  std::string printer;
  std::string data;
  app.add_option("--drive", driveOptions,
                 "Drive X (A to F) is PATH: a folder for catalog files, or a diskette image, a "
                 "floppy device or a folder of images to read diskettes from. Repeatable.")
      ->type_name("X=PATH")
      ->allow_extra_args(false);
  app.add_option("--printer", printer,
                 "Where printed listings go: a file (appended to), a device, '|command' to pipe "
                 "into, or pdf:FILE.pdf for a PDF of the printed paper. Default: LPT1.PRN in the data "
                 "folder.")
      ->type_name("TARGET");
  app.add_option("--data", data,
                 "Data folder holding the default drive folders A to F and LPT1.PRN. Default: "
                 "$DIRKEEP_DATA, else ~/.local/share/dirkeep.")
      ->type_name("DIR");
  std::vector<std::string> protectedDrives;
  app.add_option("--write-protect", protectedDrives,
                 "The diskettes in drive X (A to F) are write-protected, as with the tab on a real "
                 "diskette: they are read, and a label is never written to them. Repeatable.")
      ->type_name("X")
      ->allow_extra_args(false);
  bool hash = false;
  app.add_flag("--hash", hash,
               "R reads every file of each diskette at any depth through its clusters and keeps its "
               "CRC32, MD5 and SHA-1, and those of the image, in the deep index (the batch commands "
               "take --hash after their name)");
  app.set_version_flag("--version", std::string("DIRKEEP Version ") + kProgramVersion);
  // Each subcommand parses the arguments after its name itself (also its --help).
  for (const SubcommandName& sub : subcommands) {
    CLI::App* s = app.add_subcommand(sub.name, sub.help);
    s->prefix_command();
    s->set_help_flag();
  }
  if (!subcommands.empty()) app.footer("dirkeep SUBCOMMAND --help tells more of each subcommand.");

  std::vector<const char*> argv{"dirkeep"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    CommandLine c;
    c.action = CommandLine::Action::ShowText;
    c.text = app.help();
    return c;
  } catch (const CLI::CallForVersion& v) {
    CommandLine c;
    c.action = CommandLine::Action::ShowText;
    c.text = std::string(v.what()) + "\n";
    return c;
  } catch (const CLI::ParseError& e) {
    return failure(e.what());
  }

  if (data.empty()) data = env.dataVariable;
  if (data.empty()) {
    if (env.home.empty()) return failure("HOME is not set: name the data folder with --data DIR");
    data = env.home + "/.local/share/dirkeep";
  }
  CommandLine c;
  for (const CLI::App* s : app.get_subcommands()) {
    c.subcommand = s->get_name();
    c.subcommandArgs = s->remaining();
  }
  if (hash && !c.subcommand.empty())
    return failure("--hash is the interactive program's: give it after the subcommand (dirkeep " +
                   c.subcommand + " --hash ...)");
  c.drives = DriveMap::defaults(data);
  c.drives.hashContents = hash;
  for (const std::string& given : driveOptions) {
    int index = 0;
    std::string path, problem;
    if (!parseDrive(given, index, path, problem)) return failure(problem);
    c.drives.paths[index] = path;
  }
  for (const std::string& given : protectedDrives) {
    char letter = given.size() == 1 ? given[0] : '\0';
    if (letter >= 'a' && letter <= 'f') letter = static_cast<char>(letter - 'a' + 'A');
    if (!DriveMap::validLetter(letter))
      return failure("--write-protect " + given + ": expected a drive letter A to F");
    c.drives.writeProtected[static_cast<size_t>(letter - 'A')] = true;
  }
  if (app.count("--printer") && printer.empty()) return failure("--printer: the target is empty");
  if (printer == "|") return failure("--printer |: the command is missing");
  c.printerTarget = printer.empty() ? data + "/LPT1.PRN" : printer;
  return c;
}

bool makeDataFolder(const std::string& path, std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (!error && std::filesystem::is_directory(path, error)) return true;
  problem = "cannot make the data folder " + path + ": " +
            (error ? error.message() : std::string("a file of that name is in the way"));
  return false;
}

}  // namespace dk
