/*
 * Tests for LanguageDatabase, which lists the languages found in LANG files under the home
 * directory, loads one language's texts per block, and looks up keys with the key itself as the
 * fallback. Each test writes its files into a temporary device, so home-directory lookup and
 * SettingsStore see a fresh tree. Create must be called before lookups can find texts;
 * SelectLanguage and SelectBlock then switch the active texts.
 */
#include "core/language_database.hpp"

#include <gtest/gtest.h>

#include "core/settings_store.hpp"
#include "support/temp_device.hpp"

namespace {

using core::LanguageDatabase;

// The file mixes good lines with comment lines, a line outside any block, an unnamed block, a
// duplicated key, a value with no closing quote and a line whose code has extra letters, all with
// CR LF endings. Each such line maps to one expected lookup below.
constexpr char const * kTwoLanguages =
    "; texts of the test\r\n"
    "<LANGUAGES>\r\n"
    "lang=HU,Magyar\r\n"
    "  lang=EN,English  \r\n"
    "</LANGUAGES>\r\n"
    "<BLOCK>\r\n"
    "HU=\"elso\" \"general block\"\r\n"
    "name=TRACKMANAGER\r\n"
    "HU=\"Hiba:\" \"Hiba t\xF6rt\xE9nt:\"\r\n"
    "EN=\"Hiba:\" \"Error:\"\r\n"
    "EN=\"sorok\" \"one\\ntwo\\rthree\\tfour\\x\\\"\r\n"
    ";EN=\"Hiba:\" \"commented out\"\r\n"
    "EN=\"twice\" \"first\"\r\n"
    "EN=\"twice\" \"second\"\r\n"
    "EN=\"no quotes here\r\n"
    "ENX \"prefix\" = \"code is a prefix\"\r\n"
    "</BLOCK>\r\n"
    "EN=\"outside\" \"not in a block\"\r\n"
    "<BLOCK>\r\n"
    "EN=\"carried\" \"block name carries over\"\r\n"
    "name=WEATHER\r\n"
    "\tEN = \"Hiba:\"  \"Weather error\"\t\r\n"
    "</BLOCK>\r\n";

class LanguageDatabaseTest : public testing::Test {
protected:
  // The LANG directory sits under the "Quilmar K7" home directory on the temporary device.
  void WriteLang(std::string const & name, std::string_view content) {
    device.WriteFile(device.HostPath("Quilmar K7/LANG/" + name), content);
  }
  testing_support::TempDevice device;
};

// Without any LANG file, every lookup returns its key, and Create still settles the default
// language.
TEST_F(LanguageDatabaseTest, WithoutLanguageFilesEveryKeyIsItsOwnText) {
  LanguageDatabase db;
  EXPECT_EQ(db.Lookup("Hiba:"), "Hiba:");
  db.Create();
  EXPECT_TRUE(db.Languages().empty());
  EXPECT_FALSE(db.IsLoaded());
  EXPECT_FALSE(db.SelectBlock("TRACKMANAGER"));
  EXPECT_EQ(db.Lookup("Hiba:"), "Hiba:");
  // HU is the default code, and Create also stores it in the LANG setting checked two lines below.
  EXPECT_EQ(db.CurrentCode(), "HU");
  EXPECT_EQ(db.Home(), "/Quilmar K7/");
  EXPECT_EQ(core::SettingsStore().GetText("LANG"), "HU");
  EXPECT_EQ(db.Status(), "n/a");
}

// The LANG setting is written before Create, so English is loaded at start.
TEST_F(LanguageDatabaseTest, BlocksKeysEscapesAndDuplicates) {
  WriteLang("test.lang", kTwoLanguages);
  core::SettingsStore().SetText("LANG", "EN");
  LanguageDatabase db;
  db.Create();
  ASSERT_EQ(db.Languages().size(), 2u);
  // Languages are indexed in the order the LANGUAGES section lists them, with surrounding blanks
  // trimmed.
  EXPECT_EQ(db.Languages()[1].code, "EN");
  EXPECT_EQ(db.Languages()[1].displayName, "English");
  EXPECT_EQ(db.Languages()[1].fileName, "test.lang");
  ASSERT_TRUE(db.IsLoaded());
  EXPECT_EQ(db.LoadedName(), "English");

  struct Case {
    char const * block;
    char const * key;
    std::string expected;
  };
  // The "sorok" value shows that an escaped n yields CR, an escaped r yields LF, and an unknown
  // escape such as \x is kept literally. A backslash before the last quote does not escape it. "no
  // quotes here" and "outside" have no loadable text, so they fall back to the key. "prefix" shows
  // that a line whose code starts with EN still counts as English.
  Case const cases[] = {
      {"TRACKMANAGER", "Hiba:", "Error:"},
      {"TRACKMANAGER", "sorok", "one\rtwo\nthree\tfour\\x\\"},
      {"TRACKMANAGER", "twice", "second"},  // the later definition wins
      {"TRACKMANAGER", "no quotes here", "no quotes here"},
      {"TRACKMANAGER", "prefix", "code is a prefix"},
      {"TRACKMANAGER", "outside", "outside"},
      {"TRACKMANAGER", "carried", "block name carries over"},
      {"WEATHER", "Hiba:", "Weather error"},
      {"WEATHER", "twice", "twice"},
  };
  for (Case const & c : cases) {
    ASSERT_TRUE(db.SelectBlock(c.block)) << c.block;
    EXPECT_EQ(db.Lookup(c.key), c.expected) << c.block << " " << c.key;
  }
  // A block the file does not have leaves the current one.
  EXPECT_FALSE(db.SelectBlock("general"));
  // Whether a failed SelectBlock keeps the previous block is checked on the next line.
  EXPECT_FALSE(db.SelectBlock("POISYSTEM"));
  EXPECT_EQ(db.CurrentBlock(), "WEATHER");

  ASSERT_TRUE(db.SelectLanguage("HU"));
  EXPECT_EQ(db.LoadedName(), "Magyar");
  ASSERT_TRUE(db.SelectBlock("TRACKMANAGER"));
  EXPECT_EQ(db.Lookup("Hiba:"), "Hiba t\xF6rt\xE9nt:");
  // The HU text for "sorok" is absent, so the key comes back rather than the English text.
  EXPECT_EQ(db.Lookup("sorok"), "sorok");
  ASSERT_TRUE(db.SelectBlock("WEATHER"));  // the block exists without a HU text
  EXPECT_EQ(db.Lookup("Hiba:"), "Hiba:");
}

// A deflang.dat naming a language overrides the default at Create, is saved into the LANG setting,
// and is then deleted so it applies only once.
TEST_F(LanguageDatabaseTest, DeflangChoosesTheFirstLanguageOnce) {
  WriteLang("test.lang", kTwoLanguages);
  device.WriteFile(device.HostPath("Quilmar K7/deflang.dat"), "EN\r\n");
  LanguageDatabase db;
  db.Create();
  EXPECT_EQ(db.CurrentCode(), "EN");
  EXPECT_EQ(core::SettingsStore().GetText("LANG"), "EN");
  EXPECT_FALSE(std::filesystem::exists(device.HostPath("Quilmar K7/deflang.dat")));
  ASSERT_TRUE(db.SelectBlock("TRACKMANAGER"));
  EXPECT_EQ(db.Lookup("Hiba:"), "Error:");

  // A one-byte file cannot name a language: it is left alone.
  device.WriteFile(device.HostPath("Quilmar K7/deflang.dat"), "E");
  // The second database starts from the stored EN setting, because the one-byte file is ignored.
  LanguageDatabase second;
  second.Create();
  EXPECT_EQ(second.CurrentCode(), "EN");
  EXPECT_TRUE(std::filesystem::exists(device.HostPath("Quilmar K7/deflang.dat")));
}

// A failed SelectLanguage, for any reason, must keep the loaded texts and the selected block.
TEST_F(LanguageDatabaseTest, AFileThatCannotBeLoadedLeavesThePreviousTexts) {
  WriteLang("a.lang", "<LANGUAGES>\nlang=EN,English\n</LANGUAGES>\n<BLOCK>\nname=B\nEN=\"k\" \"v\"\n"
                      "</BLOCK>\n");
  WriteLang("sub/b.lang", "<LANGUAGES>\nlang=DE,Deutsch\nlang=FR\n</LANGUAGES>\n");
  WriteLang("gone.lang", "<LANGUAGES>\nlang=IT,Italiano\n</LANGUAGES>\n");
  core::SettingsStore().SetText("LANG", "EN");
  LanguageDatabase db;
  db.Create();
  ASSERT_EQ(db.Languages().size(), 4u);
  // The FR line has no comma, so it is listed with an empty display name.
  EXPECT_EQ(db.Languages()[3].code, "FR");
  EXPECT_EQ(db.Languages()[3].displayName, "");
  ASSERT_TRUE(db.SelectBlock("B"));
  std::filesystem::remove(device.HostPath("Quilmar K7/LANG/gone.lang"));
  for (char const * code : {"DE", "IT", "XX"}) {
    EXPECT_FALSE(db.SelectLanguage(code)) << code;  // listed in a sub-directory, deleted, unknown
    EXPECT_EQ(db.Lookup("k"), "v") << code;
    EXPECT_EQ(db.CurrentBlock(), "B");
  }
}

// One large English file fills the text table, and twenty small files overflow the language list.
TEST_F(LanguageDatabaseTest, FullDictionariesLeaveTheRestUntranslatedAndTheTableHoldsSixteen) {
  std::string big = "<LANGUAGES>\nlang=EN,English\n</LANGUAGES>\n<BLOCK>\nname=B\n";
  for (int i = 0; i < 1100; ++i)
    big += "EN=\"k" + std::to_string(i) + "\" \"t" + std::to_string(i) + "\"\n";
  big += "</BLOCK>\n";
  WriteLang("big.lang", big);
  for (int i = 0; i < 20; ++i) {
    std::string code = "L" + std::string(1, static_cast<char>('A' + i));
    WriteLang("x" + std::to_string(i + 10) + ".lang",
              "<LANGUAGES>\nlang=" + code + "," + code + "\n</LANGUAGES>\n");
  }
  core::SettingsStore().SetText("LANG", "EN");
  LanguageDatabase db;
  db.Create();
  // Twenty-one files declare languages, but the list stops at kMaxLanguages.
  EXPECT_EQ(db.Languages().size(), LanguageDatabase::kMaxLanguages);
  ASSERT_TRUE(db.SelectBlock("B"));
  EXPECT_EQ(db.Lookup("k0"), "t0");
  EXPECT_EQ(db.Lookup("k1021"), "t1021");  // 1023 texts fit; the key table also holds "blockname:B"
  // Every key after k1021 falls back to itself, because the table has no room left.
  EXPECT_EQ(db.Lookup("k1022"), "k1022");
  EXPECT_EQ(db.Lookup("k1099"), "k1099");
}

// DecodeLanguageEscapes rewrites the buffer in place and returns the new length, which the caller
// uses to shrink the string. An unknown escape keeps its backslash, and the following character is
// examined again. That is why "\\n" gives a backslash followed by CR, and a trailing backslash
// survives.
TEST(LanguageEscapes, DecodeInPlace) {
  struct Case {
    std::string in;
    std::string out;
  };
  Case const cases[] = {
      {"a\\nb", "a\rb"}, {"a\\rb", "a\nb"}, {"\\t", "\t"},     {"\\\\n", "\\\r"},
      {"end\\", "end\\"}, {"\\q", "\\q"},   {"", ""},          {"\\n\\n", "\r\r"},
  };
  for (Case const & c : cases) {
    std::string s = c.in;
    s.resize(core::DecodeLanguageEscapes(s.data(), s.size()));
    EXPECT_EQ(s, c.out) << c.in;
  }
}

}  // namespace
