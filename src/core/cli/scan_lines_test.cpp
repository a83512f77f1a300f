/*
 * Checks the order in which two buffered streams reach one shared string through ScanLines. Each
 * fake stream adds its mark once per flush, so the string shows both the order and where the
 * flushes fell. The cases cover writes with no place open, writes queued behind filled or unfilled
 * places, and a real stream that fails before or during holding.
 */
#include "cli/scan_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace dk {
namespace {

// A buffered stream, as standard output and standard error are: what it is
// given reaches the one file (`file`) only when it is flushed.
class BufferedStream : public TextOutput {
 public:
  BufferedStream(std::string& file, std::string mark) : file_(file), mark_(std::move(mark)) {}
  bool write(std::string_view bytes) override {
    if (ok()) buffer_.append(bytes);
    return ok();
  }
  bool flush() override {
    if (ok() && !buffer_.empty()) file_ += mark_ + buffer_;
    buffer_.clear();
    return ok();
  }
  void closeReader() { fail(State::ReaderGone, "the reader has gone"); }

 private:
  std::string& file_;
  std::string mark_;
  std::string buffer_;
};

struct Streams {
  std::string file;
  // Both streams keep a reference to the string, and lines keeps references to both streams, so
  // the members must be declared in this order.
  BufferedStream out{file, "out:"}, err{file, "err:"};
  ScanLines lines{out, err};
};

TEST(ScanLines, NothingWaitsWhileNoPlaceIsOpenAndEachStreamGoesOutBeforeTheOther) {
  Streams s;
  s.lines.out().write("a\n");
  s.lines.out().write("b\n");
  s.lines.err().write("problem\n");
  s.lines.out().write("c\n");
  s.lines.out().flush();
  s.lines.err().flush();
  EXPECT_EQ(s.file, "out:a\nb\nerr:problem\nout:c\n");
  EXPECT_FALSE(s.lines.holding());
}

TEST(ScanLines, WhatComesAfterAnOpenPlaceWaitsBehindItUntilReleased) {
  struct Case {
    const char* what;
    bool fillFirst, fillSecond;
    // Consecutive lines of one stream share a mark, as already and second do: they stay in one
    // buffer until the next write to the other stream flushes it.
    std::string file;
  } cases[] = {
      {"both written", true, true, "out:first\nerr:bad image\nout:already\nsecond\nerr:bypassed\n"},
      {"none written (a failed write)", false, false, "err:bad image\nout:already\nerr:bypassed\n"},
      {"the first only", true, false, "out:first\nerr:bad image\nout:already\nerr:bypassed\n"},
  };
  for (const Case& c : cases) {
    Streams s;
    const size_t first = s.lines.reserve();
    s.lines.err().write("bad image\n");
    s.lines.err().flush();
    s.lines.out().write("already\n");
    const size_t second = s.lines.reserve();
    s.lines.err().write("bypassed\n");
    s.lines.out().flush();
    EXPECT_EQ(s.file, "") << c.what;
    EXPECT_TRUE(s.lines.holding()) << c.what;
    // 10 bytes for bad image, 8 for already and 9 for bypassed, newlines included; an unfilled
    // place counts nothing.
    EXPECT_EQ(s.lines.heldBytes(), 27u) << c.what;  // what waits behind the places
    if (c.fillSecond) s.lines.fill(second, "second\n");
    if (c.fillFirst) s.lines.fill(first, "first\n");
    EXPECT_EQ(s.lines.heldBytes(), 27u + (c.fillFirst ? 6 : 0) + (c.fillSecond ? 7 : 0)) << c.what;
    s.lines.release();
    EXPECT_EQ(s.file, c.file) << c.what;
    EXPECT_FALSE(s.lines.holding()) << c.what;
    EXPECT_EQ(s.lines.heldBytes(), 0u) << c.what;
  }
}

TEST(ScanLines, AStreamThatFailedIsSeenToHaveFailed) {
  {  // before the scan
    Streams s;
    s.out.closeReader();
    ScanLines lines(s.out, s.err);
    EXPECT_FALSE(lines.out().ok());
    EXPECT_EQ(lines.out().state(), TextOutput::State::ReaderGone);
    EXPECT_TRUE(lines.err().ok());
  }
  {  // while lines wait: seen once they go out
    Streams s;
    s.lines.fill(s.lines.reserve(), "line\n");
    s.out.closeReader();
    // The line is only queued, so the failure of the real stream has not been mirrored yet; the
    // write in release() picks it up.
    EXPECT_TRUE(s.lines.out().ok());
    s.lines.release();
    EXPECT_FALSE(s.lines.out().ok());
    EXPECT_FALSE(s.lines.out().write("more\n"));
  }
}

}  // namespace
}  // namespace dk
