// Name patterns as a modern DIR matches them, over long and 8.3 names.
#include "text/name_pattern.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

TEST(NamePattern, MatchesLongAndShortNamesAsAModernDirDoes) {
  struct Case {
    const char* pattern;
    const char* longName;
    const char* shortName;
    bool match;
  };
  const Case cases[] = {
      {"*grandma*", "letter to grandma.txt", "LETTER~1.TXT", true},
      {"*GRANDMA*", "letter to grandma.txt", "LETTER~1.TXT", true},
      {"letter to grandma.txt", "letter to grandma.txt", "LETTER~1.TXT", true},
      {"*1994*", "taxes 1994.xls", "TAXES1~1.XLS", true},
      {"*1994*", "", "COMMAND.COM", false},
      {"*.COM", "", "COMMAND.COM", true},
      {"*.com", "", "COMMAND.COM", true},
      {"*.COM", "", "COMMAND.EXE", false},
      {"SLOT1.DAT", "", "SLOT1.DAT", true},
      {"slot?.dat", "", "SLOT1.DAT", true},
      {"GAME?", "", "GAME1.BAS", true},
      {"GAME?", "", "GAME.BAS", true},
      {"GAME?", "", "GAME12.BAS", false},
      {"GAME?.*", "", "GAME.BAS", true},
      {"GAME?.*", "", "GAME12.BAS", false},
      {"FILE00*", "", "FILE001.TXT", true},
      {"FILE00*", "", "FILE1.TXT", false},
      {"READ", "", "READ.ME", true},
      {"READ", "", "README", false},
      {"GAME.*", "", "GAME", true},
      {"*", "", "ANYTHING", true},
      {"*.*", "", "NOEXT", true},
      {"*.TXT", "notes.txt", "NOTES.TXT", true},
      {"*.TXT", "notes.doc", "NOTES~1.TXT", true},
      {"a*b*c", "axxbyyc", "AXXBYY~1", true},
      {"a*b*c", "axxbyyd", "AXXBYY~1", false},
      {"caf\xC3\xA9*", "caf\xC3\xA9 menu.txt", "CAFMEN~1.TXT", true},
      {"caf?", "caf\xC3\xA9", "CAF~1", true},
      // The longest run is looked for first, without regard to case, in either name.
      {"*.com", "", "COMMAND.COM", true},
      {"*.COM", "old.com", "OLD~1.XYZ", true},
      {"*MAND.C?M", "", "COMMAND.COM", true},
      {"*MAND.C?M", "", "COMMAN.COM", false},
      {"\xC3\x84RGER.*", "", "\xC3\x84RGER.TXT", true},
      {"?RGER.TXT", "", "\xC3\x84RGER.TXT", true},
      {"\xC3\xA4RGER.TXT", "", "\xC3\x84RGER.TXT", false},  // only ASCII letters fold
  };
  for (const Case& c : cases)
    EXPECT_EQ(NamePattern(c.pattern).matches(c.longName, c.shortName), c.match)
        << c.pattern << " on " << c.longName << " / " << c.shortName;
}

TEST(NamePattern, HostileInputTakesBoundedWork) {
  const std::string name(300, 'a');
  const NamePattern p("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(p.matches(name, "AAAAAA~1"));
  EXPECT_EQ(NamePattern("*tax*1985*").literal(), "1985");
  EXPECT_EQ(NamePattern("*grandma*").literal(), "GRANDMA");
}

TEST(NamePattern, TellsWhatAnIndexCanLookUp) {
  // Every literal run is in every name the pattern matches; "GAME.*" matches GAME, without the dot.
  EXPECT_EQ(NamePattern("*tax*1985*").literals(), (std::vector<std::string>{"TAX", "1985"}));
  EXPECT_EQ(NamePattern("GAME.*").literal(), "GAME");
  EXPECT_TRUE(NamePattern("GAME.*").matches("", "GAME"));
  EXPECT_EQ(NamePattern("A?B.TXT").literals(), (std::vector<std::string>{"A", "B.TXT"}));
  EXPECT_TRUE(NamePattern("*").literals().empty());
  EXPECT_TRUE(NamePattern("letter to grandma.txt").isExact());
  EXPECT_EQ(NamePattern("letter to grandma.txt").text(), "letter to grandma.txt");
  EXPECT_FALSE(NamePattern("GAME?").isExact());
  EXPECT_FALSE(NamePattern("*.TXT").isExact());
}

}  // namespace
}  // namespace dk
