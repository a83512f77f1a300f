// The look-up of an exact name: the trigrams a name is narrowed by, counted
// in characters, and the indexes SQLite takes for names too short for one.
#include "deep_index/exact_name_lookup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "deep_index/deep_index.h"
#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

constexpr const char* kTrigramSql = "SELECT rowid FROM entries_text WHERE entries_text MATCH ?1";

TEST(ExactNameLookup, ANameOfThreeCharactersOrMoreIsNarrowedByItsTrigrams) {
  const struct {
    const char* pattern;
    const char* query;
  } cases[] = {
      {"ABC", R"("ABC")"},
      {"abcd", R"("abc" "bcd")"},
      {"SHIFADEG.H", R"("SHI" "FAD" "EG." "G.H")"},
      {"SHIFADEG", R"("SHI" "FAD" "DEG")"},  // a base: its 8.3 names hold these too
      {"my  my  my", R"("my " " my" "  m")"},
      // Characters, not bytes: the trigram index reads UTF-8.
      {"\xC3\x84"
       "BC.TXT",
       "\"\xC3\x84"
       "BC\" \".TX\" \"TXT\""},
      {"日本語のファイル", R"("日本語" "のファ" "ァイル")"},
      {"a\"b", R"("a""b")"},
      // No trigram spans a byte of no character (nor an overlong form): a
      // name the pattern matches need not hold it.
      {"\xFF"
       "AB\xFF"
       "CDE",
       R"("CDE")"},
      {"\xC0\x81"
       "ABC",
       R"("ABC")"},
      // At most eight, spread over the name.
      {"abcdefghijklmnopqrstuvwxyz0123", R"("abc" "def" "ghi" "jkl" "pqr" "stu" "vwx" "yz0")"},
      {"abcdefghijklmnopqrstuvwxyz012345678", R"("abc" "def" "jkl" "mno" "stu" "vwx" "123" "456")"},
  };
  for (const auto& c : cases) {
    const ExactNameLookup l = exactNameLookup(NamePattern(c.pattern));
    EXPECT_EQ(l.sql, kTrigramSql) << c.pattern;
    EXPECT_EQ(l.binds, std::vector<std::string>{c.query}) << c.pattern;
  }
}

TEST(ExactNameLookup, MalformedUtf8WithoutARunOfThreeReadsEveryEntry) {
  for (const char* pattern : {"\xFF",
                              "AB\xC0\x80"
                              "CD",
                              "\xED\xA0\x80"
                              "X"}) {
    const ExactNameLookup l = exactNameLookup(NamePattern(pattern));
    EXPECT_EQ(l.sql, "SELECT id FROM entries") << pattern;
    EXPECT_TRUE(l.binds.empty());
  }
}

// What SQLite does with each look-up in a file of today's schema: the
// partial indexes on short names are taken (their conditions match the
// schema's), and nothing reads every entry.
TEST(ExactNameLookup, ShortNamesAreLookedUpInTheirOwnIndexesAndLongerOnesInTheTrigramIndex) {
  TempDir dir;
  FaultyHostFiles host;
  const std::string catalog = dir.path() + "/DKEEPFIL.TST";
  {
    std::unique_ptr<DeepIndex> index;
    ASSERT_TRUE(DeepIndex::open(host, catalog, true, index).isOk());
    IndexedDiskette t;
    t.label = "T";
    IndexedEntry e;
    e.name = "A.TXT";
    t.entries.push_back(e);
    ASSERT_TRUE(index->addTrees({{DisketteKey{1, 1}, t}}).isOk());
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DeepIndex::pathFor(catalog).c_str(), &db), SQLITE_OK);
  auto plan = [&](const char* pattern) {
    const ExactNameLookup l = exactNameLookup(NamePattern(pattern));
    sqlite3_stmt* q = nullptr;
    std::string out;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + l.sql).c_str(), -1, &q, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    for (size_t i = 0; i < l.binds.size(); ++i)
      sqlite3_bind_text(q, static_cast<int>(i + 1), l.binds[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW)
      out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 3))) + "; ";
    sqlite3_finalize(q);
    return out;
  };
  for (const char* pattern : {"A", "ab", "A.", "é"}) {
    const std::string p = plan(pattern);
    EXPECT_NE(p.find("INDEX entries_short_name ("), std::string::npos) << pattern << ": " << p;
    EXPECT_NE(p.find("INDEX entries_short_long_name ("), std::string::npos) << pattern << ": " << p;
    EXPECT_EQ(p.find("SCAN"), std::string::npos) << pattern << ": " << p;
  }
  for (const char* pattern : {"ABC", "SHIFADEG.H", "letter to grandma.txt"}) {
    const std::string p = plan(pattern);
    EXPECT_NE(p.find("VIRTUAL TABLE INDEX"), std::string::npos) << pattern << ": " << p;
  }
  sqlite3_close(db);
}

}  // namespace
}  // namespace dk
