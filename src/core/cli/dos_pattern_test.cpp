#include "cli/dos_pattern.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

// Entry names are the 11 bytes of a catalog record: 8 name, 3 extension.
TEST(DosPattern, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* entryName;
    bool matches;
  } cases[] = {
      {"*.COM", "COMMAND COM", true},
      {"*.COM", "COMMAND EXE", false},
      {"*.com", "COMMAND COM", true},  // without regard to case
      {"*.COM", "command com", true},
      {"GAME?.*", "GAME    BAS", true},  // "?" matches the blank of a shorter name
      {"GAME?.*", "GAME1   BAS", true},
      {"GAME?.*", "GAME12  BAS", false},
      {"GAME?.*", "GAMES   ...", true},  // a subdirectory
      {"READ", "READ       ", true},     // no extension typed: any extension
      {"READ", "READ    ME ", true},
      {"READ", "READER     ", false},
      {"READ.", "READ       ", true},  // an empty extension: only names without one
      {"READ.", "READ    ME ", false},
      {"*", "ANYTHINGTXT", true},
      {"*.*", "X          ", true},
      {"A*B.TXT", "AXXXXXXXTXT", true},  // what follows "*" in a part is ignored
      {"A*B.TXT", "B       TXT", false},
      {"??.*", "A       TXT", true},
      {"??.*", "AB      TXT", true},
      {"??.*", "ABC     TXT", false},
      {"LONGFILENAME.TEXT", "LONGFILETEX", true},  // each part cut to its field, as DOS parses it
      {"*.?", "X       C  ", true},
      {"*.?", "X          ", true},
      {"*.?", "X       CO ", false},
      {"\x81*.TXT",
       "\x81"
       "BER    TXT",
       true},  // CP437 bytes match as themselves
      {"*.TXT",
       "\x81"
       "ber    txt",
       true},
      {"?????????", "ABCDEFGHXYZ", true},
  };
  for (const Case& c : cases) {
    std::string problem;
    const std::optional<DosPattern> p = parseDosPattern(c.pattern, problem);
    ASSERT_TRUE(p) << c.pattern << ": " << problem;
    EXPECT_EQ(dosPatternMatches(*p, c.entryName), c.matches)
        << c.pattern << " against '" << c.entryName << "'";
  }
}

TEST(DosPattern, RefusesWhatIsNoFileNamePattern) {
  for (const char* bad : {"", "A B", "A/B", "A\\B", "A:B", "A.B.C", "A;B", "A,B", "A|B", "A\"B", "A\tB"}) {
    std::string problem;
    EXPECT_FALSE(parseDosPattern(bad, problem)) << "'" << bad << "'";
    EXPECT_FALSE(problem.empty()) << "'" << bad << "'";
  }
}

}  // namespace
}  // namespace dk
