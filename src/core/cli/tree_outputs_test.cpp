// list, export and the web page over a catalog whose first diskette has a
// tree in the deep index (hidden files, a folder two deep, long names,
// digests, a size past six digits, hostile names) and whose second has
// none: every entry of the tree, root entries joined with their records,
// true sizes, the digests, and a size the record may have cut marked.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "catalog_fixture.h"
#include "cli_test_support.h"
#include "deep_index/deep_index.h"
#include "deep_index/diskette_key.h"
#include "hashing/content_hash.h"
#include "platform/host_files.h"

namespace dk {
namespace {

// parent is the position of the containing directory in the tree's entries, or -1 in the root, and
// depth counts the folders above. SAVES is entry 3, so its child OLD has parent 3 and depth 1, and
// SLOT1.DAT inside OLD has parent 4 and depth 2.
IndexedEntry entry(int32_t parent, uint16_t depth, const std::string& name, uint32_t size, uint8_t attributes,
                   const std::string& longName = "") {
  IndexedEntry e;
  e.parent = parent;
  e.depth = depth;
  e.name = name;
  e.longName = longName;
  e.size = size;
  // A DOS date word holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of
  // day: here 14, 4 and 6.
  e.date = 0x1C86;  // 1994-04-06
  // A DOS time word holds hours in its top 5 bits and minutes in the next 6: here 10 and 10, with
  // the seconds zero.
  e.time = 0x5140;  // 10:10
  e.attributes = attributes;
  return e;
}

hashing::Digests digestsOf(const std::string& text) {
  return hashing::hashBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The two diskettes differ on purpose: WORK has both records and a tree that disagree in places,
// OLD has records alone. Expected record numbers in the tests follow from the order of the list
// below, counted from 2, so inserting a record shifts them.
struct TreeCatalog {
  CatalogMachine m;
  CliRunner cli;
  TreeCatalog() {
    CatalogRecord readme = fileEntry("README", "TXT", "WORK", 10);
    readme.setLeft(field::description, "Read me first");
    const std::vector<CatalogRecord> records = {
        readme,
        fileEntry("BIG", "DAT", "WORK", 1'400'000),  // the record keeps 400000
        fileEntry("GONE", "TXT", "WORK", 7),         // a record the tree does not hold
        fileEntry("SAVES", "...", "WORK", 0),
        labelEntry("WORK", 4, 400'017),
        fileEntry("HUGE", "DAT", "OLD", 1'234'567),  // no tree: 234567, perhaps cut
        fileEntry("SMALL", "TXT", "OLD", 99),
        labelEntry("OLD", 2, 234'666),
    };
    // The records go in first, because the index is then opened for this catalog's path and the
    // tree is filed under a key computed from the same records.
    m.put(records);
    IndexedDiskette tree;
    tree.label = "WORK";
    tree.sourcePath = "/diskettes/work.img";
    tree.form = "1.44M";
    tree.serial = 0x1234'ABCD;
    tree.freeBytes = 5000;
    tree.readAt = "2027-01-02T10:00:00Z";
    tree.hashed = true;
    tree.imageDigests = digestsOf("the image");
    tree.entries = {
        entry(-1, 0, "IO.SYS", 22'100, 0x07),  // hidden and system: no record
        entry(-1, 0, "README.TXT", 10, 0x20),
        entry(-1, 0, "BIG.DAT", 1'400'000, 0x20),
        entry(-1, 0, "SAVES", 0, 0x10),
        entry(3, 1, "OLD", 0, 0x10, "<b>old\" & 'saves'</b>"),
        entry(4, 2, "SLOT1.DAT", 812, 0x20, "<script>alert(1)</script>.dat"),
    };
    // Only these two entries get digests, so the tests can also see how an entry without any is
    // written, such as BIG.DAT.
    tree.entries[1].digests = digestsOf("readme");
    tree.entries[5].digests = digestsOf("slot one");
    // The index is local, so it is destroyed when the constructor ends and the commands under test
    // open it afresh.
    std::unique_ptr<DeepIndex> index;
    EXPECT_TRUE(DeepIndex::open(realHostFiles(), m.catalogPath(), true, index).isOk());
    // front() is the key of the first diskette, WORK. OLD gets no tree, which is what sends it
    // down the path that uses records alone.
    EXPECT_TRUE(index->addTrees({{disketteKeys(records).front(), tree}}).isOk());
    // The drive map is rooted in the fixture's own directory, so B:TST in the tests means this
    // catalog.
    cli.drives = DriveMap::defaults(m.dir.path());
  }
  CliRun run(const std::string& command, const std::vector<std::string>& args) const {
    return cli.run(command, args);
  }
};

// Splits at CRLF without regard to quotes, so it suits only rows whose fields hold no line break.
// A final CRLF adds no empty row, and a last row without one is still returned whole.
std::vector<std::string> csvRows(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < text.size();) {
    const size_t next = text.find("\r\n", at);
    // When no CRLF is left, next is npos and the oversized length makes substr take the rest of
    // the text.
    rows.push_back(text.substr(at, next - at));
    at = next == std::string::npos ? text.size() : next + 2;
  }
  return rows;
}

// The JSON objects of `out`, one a line, each as its text.
std::vector<std::string> objectsOf(const std::string& out) {
  std::vector<std::string> objects;
  // Only a brace that opens a line counts, so an enclosing object at the very start of the output
  // is passed over. The match is on the newline, hence the + 1 to begin at the brace.
  for (size_t at = out.find("\n{"); at != std::string::npos; at = out.find("\n{", at + 1))
    objects.push_back(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
  return objects;
}

// The object whose "path" is `path` (or, for "", the diskette of `label`).
std::string objectAt(const std::vector<std::string>& objects, const std::string& pathJson) {
  // The quote before path keeps long_path from matching, and the comma after the value makes it
  // the whole value: the path of SAVES does not find SAVES\OLD. An empty result means no object
  // has the path.
  for (const std::string& o : objects)
    if (o.find("\"path\":" + pathJson + ",") != std::string::npos) return o;
  return "";
}

TEST(TreeOutputs, ExportAndListJsonCarryEveryEntryOfEveryTree) {
  TreeCatalog t;
  const std::string readmeSha1 = digestsOf("readme").sha1Hex();
  struct Case {
    const char* path;                // JSON of the path
    std::vector<std::string> holds;  // what its object holds
  };
  // The cases cover the three ways an entry can arise: in the tree alone (record null), in the
  // records alone (attributes null), and in both, where the record gives the description and the
  // tree the true size, attributes and digests.
  const Case cases[] = {
      {R"("\\IO.SYS")", {"\"record\":null", "\"attributes\":7", "\"size\":22100", "\"description\":\"\""}},
      {R"("\\README.TXT")",
       {"\"record\":2", "\"description\":\"Read me first\"",
        "\"crc32\":\"" + digestsOf("readme").crc32Hex() + "\"", "\"sha1\":\"" + readmeSha1 + "\"",
        "\"md5\":\"" + digestsOf("readme").md5Hex() + "\""}},
      {R"("\\BIG.DAT")", {"\"record\":3", "\"size\":1400000", "\"size_exact\":true", "\"crc32\":null"}},
      {R"("\\GONE.TXT")", {"\"record\":4", "\"size\":7", "\"attributes\":null"}},
      {R"("\\SAVES")", {"\"record\":5", "\"kind\":\"directory\"", "\"attributes\":16"}},
      {R"("\\SAVES\\OLD")",
       {"\"record\":null", "\"kind\":\"directory\"", R"("long_path":"\\SAVES\\<b>old\" & 'saves'</b>")"}},
      {R"("\\SAVES\\OLD\\SLOT1.DAT")",
       {"\"record\":null", "\"label\":\"WORK\"", "\"size\":812", "\"date\":\"1994-04-06\"",
        "\"sha1\":\"" + digestsOf("slot one").sha1Hex() + "\""}},
      {R"("\\HUGE.DAT")", {"\"record\":7", "\"size\":234567", "\"size_exact\":false", "\"attributes\":null"}},
      {R"("\\SMALL.TXT")", {"\"record\":8", "\"size\":99", "\"size_exact\":true"}},
  };
  // The first string of each set is the command and the rest are its arguments. The same cases
  // must hold for all three, since grouping changes the order of the objects but not what they
  // contain.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "B:TST", "--json"},
                                               {"list", "B:TST", "--json"},
                                               {"list", "B:TST", "--by", "label", "--json"}}) {
    SCOPED_TRACE(args[0] + " " + args.back() + (args.size() > 3 ? " " + args[3] : ""));
    const CliRun r = t.run(args[0], {args.begin() + 1, args.end()});
    ASSERT_EQ(r.status, exitcode::kOk) << r.err;
    const std::vector<std::string> objects = objectsOf(r.out);
    for (const Case& c : cases) {
      const std::string o = objectAt(objects, c.path);
      ASSERT_FALSE(o.empty()) << c.path << "\n" << r.out;
      for (const std::string& h : c.holds) EXPECT_NE(o.find(h), std::string::npos) << h << "\n" << o;
    }
    const size_t diskettes = args[0] == "list" && args.size() == 3 ? 0 : 2;  // by name lists no diskette
    // The nine are the nine cases above, so an entry listed twice, once from its record and once
    // from the tree, would fail here even though each case was found.
    EXPECT_EQ(objects.size(), 9 + diskettes) << r.out;
  }
  // export: record order, the tree's entries in tree order among them; the
  // diskettes with where they were read and the image's digests.
  const CliRun e = t.run("export", {"B:TST", "--json"});
  std::vector<std::string> order;
  // The 7 is the length of the quoted key with its colon, so what is kept is the path value with
  // its quotes, up to the long_path key.
  for (const std::string& o : objectsOf(e.out))
    order.push_back(o.substr(o.find("\"path\":") + 7, o.find(",\"long_path\"") - o.find("\"path\":") - 7));
  // GONE.TXT keeps its record's place between BIG.DAT and SAVES although the tree lacks it, and
  // each diskette, with an empty path, follows its own entries.
  EXPECT_EQ(order, (std::vector<std::string>{R"("\\IO.SYS")", R"("\\README.TXT")", R"("\\BIG.DAT")",
                                             R"("\\GONE.TXT")", R"("\\SAVES")", R"("\\SAVES\\OLD")",
                                             R"("\\SAVES\\OLD\\SLOT1.DAT")", R"("")", R"("\\HUGE.DAT")",
                                             R"("\\SMALL.TXT")", R"("")"}));
  const std::vector<std::string> objects = objectsOf(e.out);
  // Position 7 is WORK's diskette in the order just checked, and position 10 is OLD's. The
  // expected size is 10 + 1,400,000 + 7 from the recorded files, with BIG.DAT at its true size;
  // the 22,100 of IO.SYS and the 812 of SLOT1.DAT are not in it.
  const std::string& work = objects[7];
  for (const std::string& h :
       {std::string("\"kind\":\"diskette\""), std::string("\"size\":1400017"),
        std::string("\"size_exact\":true"), std::string("\"source\":\"/diskettes/work.img\""),
        std::string("\"form\":\"1.44M\""), std::string("\"serial\":\"1234-ABCD\""),
        std::string("\"free_bytes\":5000"), std::string("\"hashed\":true"),
        "\"image_sha1\":\"" + digestsOf("the image").sha1Hex() + "\"", std::string("\"sectors_sha1\":null")})
    EXPECT_NE(work.find(h), std::string::npos) << h << "\n" << work;
  const std::string& old = objects[10];
  // OLD's total is 234567 + 99. It is not exact because HUGE.DAT's six digits may be cut, and one
  // such file is enough to make the sum doubtful.
  for (const char* h : {"\"size\":234666", "\"size_exact\":false", "\"source\":null", "\"hashed\":null"})
    EXPECT_NE(old.find(h), std::string::npos) << h << "\n" << old;
}

TEST(TreeOutputs, CsvKeepsItsColumnsAndAddsTheTreesAtTheEnd) {
  TreeCatalog t;
  const std::string header =
      "record,kind,marked,name,ext,size,date,time,files,label,category,description,part_of,origin,path,"
      "long_path,attributes,size_exact,crc32,md5,sha1";
  for (const char* command : {"export", "list"}) {
    SCOPED_TRACE(command);
    const CliRun r = t.run(command, {"B:TST", "--csv"});
    ASSERT_EQ(r.status, exitcode::kOk) << r.err;
    const std::vector<std::string> rows = csvRows(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], header);
    std::map<std::string, std::string> byPath;
    for (const std::string& row : rows) {
      // The header has 21 columns, so each row needs 20 commas outside quotes. A doubled quote
      // inside a field flips the state twice and so leaves it as it was.
      size_t commas = 0;
      bool quoted = false;
      for (char c : row) {
        quoted = c == '"' ? !quoted : quoted;
        commas += c == ',' && !quoted;
      }
      EXPECT_EQ(commas, 20u) << "every row has the header's columns, diskettes too: " << row;
    }
    for (const std::string& row : rows) {
      // The first comma followed by a backslash begins the path column. The header and the
      // diskette rows have none and stay out of the map.
      const size_t at = row.find(",\\");
      if (at != std::string::npos) byPath[row.substr(at + 1, row.find(',', at + 1) - at - 1)] = row;
    }
    // The whole row is compared, so a moved or missing column shows at once. The record number is
    // empty because only the tree knows this file, and the quote in the folder's long name is
    // doubled inside a quoted field.
    EXPECT_EQ(byPath["\\SAVES\\OLD\\SLOT1.DAT"],
              ",file,false,SLOT1,DAT,812,1994-04-06,10:10,,WORK,,,,,\\SAVES\\OLD\\SLOT1.DAT,"
              "\"\\SAVES\\<b>old\"\" & 'saves'</b>\\<script>alert(1)</script>.dat\",32,true," +
                  digestsOf("slot one").crc32Hex() + "," + digestsOf("slot one").md5Hex() + "," +
                  digestsOf("slot one").sha1Hex())
        << r.out;
    // A path missing from the map yields an empty row here, in which nothing is found, so the
    // check fails rather than passing unseen.
    EXPECT_NE(byPath["\\BIG.DAT"].find(",BIG,DAT,1400000,"), std::string::npos) << byPath["\\BIG.DAT"];
    // Without a tree the long path repeats the short one, and attributes and all three digests
    // stay empty.
    EXPECT_NE(byPath["\\HUGE.DAT"].find(",\\HUGE.DAT,\\HUGE.DAT,,false,,,"), std::string::npos)
        << byPath["\\HUGE.DAT"];
  }
}

TEST(TreeOutputs, TheWebPageShowsTheTreeInFoldersWithEveryNameEscaped) {
  TreeCatalog t;
  const CliRun r = t.run("export", {"B:TST", "--html"});
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  const std::string& page = r.out;
  // SAVES's row, then its folder; OLD's row inside it, then its own folder with SLOT1.DAT.
  const size_t saves = page.find("data-r=\"4\""), outer = page.find("<details><summary>\\SAVES</summary>"),
               old = page.find("data-p=\"\\SAVES\\OLD\""),
               inner = page.find(
                   "<details><summary>\\SAVES\\&lt;b&gt;old&quot; &amp; &#39;saves&#39;&lt;/b&gt;</summary>"),
               slot = page.find("data-p=\"\\SAVES\\OLD\\SLOT1.DAT\""), closed = page.find("</details>");
  ASSERT_NE(slot, std::string::npos) << page;
  // npos is the largest size_t, so this rising chain up to a slot known to be found also proves
  // that each earlier marker was found.
  EXPECT_LT(saves, outer);
  EXPECT_LT(outer, old);
  EXPECT_LT(old, inner);
  EXPECT_LT(inner, slot);
  // The first closing tag comes after SLOT1.DAT, so both folders are still open there: OLD's is
  // nested in that of SAVES and does not merely follow it.
  EXPECT_LT(slot, closed);
  EXPECT_EQ(page.find("<details open"), std::string::npos) << "folders closed until a search opens them";
  EXPECT_NE(page.find("data-l=\"&lt;script&gt;alert(1)&lt;/script&gt;.dat\""), std::string::npos);
  EXPECT_NE(page.find("<td class=\"l\">&lt;script&gt;alert(1)&lt;/script&gt;.dat</td>"), std::string::npos);
  // Finding the escaped names does not rule out a raw copy elsewhere on the page, so the raw forms
  // are searched for too.
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<b>old"), std::string::npos);
  // The hidden file the catalog has no record of, the true size of BIG.DAT, the digests.
  EXPECT_NE(page.find("data-p=\"\\IO.SYS\" data-n=\"IO.SYS\"><td class=\"n\">IO</td><td class=\"x\">SYS</td>"
                      "<td class=\"z\">22100</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(
      page.find(
          "data-n=\"BIG.DAT\"><td class=\"n\">BIG</td><td class=\"x\">DAT</td><td class=\"z\">1400000</td>"),
      std::string::npos);
  EXPECT_NE(page.find("<td class=\"g\">" + digestsOf("slot one").sha1Hex() + "</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"g\">" + digestsOf("the image").sha1Hex() + "</td>"), std::string::npos)
      << "the image's digests in its diskette's heading";
  EXPECT_NE(page.find("read from /diskettes/work.img, 1.44M, serial 1234-ABCD, 5,000 bytes free"),
            std::string::npos);
  // The total agrees with the one in JSON: WORK's label record counts 4 entries, and BIG.DAT adds
  // 1,400,000 bytes, not the 400,000 its record keeps.
  EXPECT_NE(page.find("4 files, 1400017 bytes"), std::string::npos) << "WORK's total in true sizes";
  // Without a tree, six digits that may hide a larger size are marked.
  EXPECT_NE(page.find("<td class=\"z cut\" title=\"the catalog keeps six digits: the size may be larger\">"
                      "\xe2\x80\xa6"
                      "234567</td>"),
            std::string::npos);
  // 99 has fewer than six digits, so nothing can have been cut and the cell carries no mark.
  EXPECT_NE(page.find("<td class=\"z\">99</td>"), std::string::npos);
  // The literal is split after the ellipsis bytes because a hex escape takes every hex digit that
  // follows, and 234666 would become part of it.
  EXPECT_NE(page.find("2 files, \xe2\x80\xa6"
                      "234666 bytes"),
            std::string::npos)
      << "OLD's total, perhaps cut";
  EXPECT_NE(page.find("<input type=\"checkbox\" id=\"nodigests\">"), std::string::npos);
  // The sibling selector works only while the checkbox stands before the catalog element under the
  // same parent, so moving either one breaks the hiding.
  EXPECT_NE(page.find("#nodigests:checked ~ #catalog .g { display: none; }"), std::string::npos)
      << "the digests hide without script";
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A file in the index's place that is not ours: told on standard error, the
// records serve alone, the file left as it was.
TEST(TreeOutputs, AnIndexThatCannotBeReadLeavesTheRecords) {
  TreeCatalog t;
  // The fixture has already made a good index at this path; the next line replaces it with 4096
  // bytes that are no index.
  const std::string index = DeepIndex::pathFor(t.m.catalogPath());
  { std::ofstream(index, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "B:TST", "--json"},
                                               {"export", "B:TST", "--html"},
                                               {"list", "B:TST", "--csv"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const CliRun r = t.run(args[0], {args.begin() + 1, args.end()});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    // The status stays kOk although a warning is given, because the catalog itself could be read.
    EXPECT_NE(r.err.find("root entries only"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("BIG"), std::string::npos) << r.out;
    // SLOT1 is known to the tree alone, so its absence shows that nothing came from the index,
    // while BIG comes from its record.
    EXPECT_EQ(r.out.find("SLOT1"), std::string::npos) << r.out;
  }
  // Read back only after all the commands have run, so a rewrite by any one of them would show.
  std::ifstream in(index, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(4096, 'x'));
}

}  // namespace
}  // namespace dk
