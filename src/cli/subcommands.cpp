#include "cli/subcommands.h"

#include <array>

#include "cli/cli_args.h"
#include "cli/scan_command.h"

namespace dk {

namespace {

int runInteractive(CliContext& ctx, const std::vector<std::string>&) { return ctx.interactive(); }

constexpr std::array kTable = {
    Subcommand{"", "the interactive program", runInteractive},
    Subcommand{"scan", "Append diskette images to a catalog, as the R command does", runScan},
};

}  // namespace

std::span<const Subcommand> subcommandTable() { return kTable; }

const Subcommand* findSubcommand(std::string_view name) {
  for (const Subcommand& s : kTable)
    if (s.name == name) return &s;
  return nullptr;
}

int runSubcommand(const Subcommand& command, CliContext& ctx, const std::vector<std::string>& args) {
  int status = command.run(ctx, args);
  ctx.out.flush();
  if (ctx.out.state() == TextOutput::State::ReaderGone) return exitcode::kReaderGone;
  if (ctx.out.state() == TextOutput::State::Failed) {
    reportProblem(ctx, command.name, "cannot write the output: " + ctx.out.problem());
    return exitcode::kFailure;
  }
  return status;
}

}  // namespace dk
