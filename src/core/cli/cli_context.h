#pragma once
// What every batch subcommand is given: the drive map of the global options,
// standard output for data, standard error for messages, and a way to learn
// that the user asked the program to end.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "platform/host_clock.h"
#include "platform/host_files.h"
#include "platform/text_output.h"

namespace dk {

// Exit statuses of the subcommands.
namespace exitcode {
constexpr int kOk = 0;
constexpr int kFailure = 1;       // the work failed (a bad image, a catalog that cannot be written, ...)
constexpr int kUsage = 2;         // bad arguments
constexpr int kReaderGone = 141;  // standard output's reader closed the pipe (128 + SIGPIPE)
}  // namespace exitcode

struct CliContext {
  DriveMap drives;
  TextOutput& out;  // data
  TextOutput& err;  // messages and errors
  // The host file system the catalogs and images are reached through (a
  // test wraps it); null: the host's own.
  HostFiles* host = nullptr;
  // The signal number of an end request (SIGINT, SIGTERM, SIGHUP), or 0.
  std::function<int()> endRequest = [] { return 0; };
  // Runs the interactive program: the table's entry with no name.
  std::function<int()> interactive = [] { return exitcode::kFailure; };
  // Draws printer bytes as a PDF of the printed paper into `path` (replaced
  // whole, or left as it was): the PDF helper the pdf: printer target uses.
  // False with `error` saying why when no PDF was written. Null: this
  // program draws no PDFs.
  std::function<Status(std::string_view bytes, const std::string& path)> drawPdf = nullptr;
  // The local time, for the heading of a printed page.
  LocalTime (*localTime)() = hostLocalTime;

  int endSignal() const { return endRequest ? endRequest() : 0; }
  HostFiles& hostFiles() const { return host != nullptr ? *host : realHostFiles(); }
  // Makes the DOS files a command opens its catalogs through, on hostFiles().
  std::function<std::unique_ptr<DosFiles>(const DriveMap&)> filesFor() const {
    HostFiles* files = &hostFiles();
    return [files](const DriveMap& map) { return std::make_unique<DosFiles>(map, *files); };
  }
};

}  // namespace dk
