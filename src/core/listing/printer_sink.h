#pragma once
// The listing on the printer: the byte stream a dot-matrix printer of the
// common command set takes (docs/printer.md describes it). This is the only
// place that knows printer control codes.
//
//   begin      the mode code: Esc M (27 77, elite, 12 characters per inch)
//              or SI (15, condensed)
//   a line     its bytes, then CR LF (13 10)
//   pageBreak  FF (12)
//   finish     Esc @ (27 64, printer reset), then the printer is closed
//
// The device line width (96 elite, 140 condensed) is where the printer
// itself would start a new line; no listing line reaches it.
#include <string_view>

#include "listing/listing_sink.h"
#include "platform/platform.h"

namespace dk {

enum class PrintMode {
  Elite,      // 12 characters per inch, line width 96: one entry per line on an elite printer
  Condensed,  // 17 characters per inch, line width 140: three wide, or no elite mode
};

class PrinterSink : public ListingSink {
 public:
  PrinterSink(Printer& printer, PrintMode mode);
  ~PrinterSink() override;
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;

  LineForm form() const override { return LineForm::Paper; }
  // Opens the printer and sends the mode code; false (and closed) when not ready.
  bool begin() override;
  bool write(const ListingLine& line) override;
  bool pageBreak() override;
  bool finish() override;
  void close() override;
  Status failure() const override { return failure_; }

  int lineWidth() const { return width_; }

 private:
  bool send(std::string_view bytes);
  // Keeps `s` as the failure when it is one; true when it is ok.
  bool kept(Status s);
  // False when the printer reports a failure as it closes.
  bool closePrinter();

  Printer& printer_;
  PrintMode mode_;
  int width_;
  int column_ = 0;  // characters on the printer's current line
  bool open_ = false;
  Status failure_;  // the printer's last failure
};

}  // namespace dk
