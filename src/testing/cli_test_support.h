#pragma once
// For the subcommand tests: run one subcommand as main would, with standard
// output and standard error kept in strings.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "faulty_host_files.h"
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
  bool readerGone = false;    // standard output's reader closes the pipe before the command runs
  std::string outFailure;     // standard output fails so (a full disk) before the command runs
  HostFiles* host = nullptr;  // the host the catalogs and images are reached through; null: the real one
  // Asked before every call on the host (catalogs and images) when set: the
  // faults of a wrapping FaultyHostFiles.
  FaultyHostFiles::Rule fileFaults;
  // Stands for the PDF helper when set (list --pdf); the clock of printed headings.
  std::function<Status(std::string_view bytes, const std::string& path)> drawPdf;
  LocalTime (*localTime)() = hostLocalTime;
  // Standard output as the command has written it so far, while it runs
  // (for a rule that looks at what was reported before a call); else null.
  mutable const StringOutput* liveOut = nullptr;

  // dirkeep NAME ARGS...
  CliRun run(const std::string& name, const std::vector<std::string>& args) const {
    StringOutput out, err;
    out.terminal = outIsTerminal;
    if (readerGone) out.closeReader();
    if (!outFailure.empty()) out.breakDown(outFailure);
    CliContext ctx{drives, out, err};
    ctx.endRequest = endRequest;
    ctx.drawPdf = drawPdf;
    ctx.localTime = localTime;
    FaultyHostFiles faulty(host != nullptr ? *host : realHostFiles());
    ctx.host = host;
    if (fileFaults) {
      faulty.setRule(fileFaults);
      ctx.host = &faulty;
    }
    CliRun r;
    const Subcommand* command = findSubcommand(name);
    if (command == nullptr) return r;
    liveOut = &out;
    r.status = runSubcommand(*command, ctx, args);
    liveOut = nullptr;
    r.out = out.text;
    r.err = err.text;
    return r;
  }
};

}  // namespace dk
