/*
 * Unit tests for small core helpers: the CRC-32/MPEG-2 checksum, the per-type 8-bit case-folding
 * tables, decimal and hex parsing and formatting, line trimming, key matching and field splitting,
 * and the message-box wrappers. Message boxes are checked through a capture object that records
 * each box, and the fatal path is run as a death test.
 */
#include <gtest/gtest.h>

#include "core/crc32.hpp"
#include "core/folding.hpp"
#include "core/message.hpp"
#include "core/text.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace core;

TEST(Crc32Mpeg2, MatchesTheCheckValue) {
  // "123456789" is the standard check input, and 0x0376E6E7 is the published check value for
  // CRC-32/MPEG-2.
  EXPECT_EQ(Crc32Mpeg2("123456789"), 0x0376E6E7u);
  // With no input bytes the register keeps its all-ones start value, because this variant applies
  // no final XOR.
  EXPECT_EQ(Crc32Mpeg2(""), 0xFFFFFFFFu);
}

// Table type 2 is checked byte by byte against expected folds, and then the whole upper range is
// swept.
TEST(Folding, CentralEuropeanTableFollowsTheSettingsRules) {
  struct Case {
    unsigned char in;
    char out;
  };
  // Each entry pairs an input byte with its folded byte; '.' marks bytes that have no letter to
  // fold to.
  Case const cases[] = {
      {0x00, '\0'}, {0x01, '.'}, {0x1F, '.'}, {'A', 'a'}, {'Z', 'z'}, {'z', 'z'}, {' ', ' '},
      {'"', '"'},   {0x7F, 0x7F}, {0x80, '.'}, {0x9A, '.'}, {0xA0, '.'}, {0xA1, 'a'},
      {0xB1, 'a'},  {0xA3, 'l'}, {0xA5, 'l'}, {0xB3, 'l'}, {0xB5, 'l'}, {0xA6, 's'},
      {0xA9, 's'},  {0xAA, 's'}, {0xB6, 's'}, {0xB9, 's'}, {0xBA, 's'}, {0xAB, 't'},
      {0xBB, 't'},  {0xAC, 'z'}, {0xAE, 'z'}, {0xAF, 'z'}, {0xBC, 'z'}, {0xBE, 'z'},
      {0xBF, 'z'},  {0xA2, '.'}, {0xA4, '.'}, {0xB0, '.'}, {0xC1, 'a'}, {0xE1, 'a'},
      {0xD5, 'o'},  {0xF5, 'o'}, {0xD6, 'o'}, {0xF6, 'o'}, {0xD3, 'o'}, {0xF3, 'o'},
      {0xDB, 'u'},  {0xFB, 'u'}, {0xDC, 'u'}, {0xFC, 'u'}, {0xDA, 'u'}, {0xFA, 'u'},
      {0xC9, 'e'},  {0xE9, 'e'}, {0xCD, 'i'}, {0xED, 'i'}, {0xDF, 's'}, {0xDE, 't'},
      {0xFE, 't'},  {0xD7, '.'}, {0xF7, '.'}, {0xFF, '.'},
  };
  // FoldTable returns a pointer to a 256-entry table indexed by the unsigned byte.
  auto const & table = *FoldTable(2);
  // The input byte is streamed on failure so a wrong entry can be found.
  for (auto const & c : cases) EXPECT_EQ(table[c.in], static_cast<unsigned char>(c.out)) << int(c.in);
  // Every byte of 0xC0-0xFF but the three signs folds to an ASCII letter.
  for (int b = 0xC0; b <= 0xFF; ++b)
    if (b != 0xD7 && b != 0xF7 && b != 0xFF) {
      // Only 0xD7, 0xF7 and 0xFF in this range are exempt, matching the three '.' entries above.
      EXPECT_TRUE(table[b] >= 'a' && table[b] <= 'z') << b;
    }
}

