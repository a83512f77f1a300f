#pragma once
// For the subcommand tests: run one subcommand as main would, with standard
// output and standard error kept in strings.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "platform/dos_files.h"
#include "platform/text_output.h"

namespace dk {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

struct CliRunner {
  DriveMap drives;
  bool outIsTerminal = false;
  std::function<int()> endRequest = [] { return 0; };
  bool readerGone = false;  // standard output's reader closes the pipe before the command runs
  std::string outFailure;   // standard output fails so (a full disk) before the command runs
  FaultHook fileFaults;     // asked before every open, write, sync and rename of the catalogs' files

  // dirkeep NAME ARGS...
  CliRun run(const std::string& name, const std::vector<std::string>& args) const {
    StringOutput out, err;
    out.terminal = outIsTerminal;
    if (readerGone) out.closeReader();
    if (!outFailure.empty()) out.breakDown(outFailure);
    CliContext ctx{drives, out, err};
    ctx.endRequest = endRequest;
    if (fileFaults) {
      ctx.openFiles = [hook = fileFaults](const DriveMap& map) {
        auto files = std::make_unique<DosFiles>(map);
        files->setFaultHook(hook);
        return files;
      };
    }
    CliRun r;
    const Subcommand* command = findSubcommand(name);
    if (command == nullptr) return r;
    r.status = runSubcommand(*command, ctx, args);
    r.out = out.text;
    r.err = err.text;
    return r;
  }
};

}  // namespace dk
