#include "cli/html_export.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "cli_test_support.h"

namespace dk {
namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(HtmlExport, EscapesEveryTextForElementsAndAttributes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},     {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a & b", "a &amp; b"}, {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"&amp;", "&amp;amp;"}, {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlEscaped(c.in), c.out) << c.in;
}

// One page: the name and counts, a row per file under its diskette's row,
// the user fields, CP437 as Unicode, nothing that could fetch anything.
TEST(HtmlExport, OneRowPerFileUnderItsDisketteAndNothingFetched) {
  CatalogMachine m;
  CatalogRecord letter = fileEntry("LETTER", "DOC", "WORK", 4218);
  letter.setLeft(field::categoryCode, "LT");
  letter.setLeft(field::description, "</td><script>x()</script>");
  letter.setLeft(field::partOf, "\"PART\"'1");
  letter.setLeft(field::origin, "caf\x82");  // CP437 130 is é
  CatalogRecord marked = fileEntry("OLD", "TXT", "WORK", 5);
  marked.bytes[0] = 'D';
  CatalogRecord disk = labelEntry("WORK", 2, 4223);
  disk.setLeft(field::description, "the <b>work</b> diskette");
  m.put({letter, marked, disk,
         fileEntry("\x81"
                   "BER",
                   "TXT", "", 3),
         labelEntry("", 1, 3), fileEntry("LOOSE", "", "", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("export", {"B:TST", "--html"});
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  const std::string& page = r.out;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<h1 id=\"name\">B:DKEEPFIL.TST</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"counts\">2 diskettes, 4 files, 6 entries</p>"), std::string::npos);
  EXPECT_EQ(count(page, "<tr class=\"f"), 4u);
  EXPECT_EQ(count(page, "<tr class=\"d"), 3u) << "WORK, the unlabelled one, and the files after the last";
  EXPECT_EQ(count(page, "<tbody>"), 3u);
  // The heading first, then its files, in record order.
  const size_t work = page.find("data-r=\"4\""), first = page.find("data-r=\"2\""),
               second = page.find("data-r=\"3\""), next = page.find("data-r=\"6\"");
  EXPECT_LT(work, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, next);
  EXPECT_NE(page.find("data-e=\"LETTER  DOC\""), std::string::npos);
  EXPECT_NE(page.find("<td class=\"s\">&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"p\">&quot;PART&quot;&#39;1</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"o\">caf\xc3\xa9</td>"), std::string::npos);
  EXPECT_NE(page.find("data-e=\"\xc3\xbc"
                      "BER    TXT\""),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"f marked\" title=\"marked for erasure\" data-r=\"3\""), std::string::npos);
  EXPECT_NE(page.find("the &lt;b&gt;work&lt;/b&gt; diskette"), std::string::npos);
  EXPECT_EQ(count(page, "<script>"), 1u) << "the page's own script alone";
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  for (const char* fetch :
       {"src=", "href=", "url(", "@import", "http:", "https:", "fetch(", "XMLHttpRequest"})
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  EXPECT_NE(page.find("<form id=\"search\" role=\"search\" hidden>"), std::string::npos)
      << "without script the box does not show";
  EXPECT_EQ(count(page, " hidden"), 1u) << "without script every row shows";
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

// Counts of one are in the singular, on the page's heading and a diskette's row.
TEST(HtmlExport, CountsOfOneAreSingular) {
  CatalogMachine m;
  m.put({fileEntry("ONE", "TXT", "WORK", 1), labelEntry("WORK", 1, 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("export", {"B:TST", "--html"});
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_NE(r.out.find("<p id=\"counts\">1 diskette, 1 file, 2 entries</p>"), std::string::npos);
  EXPECT_NE(r.out.find("<span class=\"sum\">1 file, 1 byte</span>"), std::string::npos);
  EXPECT_EQ(r.out.find("1 files"), std::string::npos);
}

TEST(HtmlExport, ExitStatuses) {
  CatalogMachine m;
  m.put({});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  EXPECT_EQ(cli.run("export", {"B:TST", "--html", "--csv"}).status, exitcode::kUsage);
  EXPECT_EQ(cli.run("export", {"B:NOP", "--html"}).status, exitcode::kFailure);
  const CliRun empty = cli.run("export", {"B:TST", "--html"});
  EXPECT_EQ(empty.status, exitcode::kOk);
  EXPECT_NE(empty.out.find("0 diskettes, 0 files, 0 entries"), std::string::npos);
  EXPECT_NE(cli.run("export", {"--help"}).out.find("--html"), std::string::npos);
}

}  // namespace
}  // namespace dk
