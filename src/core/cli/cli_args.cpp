#include "cli/cli_args.h"

#include "cli/cli_text.h"

namespace dk {

void prepareParser(CLI::App& app) {
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.get_formatter()->column_width(28);
}

void reportProblem(CliContext& ctx, std::string_view name, std::string_view message) {
  std::string text;
  for (char c : message) text += (c == '\n' || c == '\r') ? ' ' : c;
  // Messages echo what came from outside: a pattern, an option, a process name.
  std::string line = "dirkeep " + std::string(name) + ": " + printableHostText(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  ctx.err.write(line + "\n");
  ctx.err.flush();
}

int usageProblem(CliContext& ctx, std::string_view name, std::string_view message) {
  reportProblem(ctx, name, std::string(message) + " (see dirkeep " + std::string(name) + " --help)");
  return exitcode::kUsage;
}

void addFormatFlags(CLI::App& app, FormatFlags& flags) {
  CLI::Option* csv = app.add_flag("--csv", flags.csv,
                                  "CSV (RFC 4180) with a header row, names in UTF-8; a cell beginning with "
                                  "= + - @ or a tab gets a ' before it, so a spreadsheet shows it as text");
  CLI::Option* raw =
      app.add_flag("--csv-raw", flags.csvRaw, "CSV as --csv, every cell exactly as stored (for programs)");
  CLI::Option* json =
      app.add_flag("--json", flags.json, "A JSON array of objects, one a line, names in UTF-8, exact");
  csv->excludes(json);
  csv->excludes(raw);
  raw->excludes(json);
}

std::optional<int> parseArguments(CLI::App& app, const std::vector<std::string>& args, CliContext& ctx) {
  const std::string name = app.get_name().substr(app.get_name().find(' ') + 1);
  std::vector<const char*> argv{"dirkeep"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    ctx.out.write(app.help());
    return exitcode::kOk;
  } catch (const CLI::ParseError& e) {
    return usageProblem(ctx, name, e.what());
  }
  return std::nullopt;
}

}  // namespace dk
