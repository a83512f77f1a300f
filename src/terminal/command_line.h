#pragma once
// The command line:
//   dirkeep [--drive X=PATH]... [--write-protect X]... [--printer TARGET] [--data DIR] [--hash]
//           [--help] [--version]
//           [SUBCOMMAND ARGS...]
#include <string>
#include <vector>

#include "platform/drive_map.h"

namespace dk {

struct CommandLine {
  enum class Action { Run, ShowText, Error };
  Action action = Action::Run;
  // Help or version text for ShowText (for stdout); the one-line problem for Error (for stderr).
  std::string text;
  int exitCode = 0;  // 0 for Run and ShowText, 2 for Error

  DriveMap drives;            // every letter A-F set: the default folder or --drive
  std::string printerTarget;  // a path or "|command"; default <data>/LPT1.PRN

  // The batch subcommand named, with the arguments after its name, which it
  // parses itself; "" for the interactive program.
  std::string subcommand;
  std::vector<std::string> subcommandArgs;
};

// A subcommand the command line knows, for dispatch and for --help.
struct SubcommandName {
  std::string name;
  std::string help;
};

// What the process environment adds: $DIRKEEP_DATA and $HOME ("" when unset).
struct CommandLineEnvironment {
  std::string dataVariable;
  std::string home;
};

// Parses the arguments after the program name. The data folder is --data, else
// $DIRKEEP_DATA, else ~/.local/share/dirkeep. --drive sets one letter (a-f or
// A-F, stored upper case); given twice for a letter, the last one counts.
// --write-protect X (repeatable) write-protects the diskettes of drive X.
// --hash makes every diskette the interactive program reads hashed
// (DriveMap::hashContents); it is refused before a subcommand's name.
// Never throws; a bad option gives Action::Error with a message naming it.
// The global options come before a subcommand's name: dirkeep --data DIR scan ...
CommandLine parseCommandLine(const std::vector<std::string>& args, const CommandLineEnvironment& env,
                             const std::vector<SubcommandName>& subcommands = {});

// Makes the data folder, and the folders above it, when missing. True when it
// is a folder now; otherwise false, with `problem` naming the folder and why
// it could not be made (for a message before the program starts).
bool makeDataFolder(const std::string& path, std::string& problem);

}  // namespace dk
