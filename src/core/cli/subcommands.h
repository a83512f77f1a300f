#pragma once
// The subcommands of dirkeep, one table of {name, help, run}. The entry with
// no name is the interactive program; each other entry is a batch command on
// the same catalog files and the same code.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"

namespace dk {

struct Subcommand {
  std::string_view name;  // "" for the interactive program
  std::string_view help;  // one line for dirkeep --help
  // Runs with the arguments after the subcommand's name; returns the exit status.
  int (*run)(CliContext& ctx, const std::vector<std::string>& args);
};

// Every entry, the interactive program first.
std::span<const Subcommand> subcommandTable();

// The entry named `name`; nullptr when there is none.
const Subcommand* findSubcommand(std::string_view name);

// Runs `command`, then hands standard output on. A reader that closed the
// pipe ends the command quietly with kReaderGone; an output that could not
// be written (a full disk) is reported on standard error and gives kFailure.
int runSubcommand(const Subcommand& command, CliContext& ctx, const std::vector<std::string>& args);

}  // namespace dk
