/*
 * Checks ToCharsetGroup, which converts UTF-8 text into a charset group's code page and reports
 * how many characters it transliterated, how many it lost and whether it cut the result. Results
 * are turned back into UTF-8 through the group's code page and compared with readable
 * expectations. FitsGroup is checked on a name that fits one group but not another.
 */
#include <gtest/gtest.h>

#include "platform/codepage.hpp"
#include "tools/compiler/text_convert.hpp"

namespace {

using compiler::ToCharsetGroup;

// Decodes converted bytes with the same group's code page, so every expectation can be written as
// UTF-8.
std::string Back(std::string const & text, int group) {
  return platform::ToUtf8(text, platform::CodePageForCharsetGroup(group));
}

TEST(TextConvert, CodePagesKeepWhatTheyHoldAndSpellTheRest) {
  struct {
    char const * utf8;
    int group;
    char const * expected;  // UTF-8 of the converted text
    // Counts are per source character: "Łódź" in group 1 respells Ł and ź (2), while ó exists in
    // the group and counts as neither.
    int transliterated;
    int lost;
  } const cases[] = {
      {"Szőlő utca", 2, "Szőlő utca", 0, 0},     // Hungarian keeps ő and ű in group 2
      {"Hűvös utca", 2, "Hűvös utca", 0, 0},
      {"Szőlő utca", 1, "Szölö utca", 2, 0},     // the nearest letter of Latin-1
      {"Straße", 2, "Straße", 0, 0},
      {"Łódź", 1, "Lódz", 2, 0},
      {"Москва", 1, "Moskva", 6, 0},
      {"Москва", 5, "Москва", 0, 0},
      {"Αθήνα", 7, "Αθήνα", 0, 0},
      {"l’Església", 1, "l'Església", 1, 0},
      {"東京", 1, "??", 0, 2},
      {"bad \xFF byte", 1, "bad ? byte", 0, 1},
  };
  // None of these names reach the length limit, so truncated stays false in every case.
  for (auto const & c : cases) {
    auto const r = ToCharsetGroup(c.utf8, c.group);
    EXPECT_EQ(Back(r.text, c.group), c.expected) << c.utf8;
    EXPECT_EQ(r.transliterated, c.transliterated) << c.utf8;
    EXPECT_EQ(r.lost, c.lost) << c.utf8;
    EXPECT_FALSE(r.truncated);
  }
}

TEST(TextConvert, LongNamesAreCutToTheFormatsLimit) {
  // 70 single-byte letters, 7 more than the 63-byte limit.
  std::string const longName(70, 'a');
  auto const r = ToCharsetGroup(longName, 1);
  EXPECT_EQ(r.text.size(), 63u);
  EXPECT_TRUE(r.truncated);
  // A multi-letter spelling at the end is cut, never overflows.
  auto const s = ToCharsetGroup(std::string(62, 'a') + "Щ", 1);
  // 62 letters plus a multi-letter spelling would go past 63 bytes, so the result is cut at
  // exactly 63.
  EXPECT_EQ(s.text.size(), 63u);
  EXPECT_TRUE(s.truncated);
  // ő exists in group 2 but not in group 1, the same fact the conversion cases above show.
  EXPECT_TRUE(compiler::FitsGroup("Kőszirt", 2));
  EXPECT_FALSE(compiler::FitsGroup("Kőszirt", 1));
}

}  // namespace