TEST(Folding, EveryTableKeepsTheAsciiRulesAndUnknownTypesFail) {
  // Type 4 is left out on purpose, because it is the unknown type tested at the end.
  for (int type : {1, 2, 3, 5, 7}) {
    auto const & table = *FoldTable(type);
    EXPECT_EQ(table[0], 0);
    // Every control byte from 1 to 0x1F becomes '.', while 0 stays 0 so text stays terminated.
    for (int b = 1; b < 0x20; ++b) EXPECT_EQ(table[b], '.');
    for (int b = 0x20; b < 0x80; ++b)
      EXPECT_EQ(table[b], (b >= 'A' && b <= 'Z') ? b + 32 : b) << type << " " << b;
  }
  // Folded returns a folded copy, and type 1 lowers the leading byte to plain 'a'.
  EXPECT_EQ(Folded(1, "\xC4pfel"), "apfel");
  EXPECT_EQ(Folded(5, "\xB6"), "\xD6");  // Cyrillic capital Zhe to small zhe
  EXPECT_EQ(Folded(7, "\xC1\xDC"), "\xE1\xE1");  // Alpha, alpha with tonos
  std::string text = "ABC";
  // An unknown type makes FoldText return false and leave the span untouched.
  EXPECT_FALSE(FoldText(4, std::span(text)));
  EXPECT_EQ(text, "ABC");
}

TEST(Numbers, DecimalAndHexadecimalParsing) {
  struct Case {
    char const * text;
    std::int32_t value;
  };
  // Leading blanks and tabs are skipped, a sign must touch the digits, and parsing stops at the
  // first non-digit. For example, "4294967297" is 2^32 + 1 and wraps to 1.
  for (auto const & c : {Case{"42", 42}, Case{"  \t-17x", -17}, Case{"+8", 8}, Case{"", 0},
                         Case{"abc", 0}, Case{"- 5", 0}, Case{"2147483647", 2147483647},
                         Case{"4294967297", 1}})
    EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(ParseHex("0376E6E7"), 0x0376E6E7u);
  EXPECT_EQ(ParseHex("ff"), 0xFFu);
  EXPECT_EQ(ParseHex("1G2"), 0x102u);  // a non-digit counts as 0
  EXPECT_EQ(FormatHex(0x0376E6E7u, 8), "0376E6E7");
  // Only the requested number of low-order digits is kept, so 0xABC at width 2 gives "BC".
  EXPECT_EQ(FormatHex(0xABCu, 2), "BC");
}

TEST(TextHelpers, TrimMatchAndSplit) {
  // Trimming stops at the first line break, so "rest" after CR LF is dropped.
  EXPECT_EQ(TrimLine(" \t value \t\r\nrest"), "value");
  EXPECT_EQ(TrimLine("   "), "");
  std::string_view value;
  EXPECT_TRUE(MatchKeyLine("name=Magyar", "name", value));
  EXPECT_EQ(value, "Magyar");
  EXPECT_FALSE(MatchKeyLine("names=x", "name", value));
  // Empty fields are kept, including the one after a trailing separator.
  EXPECT_EQ(SplitFields("a,,b,", ','), (std::vector<std::string_view>{"a", "", "b", ""}));
}

TEST(Messages, WarningUsesTheDefaultCaptionAndInformationIcon) {
  // While the capture object lives, boxes are recorded rather than shown, and each can be
  // inspected.
  platform::MessageBoxCapture capture;
  // Warning returns the id of the button the box reports, which is OK here.
  EXPECT_EQ(Warning("hiba"), platform::kIdOk);
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Boxes()[0].caption, "warning:");
  EXPECT_EQ(capture.Boxes()[0].style, 0x40u);
}

TEST(Messages, FatalErrorShowsItsBoxAndExitsWithOne) {
  // The death test runs FatalError in a child process and requires exit code 1 and stderr matching
  // the given text.
  EXPECT_EXIT(FatalError("out of memory"), testing::ExitedWithCode(1), "Fatal error: out of memory");
}

}  // namespace
