#include "listing/printer_sink.h"

#include <string>
#include <utility>

namespace dk {

namespace {

namespace code {
constexpr std::string_view kElite = "\x1bM";
constexpr std::string_view kCondensed = "\x0f";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kReset = "\x1b@";
}  // namespace code

}  // namespace

PrinterSink::PrinterSink(Printer& printer, PrintMode mode)
    : printer_(printer), mode_(mode), width_(mode == PrintMode::Elite ? 96 : 140) {}

PrinterSink::~PrinterSink() { close(); }

bool PrinterSink::kept(Status s) {
  if (s.isOk()) return true;
  failure_ = std::move(s);
  return false;
}

bool PrinterSink::send(std::string_view bytes) { return open_ && kept(printer_.write(bytes)); }

bool PrinterSink::begin() {
  close();
  failure_ = Status::ok();
  open_ = kept(printer_.open());
  column_ = 0;
  if (open_ && send(mode_ == PrintMode::Elite ? code::kElite : code::kCondensed)) return true;
  close();
  return false;
}

bool PrinterSink::write(const ListingLine& line) {
  std::string bytes;
  bytes.reserve(line.text.size() + 4);
  for (char c : line.text) {
    if (column_ == width_) {
      bytes += code::kLineEnd;
      column_ = 0;
    }
    bytes += c;
    ++column_;
  }
  bytes += code::kLineEnd;
  column_ = 0;
  return send(bytes);
}

bool PrinterSink::pageBreak() {
  column_ = 0;
  return send(code::kFormFeed);
}

bool PrinterSink::finish() {
  const bool sent = send(code::kReset);
  return closePrinter() && sent;
}

void PrinterSink::close() { closePrinter(); }

bool PrinterSink::closePrinter() {
  if (!open_) return true;
  open_ = false;
  return kept(printer_.close());
}

}  // namespace dk
