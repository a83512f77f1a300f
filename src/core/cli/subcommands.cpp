#include "cli/subcommands.h"

#include <array>

#include "cli/cli_args.h"
#include "cli/dupes_command.h"
#include "cli/export_command.h"
#include "cli/find_command.h"
#include "cli/list_command.h"
#include "cli/match_command.h"
#include "cli/scan_command.h"
#include "cli/tree_command.h"
#include "cli/verify_command.h"

namespace dk {

namespace {

int runInteractive(CliContext& ctx, const std::vector<std::string>&) { return ctx.interactive(); }

constexpr std::array kTable = {
    Subcommand{"", "the interactive program", runInteractive},
    Subcommand{"scan",
               "Append diskette images to a catalog, as the R command does (--update: bring it up to date)",
               runScan},
    Subcommand{"verify", "Whether diskette images still hold what the catalog says of them", runVerify},
    Subcommand{"find", "Find entries by DOS file name pattern, or by words in the user fields", runFind},
    Subcommand{"list", "List a catalog by file name or by label, as text, CSV or JSON", runList},
    Subcommand{"tree",
               "One diskette's whole tree: subdirectories, long names, true sizes, where it came from",
               runTree},
    Subcommand{"dupes", "Files on more than one diskette, and labels more than one diskette carries",
               runDupes},
    Subcommand{"export", "Every entry with every field, as CSV or JSON, or the catalog as a web page",
               runExport},
    Subcommand{"match", "Which catalogued images the DAT files of preservation projects know", runMatch},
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
