#pragma once
// The real line printer: the byte stream goes to a file (appended), a device,
// a command it is piped into, or a PDF of the paper a dot-matrix printer
// would have printed. "Not ready" is: it cannot be opened or written.
#include <cstdio>
#include <string>
#include <string_view>

#include "dot_matrix_paper.h"
#include "platform/platform.h"

namespace dk {

class HostPrinter : public Printer {
 public:
  // `target` is a path (a file, created when missing and appended to, or a
  // device), "|command", run by the shell with the bytes on its input, its
  // own output dropped and its messages kept aside in a temporary file (they
  // would land on the screen; the last of them says why it failed), or
  // "pdf:FILE.pdf": everything printed in this run, as on one continuous
  // roll of paper, drawn into FILE.pdf (replaced) at each printer reset
  // (Esc @, the end of every listing) and whenever the printer is closed.
  // The drawing is done by the PDF helper (pdfHelperPath()), which is given
  // the bytes printed so far, so the program itself loads no PDF library.
  explicit HostPrinter(std::string target);
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  // Opens the target; a failure when it is not ready. Opening an open
  // printer keeps it. A pdf: target is not ready when the PDF helper cannot
  // be found.
  // A failure names the target; for a command its message is the last line
  // the command wrote to its standard error, or how it ended; a failed system
  // call keeps its errno.
  Status open() override;
  // Writes every byte or fails (not ready). Requires: open() succeeded.
  // The first write to a command waits (up to 0.2 s) to see it running: a
  // command that cannot start or ends at once is not ready.
  // A PDF that cannot be written at a reset makes the write fail.
  Status write(std::string_view bytes) override;
  // Closes the target; for a command, waits for it to finish. A failure when
  // the command ended with a status other than 0 or by a signal, when closing
  // the file failed, or when a PDF could not be drawn.
  Status close() override;

 private:
  std::string target_;
  int fd_ = -1;                // a file or device
  FILE* pipe_ = nullptr;       // a command
  bool startChecked_ = false;  // the first write to the command has seen it running
  std::string pdf_;            // the PDF file, for a pdf: target
  std::string helper_;         // the program that draws it
  bool pdfOpen_ = false;
  paper::DotMatrixPaper paper_;  // counts the resets
  std::string printed_;          // every byte printed to the PDF in this run
  int rendered_ = 0;             // resets printed when the PDF was last drawn
  bool changed_ = false;
  std::string stderrFile_;  // where a command's standard error goes, read when it fails

  Status renderPdf();
  // The last line the command wrote to its standard error, or "".
  std::string commandMessage() const;
  void dropStderrFile();
};

// The printer target when the command line names none: LPT1.PRN in the data folder.
std::string defaultPrinterTarget(const std::string& dataDir);

// The program that draws printer bytes as a PDF (dirkeep-pdf): beside the
// running program, else in its libexec folder (../libexec/dirkeep); "" when
// neither holds one that can be run.
std::string pdfHelperPath();

// Draws `bytes` into the PDF `path` with the PDF helper (pdfHelperPath()).
// A failure, as drawPdfWith's, when there is none or it did not write the PDF.
Status drawPdf(std::string_view bytes, const std::string& path);

// Runs the PDF helper `helper` on `bytes` (its standard input) to draw them
// into `path`, in a process group of its own so that a Ctrl+C at the terminal
// does not cut the drawing short. A failure (what the helper said, or why it
// could not run, with the errno where a call failed) when the PDF was not
// written.
Status drawPdfWith(const std::string& helper, std::string_view bytes, const std::string& path);

}  // namespace dk
