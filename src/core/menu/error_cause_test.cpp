// How the cause of a failure reaches the user of the whole program: the
// screens stay as they have always been (the common error handler's "ERROR
// code AT LINE place", the disk message, "Printer NOT Ready"); the file and
// the system's reason go to the terminal title and, at the common error
// handler's key wait, to row 25.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "fixture_support.h"
#include "frame/error_codes.h"
#include "menu/startup.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Row 25's text as the cause is shown there, centred (trailing blanks removed, as row() gives it).
std::string bottomLine(const std::string& cause) {
  return blanks((80 - static_cast<int>(cause.size() + 2)) / 2 + 1) + cause;
}

// The whole program, started with the start-up questions answered, and drive
// A holding one diskette image.
struct Session : TestMachine {
  Session() {
    image = driveFolder('A') + "/01-work.img";
    fat::writeFile(image,
                   fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("WORK").file("A.COM", 5, 0, 0)));
    fake.type(" \r\r\r");  // the banner, the three start-up questions
  }
  // Runs until the script is used up: the screen is the one that waits for the next key.
  RunEnd runProgramToTheEnd() {
    return run([&] { runProgram(p); });
  }
  bool reverseRow25(const std::string& cause) const {
    const int from = (80 - static_cast<int>(cause.size() + 2)) / 2 + 1;
    for (int c = 1; c <= 80; ++c) {
      const bool inText = c >= from && c < from + static_cast<int>(cause.size()) + 2;
      if (attrAt(25, c) != (inText ? attr::kReverse : attr::kNormal)) return false;
    }
    return true;
  }
  std::string image;
};

// A catalog file that cannot be written: the screen is the common error
// handler's, the cause (the file and the system's reason for ENOSPC) is in the
// title and on row 25; the next key leads back to the menu, row 25 cleared.
TEST(ErrorCause, ACatalogFileErrorKeepsItsFileAndErrno) {
  Session m;
  // The first write makes the new catalog of no entries; the diskette's are refused.
  m.host.failNth(HostOp::Write, 2, HostFault::fail(ENOSPC), true, "DKEEPFIL");
  m.fake.type("r").type("abc").type("a");  // read directories: catalog ABC, drive A
  m.fake.enter().enter();                  // the diskette, its label kept
  EXPECT_EQ(m.runProgramToTheEnd(), RunEnd::ScriptExhausted);
  EXPECT_TRUE(m.screenHas(blanks(30) + "ERROR  61  AT LINE  1030"));
  const std::string cause = "cannot write DKEEPFIL.ABC: disk full (No space left on device)";
  EXPECT_EQ(m.row(25), bottomLine(cause));
  EXPECT_TRUE(m.reverseRow25(cause));
  EXPECT_EQ(m.fake.title, "DIRKEEP - ERROR 61 AT LINE 1030: " + cause);

  m.fake.type(" ");
  EXPECT_EQ(m.run([&] { mainMenuLoop(m.p); }), RunEnd::ScriptExhausted);
  EXPECT_EQ(m.row(1), blanks(28) + "DIRKEEP FUNCTION MENU");
  EXPECT_EQ(m.row(25), "");
}

// A diskette image that cannot be opened or read: the read-directories
// command's disk message and prompt as always (row 25 keeps the prompt's
// line), the image and the system's reason in the title.
TEST(ErrorCause, AnUnreadableImageIsNamedWithTheSystemsReason) {
  struct Case {
    HostOp op;
    int err;
    std::string cause;  // after the image's host path
  } cases[] = {
      {HostOp::Open, EACCES, "drive not ready (Permission denied)"},
      {HostOp::Read, EIO, "drive not ready (Input/output error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hostOpName(c.op));
    Session m;
    m.host.failNth(c.op, 1, HostFault::fail(c.err), true, "01-work.img");
    m.fake.type("r").type("abc").type("a").enter();  // read directories, the diskette
    EXPECT_EQ(m.runProgramToTheEnd(), RunEnd::ScriptExhausted);
    EXPECT_TRUE(m.screenHas(blanks(18) + "DISK I/O ERROR - DRIVE NOT READY OR NOT FORMATTED"));
    EXPECT_TRUE(m.screenHas(blanks(25) + "Press any key to continue"));
    EXPECT_EQ(m.row(25), blanks(14) + "Ready diskette in drive A before pressing Enter key");
    EXPECT_EQ(m.fake.title, "DIRKEEP - DISK I/O ERROR: cannot " +
                                std::string(c.op == HostOp::Open ? "open" : "read") + " " + m.image + ": " +
                                c.cause);
  }
}

// A printer that takes the mode code and then fails: a device that went away.
struct VanishingPrinter : Printer {
  int writesLeft = 1;
  Status open() override { return Status::ok(); }
  Status write(std::string_view) override {
    return writesLeft-- > 0 ? Status::ok() : Status::fromErrno(EIO, "/dev/usb/lp0");
  }
  Status close() override { return Status::ok(); }
};

// The printer refused: at the start the "Printer NOT Ready" question as
// always, the reason in the title; while printing, the common error handler
// with the reason on row 25 and in the title.
TEST(ErrorCause, APrinterThatRefusesSaysWhy) {
  {
    Session m;
    m.fake.printerReady = false;
    m.fake.printerProblem = "/srv/LPT1.PRN";
    m.fake.printerErrno = EACCES;
    m.fake.type("r").type("abc").type("a").enter().enter().esc();  // a catalog of one diskette
    m.fake.type("f").type("p1abc");                                // list it on the printer
    EXPECT_EQ(m.runProgramToTheEnd(), RunEnd::ScriptExhausted);
    EXPECT_TRUE(m.screenHas(blanks(25) + "Printer NOT Ready"));
    EXPECT_EQ(m.row(25), blanks(10) + "Press Esc to give up printing, or any other key to try again");
    EXPECT_EQ(m.fake.title, "DIRKEEP - printer not ready: /srv/LPT1.PRN: Permission denied");
  }
  Session m;
  VanishingPrinter printer;
  m.p.platform.printer = &printer;
  m.fake.type("r").type("abc").type("a").enter().enter().esc();
  m.fake.type("f").type("p1abc").type(" ");  // list it on the printer; the paper is at the top of a page
  EXPECT_EQ(m.runProgramToTheEnd(), RunEnd::ScriptExhausted);
  EXPECT_TRUE(m.screenHas(blanks(30) + "ERROR  27  AT LINE  6100"));
  const std::string cause = "/dev/usb/lp0: device input/output error (Input/output error)";
  EXPECT_EQ(m.row(25), bottomLine(cause));
  EXPECT_TRUE(m.reverseRow25(cause));
  EXPECT_EQ(m.fake.title, "DIRKEEP - ERROR 27 AT LINE 6100: " + cause);
}

}  // namespace
}  // namespace dk
