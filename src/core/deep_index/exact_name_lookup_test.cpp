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

TEST(ExactNameLookup, ANameOfThreeCharactersOrMoreIsNarrowedByItsTrigrams) {
  using V = std::vector<std::string>;
  const struct {
    const char* pattern;
    V grams;
  } cases[] = {
      {"ABC", {"ABC"}},
      {"abcd", {"abc", "bcd"}},
      // Every trigram while there are eight or fewer, each once.
      {"SHIFADEG.H", {"SHI", "HIF", "IFA", "FAD", "ADE", "DEG", "EG.", "G.H"}},
      {"SHIFADEG", {"SHI", "HIF", "IFA", "FAD", "ADE", "DEG"}},  // a base: its 8.3 names hold these too
      {"my  my  my", {"my ", "y  ", "  m", " my"}},
      // Characters, not bytes: the trigram index reads UTF-8.
      {"ÄBC.TXT", {"ÄBC", "BC.", "C.T", ".TX", "TXT"}},
      {"日本語のファイル", {"日本語", "本語の", "語のフ", "のファ", "ファイ", "ァイル"}},
      // No trigram spans a byte of no character (nor an overlong form): a
      // name the pattern matches need not hold it.
      {"\xFF"
       "AB\xFF"
       "CDE",
       {"CDE"}},
      {"\xC0\x81"
       "ABC",
       {"ABC"}},
      // Else those side by side, at most eight, spread over the name.
      {"abcdefghijklmnopqrstuvwxyz0123", {"abc", "def", "ghi", "jkl", "pqr", "stu", "vwx", "yz0"}},
      {"abcdefghijklmnopqrstuvwxyz012345678", {"abc", "def", "jkl", "mno", "stu", "vwx", "123", "456"}},
      {"AB", {}},
      {"\xC3\xA9\xC3\xA9", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(exactNameTrigrams(NamePattern(c.pattern)), c.grams) << c.pattern;
}

// An index of one tree of the names given, opened by SQLite alone.
struct LookupFixture : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  sqlite3* db = nullptr;

  void make(const std::vector<std::string>& names) {
    const std::string catalog = dir.path() + "/DKEEPFIL.TST";
    {
      std::unique_ptr<DeepIndex> index;
      ASSERT_TRUE(DeepIndex::open(host, catalog, true, index).isOk());
      IndexedDiskette t;
      for (const std::string& n : names) {
        IndexedEntry e;
        e.name = n;
        t.entries.push_back(e);
      }
      ASSERT_TRUE(index->addTrees({{DisketteKey{1, 1}, t}}).isOk());
    }
    ASSERT_EQ(sqlite3_open(DeepIndex::pathFor(catalog).c_str(), &db), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db); }

  ExactNameLookup lookup(const char* pattern) {
    ExactNameLookup l;
    EXPECT_TRUE(exactNameLookup(db, NamePattern(pattern), l)) << sqlite3_errmsg(db);
    return l;
  }
  // What SQLite does with the look-up: one line for each step.
  std::string plan(const char* pattern) {
    const ExactNameLookup l = lookup(pattern);
    sqlite3_stmt* q = nullptr;
    std::string out;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + l.sql).c_str(), -1, &q, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(q) == SQLITE_ROW)
      out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 3))) + "; ";
    sqlite3_finalize(q);
    return out;
  }
};

TEST_F(LookupFixture, ANameIsLookedUpByItsRarestTrigrams) {
  // Of 200 names, AAA in every one, BBB in every 2nd, DDD in every 4th, CCC in every 8th.
  std::vector<std::string> names;
  names.reserve(200);
  for (int i = 0; i < 200; ++i)
    names.push_back(std::string("AAA") + (i % 2 == 0 ? "BBB" : "") + (i % 4 == 0 ? "DDD" : "") +
                    (i % 8 == 0 ? "CCC" : "") + std::to_string(i));
  make(names);
  const ExactNameLookup l = lookup("aaabbbcccddd");
  EXPECT_EQ(l.sql, "SELECT rowid FROM entries_text WHERE entries_text MATCH ?1");
  EXPECT_EQ(l.binds, std::vector<std::string>{R"("ccc" "ddd" "bbb")"});
  // A trigram no name holds is enough alone; so is one few names hold.
  EXPECT_EQ(lookup("aaabbbxyzddd").binds, std::vector<std::string>{R"("xyz")"});
  EXPECT_EQ(lookup("AAA199").binds, std::vector<std::string>{R"("199")"});
}

TEST_F(LookupFixture, MalformedUtf8WithoutARunOfThreeReadsEveryEntry) {
  make({"A.TXT"});
  for (const char* pattern : {"\xFF",
                              "AB\xC0\x80"
                              "CD",
                              "\xED\xA0\x80"
                              "X"}) {
    const ExactNameLookup l = lookup(pattern);
    EXPECT_EQ(l.sql, "SELECT id FROM entries") << pattern;
    EXPECT_TRUE(l.binds.empty());
  }
}

// The partial indexes on short names are taken (their conditions are the
// schema's), and nothing reads every entry.
TEST_F(LookupFixture, ShortNamesAreLookedUpInTheirOwnIndexesAndLongerOnesInTheTrigramIndex) {
  make({"A.TXT"});
  for (const char* pattern : {"A", "ab", "A.", "é"}) {
    const std::string p = plan(pattern);
    EXPECT_NE(p.find("INDEX entries_short_name ("), std::string::npos) << pattern << ": " << p;
    EXPECT_NE(p.find("INDEX entries_short_long_name ("), std::string::npos) << pattern << ": " << p;
    EXPECT_EQ(p.find("SCAN"), std::string::npos) << pattern << ": " << p;
  }
  for (const char* pattern : {"ABC", "SHIFADEG.H", "letter to grandma.txt"}) {
    const std::string p = plan(pattern);
    EXPECT_EQ(p.rfind("SCAN entries_text VIRTUAL TABLE INDEX", 0), 0u) << pattern << ": " << p;
  }
}

}  // namespace
}  // namespace dk
