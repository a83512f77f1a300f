#pragma once
// The real line printer: the byte stream goes to a file (appended), a device,
// or a command it is piped into. "Not ready" is: it cannot be opened or written.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dk {

class HostPrinter : public Printer {
 public:
  // `target` is a path (a file, created when missing and appended to, or a
  // device) or "|command", run by the shell with the bytes on its input and
  // its own output and messages dropped (they would land on the screen).
  explicit HostPrinter(std::string target);
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  // Opens the target; true when it is ready. Opening an open printer keeps it.
  bool open() override;
  // Writes every byte or returns false (not ready). Requires: open() succeeded.
  bool write(std::string_view bytes) override;
  // Closes the target; for a command, waits for it to finish. False when the
  // command ended with a status other than 0 or by a signal (lastError() says
  // which), or when closing the file failed.
  bool close() override;

  // The text of the last failure ("" when none), for messages outside the screen.
  const std::string& lastError() const { return lastError_; }

 private:
  std::string target_;
  int fd_ = -1;           // a file or device
  FILE* pipe_ = nullptr;  // a command
  std::string lastError_;
};

// The printer target when the command line names none: LPT1.PRN in the data folder.
std::string defaultPrinterTarget(const std::string& dataDir);

}  // namespace dk
