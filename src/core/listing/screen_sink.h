#pragma once
// The listing on the screen: each line written at the cursor in the
// scrolling rows 1-24 and ended, reverse-video spans in reverse video, the
// rest in normal video. The screen has no pages and nothing to open or reset.
#include "frame/program.h"
#include "listing/listing_sink.h"

namespace dk {

class ScreenSink : public ListingSink {
 public:
  explicit ScreenSink(Program& p) : p_(p) {}
  LineForm form() const override { return LineForm::Screen; }
  bool begin() override { return true; }
  bool write(const ListingLine& line) override;
  bool pageBreak() override { return true; }
  bool finish() override { return true; }
  void close() override {}

 private:
  Program& p_;
};

}  // namespace dk
