#include "cli/cli_text.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

TEST(CliText, Cp437BytesBecomeTheirUtf8Glyphs) {
  struct Case {
    std::string bytes, utf8;
  } cases[] = {
      {"", ""},
      {"PLAIN TEXT 123", "PLAIN TEXT 123"},
      {"\xc4\xc4", "\u2500\u2500"},
      {"A\xc4"
       "B",
       "A\u2500B"},
      {"NAME\x01", "NAME\u263a"},
      {"\x7f", "\u2302"},
      {std::string("A\0B", 3), "A B"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8FromCp437(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace dk
