#include "listing/printer_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"

namespace dk {

namespace {

ListingLine line(std::string text) {
  ListingLine l;
  l.text = std::move(text);
  return l;
}

TEST(PrinterSink, SendsTheModeCodeLinesWithCrLfFormFeedsAndTheReset) {
  struct Case {
    PrintMode mode;
    const char* code;
    int width;
  };
  for (Case c : {Case{PrintMode::Elite, "\x1bM", 96}, Case{PrintMode::Condensed, "\x0f", 140}}) {
    FakePlatform printer;
    PrinterSink sink(printer, c.mode);
    EXPECT_EQ(sink.lineWidth(), c.width);
    ASSERT_TRUE(sink.begin());
    ASSERT_TRUE(sink.write(line("one")));
    ASSERT_TRUE(sink.write(line(std::string("\0\xcd", 2))));  // bytes go as they are
    ASSERT_TRUE(sink.pageBreak());
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(printer.printed, std::string(c.code) + "one\r\n" + std::string("\0\xcd", 2) + "\r\n\f\x1b@");
    EXPECT_FALSE(printer.printerOpen);
  }
}

TEST(PrinterSink, ALineReachingTheDeviceWidthGoesOnOnTheNextLine) {
  FakePlatform printer;
  PrinterSink sink(printer, PrintMode::Elite);
  ASSERT_TRUE(sink.begin());
  ASSERT_TRUE(sink.write(line(std::string(96, 'a'))));
  ASSERT_TRUE(sink.write(line(std::string(97, 'b'))));
  EXPECT_EQ(printer.printed, "\x1bM" + std::string(96, 'a') + "\r\n" + std::string(96, 'b') + "\r\nb\r\n");
}

TEST(PrinterSink, IsNotReadyWhenThePrinterCannotBeOpenedAndWritesNothing) {
  FakePlatform printer;
  printer.printerReady = false;
  PrinterSink sink(printer, PrintMode::Condensed);
  EXPECT_FALSE(sink.begin());
  EXPECT_FALSE(sink.write(line("x")));
  EXPECT_TRUE(printer.printed.empty());
  printer.printerReady = true;
  EXPECT_TRUE(sink.begin());
  EXPECT_EQ(printer.printed, "\x0f");
}

}  // namespace

}  // namespace dk
