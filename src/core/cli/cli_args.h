#pragma once
// Shared by the subcommands: parsing their arguments with CLI11 and writing
// their messages.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"
#include "cli/entry_output.h"

namespace dk {

// Sets up a parser made as CLI::App{WHAT, "dirkeep NAME"}: -h and --help
// print the help, in the layout every subcommand shares.
void prepareParser(CLI::App& app);

// Parses `args` with `app`. nullopt: go on with the command. Otherwise the
// exit status: kOk after --help (the help on standard output), kUsage after
// bad arguments (one line naming the problem on standard error).
std::optional<int> parseArguments(CLI::App& app, const std::vector<std::string>& args, CliContext& ctx);

// "dirkeep NAME: message" and a line end, on standard error.
void reportProblem(CliContext& ctx, std::string_view name, std::string_view message);

// A usage problem found after parsing: reported as parseArguments reports
// one. Returns kUsage.
int usageProblem(CliContext& ctx, std::string_view name, std::string_view message);

// --csv, --csv-raw and --json (at most one of them), for commands that write
// entries. --csv guards cells a spreadsheet would take as formulas;
// --csv-raw writes every value exactly (entry_fields.h).
struct FormatFlags {
  bool csv = false;
  bool csvRaw = false;
  bool json = false;
  OutputFormat format() const {
    return csv || csvRaw ? OutputFormat::Csv : json ? OutputFormat::Json : OutputFormat::Text;
  }
  CsvCells cells() const { return csvRaw ? CsvCells::Raw : CsvCells::Guarded; }
};
void addFormatFlags(CLI::App& app, FormatFlags& flags);

}  // namespace dk
