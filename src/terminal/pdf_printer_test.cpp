// The pdf: printer target and tools/prn2pdf, checked with a real PDF reader
// (pdftotext and pdfinfo from poppler-utils) on hand-made listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "printer.h"
#include "test_machine.h"
#include "test_paths.h"

namespace dk {
namespace {

// Runs a shell command; its standard output.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int s = pclose(p);
  if (status) *status = s;
  return out;
}

bool havePoppler() {
  return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") == 0;
}

std::string pdfText(const std::string& pdf) { return run("pdftotext -layout '" + pdf + "' -"); }

int pdfPages(const std::string& pdf) {
  const std::string info = run("pdfinfo '" + pdf + "'");
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

std::string squeezed(const std::string& s) { return std::regex_replace(s, std::regex(" +"), " "); }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A printed listing as the listing commands send it: the mode code, a
// heading on each page of 60 lines, form feeds, the totals line, the last
// form feed and the reset.
std::string listing(bool threeWide, int rows) {
  const std::string indent(threeWide ? 28 : 13, ' ');
  std::string out = threeWide ? "\x0f" : "\x1bM";
  int page = 0;
  auto heading = [&] {
    out += "B:DKEEPFIL.ABC " + indent + "DIRKEEP FILE DIRECTORY 02-14-1986 10:30:42\r\n";
    out += indent + "Page " + std::to_string(++page) + " \r\n\r\n";
  };
  heading();
  for (int r = 0; r < rows; ++r) {
    if (r > 0 && r % 60 == 0) {
      out += "\x0c";
      heading();
    }
    char entry[64];
    std::snprintf(entry, sizeof entry, "F%07d.TXT %5d 02-14-86 10:30a DISK%02d", r, 100 + r, r % 10);
    out += threeWide ? std::string(entry) + "  " + entry + "  " + entry
                     : std::string(entry) + "  \xc4 test file";
    out += "\r\n";
  }
  out += "\r\nNumber filenames listed 123  diskettes 10  total 133 \r\n\x0c\x1b@";
  return out;
}

TEST(PdfPrinter, ListingsComeOutAsPagesAReaderFinds) {
  if (!havePoppler())
    GTEST_FAIL() << "pdftotext/pdfinfo missing: scripts/install-deps.sh installs poppler-utils";
  struct Case {
    const char* what;
    bool threeWide;
    int rows;
    int pages;
  } cases[] = {{"one wide, elite", false, 130, 3}, {"three wide, condensed", true, 70, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string pdf = dir.path() + "/listing.pdf";
    HostPrinter lpt("pdf:" + pdf);
    ASSERT_TRUE(lpt.open().isOk());
    const std::string bytes = listing(c.threeWide, c.rows);
    // Sent as the listing sends it: a line at a time.
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = bytes.find('\n', at);
      const size_t next = end == std::string::npos ? bytes.size() : end + 1;
      ASSERT_TRUE(lpt.write(std::string_view(bytes).substr(at, next - at)).isOk());
      at = next;
    }
    // The reset at the end drew the PDF; closing changes nothing.
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(lpt.close().isOk());
    EXPECT_EQ(pdfPages(pdf), c.pages);
    const std::string text = pdfText(pdf);
    EXPECT_EQ(count(text, "DIRKEEP FILE DIRECTORY 02-14-1986 10:30:42"), static_cast<size_t>(c.pages))
        << text;
    EXPECT_NE(text.find("Page " + std::to_string(c.pages)), std::string::npos);
    EXPECT_NE(squeezed(text).find("Number filenames listed 123 diskettes 10 total 133"), std::string::npos);
    EXPECT_NE(squeezed(text).find(c.threeWide ? "DISK09 F0000069.TXT 169" : "F0000129.TXT 229"),
              std::string::npos);
    if (!c.threeWide) {
      EXPECT_NE(text.find("\u2500 test file"), std::string::npos) << "the PC line-drawing byte 0xC4";
    }
  }
}

TEST(PdfPrinter, EverythingPrintedInARunIsOnePaperRoll) {
  if (!havePoppler()) GTEST_FAIL() << "pdftotext/pdfinfo missing";
  TempDir dir;
  const std::string pdf = dir.path() + "/roll.pdf";
  HostPrinter lpt("pdf:" + pdf);
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write("FIRST LISTING\r\n\x0c\x1b@").isOk());
  EXPECT_TRUE(lpt.close().isOk());
  EXPECT_EQ(pdfPages(pdf), 1);
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write("SECOND LISTING\r\n").isOk());  // abandoned: no form feed, no reset
  EXPECT_TRUE(lpt.close().isOk());                      // drawn at the close
  EXPECT_EQ(pdfPages(pdf), 2);
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("FIRST LISTING"), std::string::npos);
  EXPECT_NE(text.find("SECOND LISTING"), std::string::npos);
}

TEST(PdfPrinter, NotReadyWhenThePdfCannotBeWritten) {
  TempDir dir;
  HostPrinter missingFolder("pdf:" + dir.path() + "/no/such/folder/x.pdf");
  const Status notOpened = missingFolder.open();
  EXPECT_NE(notOpened.message().find("x.pdf"), std::string::npos) << notOpened.toString();
  EXPECT_EQ(notOpened.errnoValue(), ENOENT);
  HostPrinter noName("pdf:");
  EXPECT_FALSE(noName.open().isOk());

  // Opening leaves no empty file behind.
  const std::string pdf = dir.path() + "/sub/late.pdf";
  std::filesystem::create_directory(dir.path() + "/sub");
  HostPrinter lpt("pdf:" + pdf);
  ASSERT_TRUE(lpt.open().isOk());
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // The folder goes while the listing prints: the reset cannot draw it.
  ASSERT_TRUE(lpt.write("TEXT\r\n").isOk());
  std::filesystem::remove_all(dir.path() + "/sub");
  const Status notDrawn = lpt.write("\x0c\x1b@");
  EXPECT_FALSE(notDrawn.isOk());
  EXPECT_NE(notDrawn.message(), "");
  ASSERT_TRUE(lpt.write("MORE\r\n").isOk());
  EXPECT_FALSE(lpt.close().isOk()) << "a PDF that cannot be drawn at the close is a failure";
}

// The program draws no PDF itself: its helper beside it does, and what the
// helper says when it fails is the printer's error.
TEST(PdfPrinter, TheHelperDrawsAndItsFailuresAreReported) {
  EXPECT_EQ(pdfHelperPath(), binaryDir() + "/dirkeep-pdf");
  TempDir dir;
  const std::string complaining = dir.path() + "/complaining";
  std::ofstream(complaining)
      << "#!/bin/sh\ncat >/dev/null\necho 'dirkeep-pdf: out.pdf: out of memory' >&2\nexit 1\n";
  ::chmod(complaining.c_str(), 0755);
  struct Case {
    std::string helper;
    bool drawn;
    std::string error;  // a part of the error
  } cases[] = {
      {pdfHelperPath(), true, ""},
      {complaining, false, "out.pdf: out of memory"},
      {"/bin/false", false, "could not be drawn"},
      {dir.path() + "/missing", false, "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper);
    const std::string pdf = dir.path() + "/out.pdf";
    const Status drawn = drawPdfWith(c.helper, listing(false, 10), pdf);
    EXPECT_EQ(drawn.isOk(), c.drawn);
    EXPECT_NE(drawn.message().find(c.error), std::string::npos) << drawn.toString();
    EXPECT_EQ(std::filesystem::exists(pdf), c.drawn);
    if (c.drawn && havePoppler()) {
      EXPECT_NE(pdfText(pdf).find("F0000009.TXT"), std::string::npos);
    }
    std::filesystem::remove(pdf);
  }
}

TEST(PdfPrinter, Prn2pdfDrawsAPrinterFileTheSameWay) {
  if (!havePoppler()) GTEST_FAIL() << "pdftotext/pdfinfo missing";
  TempDir dir;
  const std::string prn = dir.path() + "/LPT1.PRN", viaTool = dir.path() + "/tool.pdf",
                    viaPrinter = dir.path() + "/printer.pdf";
  const std::string bytes = listing(true, 70);
  std::ofstream(prn, std::ios::binary) << bytes;
  HostPrinter lpt("pdf:" + viaPrinter);
  ASSERT_TRUE(lpt.open().isOk());
  ASSERT_TRUE(lpt.write(bytes).isOk());
  EXPECT_TRUE(lpt.close().isOk());
  int status = -1;
  run(binaryDir() + "/tools/prn2pdf '" + prn + "' '" + viaTool + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(pdfPages(viaTool), 2);
  EXPECT_EQ(pdfText(viaTool), pdfText(viaPrinter));
  run(binaryDir() + "/tools/prn2pdf --width x '" + prn + "' '" + viaTool + "' 2>/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  run(binaryDir() + "/tools/prn2pdf '" + dir.path() + "/missing' '" + viaTool + "' 2>/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace dk
