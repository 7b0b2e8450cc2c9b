/*
 * Tests for home-directory resolution and SettingsStore, which keeps each setting in the registry
 * and mirrors it into the quilmar_k7.ini text file. The mirror, IniMirror, is loaded when the home
 * directory is resolved. A checksum stored under "_rivutilccd_" tells whether the file changed
 * since the last flush: a changed file overrides the registry at start, while a known file is only
 * read key by key on demand. Flush writes the mirror back, keeps other lines in place, and refuses
 * to shrink a file it could not fully hold.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/crc32.hpp"
#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "core/text.hpp"
#include "platform/codepage.hpp"
#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "support/temp_device.hpp"

namespace {

using core::IniMirror;
using core::SettingsStore;
using testing_support::TempDevice;

std::string const kIni = "Quilmar K7/quilmar_k7.ini";

// Reads a string value under the program's current-user key and converts it from UTF-16;
// "<missing>" marks an absent value.
std::string RegistryText(std::string_view name) {
  auto const v = platform::GetRegistry().ReadString(platform::RegistryRoot::CurrentUser,
                                                    "Software\\QuilmarK7", name);
  return v ? platform::FromUtf16(*v) : "<missing>";
}

TEST(HomeDirectory, TheRootWinsOverCardsAndCardsOverTheCurrentDirectory) {
  struct Case {
    bool inCwd, onCard, inRoot;
    std::string home;
    std::string sddir;
  };
  // Each case says which of the three places hold an ini file, the home directory expected to win,
  // and the card name expected in "sddir" (empty unless a card wins).
  Case const cases[] = {
      {true, false, false, "./", ""},
      {true, true, false, "/SD Card/Quilmar K7/", "SD Card"},
      {true, true, true, "/Quilmar K7/", ""},
      {false, false, true, "/Quilmar K7/", ""},
  };
  for (auto const & c : cases) {
    TempDevice device;
    auto const card = device.Root().parent_path() / "sdcard";
    std::filesystem::create_directories(card);
    // The card directory lies outside the device root and is reached through an "SD Card" symlink
    // in the root.
    std::filesystem::create_directory_symlink(card, device.HostPath("SD Card"));
    if (c.inCwd) device.WriteFile(device.WorkingDirectory() / "quilmar_k7.ini", "\"a\"=\"cwd\"\r\n");
    if (c.onCard) device.WriteFile(card / "Quilmar K7" / "quilmar_k7.ini", "\"a\"=\"card\"\r\n");
    if (c.inRoot) device.WriteFile(device.HostPath(kIni), "\"a\"=\"root\"\r\n");
    // Resolution is repeated for every case on a fresh device, so earlier cases cannot leak in.
    auto const result = core::ResolveHomeDirectory();
    EXPECT_EQ(result.homeDirectory, c.home);
    EXPECT_EQ(core::HomeDirectory(), c.home);
    EXPECT_EQ(RegistryText("sddir"), c.sddir);
    SettingsStore store;
    EXPECT_EQ(store.GetText("homedir"), c.home);
    ASSERT_TRUE(store.Flush());
    // Only the winning file holds "homedir"; the losers are untouched.
    auto const winner = c.home == "./" ? device.WorkingDirectory() / "quilmar_k7.ini"
                        : c.onCard && !c.inRoot ? card / "Quilmar K7" / "quilmar_k7.ini"
                                                : device.HostPath(kIni);
    EXPECT_NE(device.ReadFile(winner).find("\"homedir\"=\"" + c.home + "\""), std::string::npos);
    // When the working directory loses, its file keeps exactly its original line.
    if (c.inCwd && c.home != "./") {
      EXPECT_EQ(device.ReadFile(device.WorkingDirectory() / "quilmar_k7.ini"), "\"a\"=\"cwd\"\r\n");
    }
    if (c.onCard && c.inRoot) {
      EXPECT_EQ(device.ReadFile(card / "Quilmar K7" / "quilmar_k7.ini"), "\"a\"=\"card\"\r\n");
    }
  }
}

TEST(HomeDirectory, WithoutAnySettingsFileTheRegistryOrTheDefaultIsUsed) {
  TempDevice device;
  // With no ini file anywhere and no registry hint, the root home directory is the default.
  EXPECT_EQ(core::ResolveHomeDirectory().homeDirectory, "/Quilmar K7/");
  SettingsStore store;
  store.SetText("cfgSkin", "night");
  ASSERT_TRUE(store.Flush());  // creates the file and its directory
  // Keys are written to the file in lower case, whatever case SetText used.
  EXPECT_NE(device.ReadFile(device.HostPath(kIni)).find("\"cfgskin\"=\"night\""), std::string::npos);
}

class Settings : public testing::Test {
protected:
  void SetUp() override {
    WriteIni("");
    Start();
  }
  // Restarting the device and resolving again reloads the ini mirror, as a program start would.
  void Start() {
    device.Restart();
    core::ResolveHomeDirectory();
  }
  void WriteIni(std::string_view text) { device.WriteFile(device.HostPath(kIni), text); }
  std::string Ini() { return device.ReadFile(device.HostPath(kIni)); }
  TempDevice device;
};

TEST_F(Settings, AKeyOnlyInTheFileIsCopiedToTheRegistryOnFirstRead) {
  std::string const text = "\"homedir\"=\"/Quilmar K7/\"\r\n\"cfgskin\"=\"night\"\r\n";
  WriteIni(text);
  // The registry knows this file (its checksum matches), so nothing is copied at load.
  SettingsStore().WriteRegistryText("_rivutilccd_", core::FormatHex(core::Crc32Mpeg2(text), 8));
  Start();
  EXPECT_EQ(RegistryText("cfgSkin"), "<missing>");
  SettingsStore store;
  EXPECT_EQ(store.GetText("cfgSkin"), "night");
  // The first read found the key only in the file and copied it into the registry.
  EXPECT_EQ(RegistryText("cfgSkin"), "night");
  store.SetText("cfgSkin", "day", true);  // registry only: the second read comes from there
  // Reads prefer the registry once it has the key, so the file's "night" is no longer seen.
  EXPECT_EQ(store.GetText("cfgSkin"), "day");
}

TEST_F(Settings, AFileEditedOnADesktopOverridesTheRegistryAtTheNextStart) {
  SettingsStore store;
  store.SetText("cfgSkin", "day");
  store.SetText("CommPort", "COM3:");
  ASSERT_TRUE(store.Flush());
  // A flush writes "homedir" first, then each key in the order it was first set, each line ending
  // in CR LF.
  EXPECT_EQ(Ini(), "\"homedir\"=\"/Quilmar K7/\"\r\n\"cfgskin\"=\"day\"\r\n\"commport\"=\"COM3:\"\r\n");

  // Appending lines changes the file's checksum, so the next start treats the file as edited.
  WriteIni(Ini() + "\"CFGNAVMODE\"=\"2\"\n\"cfgskin\"=\"night\"\n");  // edited outside
  Start();
  SettingsStore again;
  // Lookup ignores case, and LF-only lines are accepted.
  EXPECT_EQ(again.GetText("cfgNavMode"), "2");  // a key written in capitals is found
  EXPECT_EQ(again.GetNumber("cfgNavMode"), 2);
  EXPECT_EQ(again.GetText("CommPort"), "COM3:");
  // "cfgskin" appears twice; the later "night" replaced the earlier "day" in the registry.
  EXPECT_EQ(RegistryText("cfgSkin"), "night");  // the last line of a key wins
}

TEST_F(Settings, ValuesWithQuotesBackslashesAndLineBreaksRoundTrip) {
  std::string const value = "say \"hi\"\\path\nnext\tcol 'q'\r";
  {
    SettingsStore store;
    store.SetText("cfgNote", value);
    ASSERT_TRUE(store.Flush());
  }
  // The file escapes double and single quotes, backslashes, LF, tab and CR with a backslash and a
  // letter.
  EXPECT_NE(Ini().find("\"cfgnote\"=\"say \\\"hi\\\"\\\\path\\nnext\\tcol \\'q\\'\\r\"\r\n"),
            std::string::npos);
  // Deleting the registry copy forces the read after restart to decode the value from the file.
  platform::GetRegistry().DeleteValue(platform::RegistryRoot::CurrentUser, "Software\\QuilmarK7",
                                      "cfgNote");
  Start();
  EXPECT_EQ(SettingsStore().GetText("cfgNote"), value);
}

TEST_F(Settings, ReplacingAValueKeepsTheOtherLinesInPlace) {
  SettingsStore store;
  store.SetText("a", "1");
  store.SetText("b", "2");
  // "A" matches the existing "a" line, which is rewritten in place even though the value grows.
  store.SetText("A", "longer value");
  store.SetNumber("c", -5);
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(Ini(),
            "\"homedir\"=\"/Quilmar K7/\"\r\n\"a\"=\"longer value\"\r\n\"b\"=\"2\"\r\n\"c\"=\"-5\"\r\n");
  EXPECT_EQ(store.GetNumber("c"), -5);
  // The second argument makes the read use only the registry DWORD, which SetNumber also wrote.
  EXPECT_EQ(store.GetNumber("c", true), -5);  // stored as a DWORD too
}

TEST_F(Settings, NumbersFallBackToTextAndAreWrittenBackAsDwords) {
  WriteIni("\"cfgvoicenav\"=\"  7abc\"\r\n");
  Start();
  SettingsStore store;
  // No DWORD exists yet, so the DWORD-only read fails.
  EXPECT_FALSE(store.GetNumber("cfgVoiceNav", true));
  // The file text "  7abc" is parsed as a decimal with leading blanks skipped and stops at "a",
  // giving 7, which is then stored as a DWORD.
  EXPECT_EQ(store.GetNumber("cfgVoiceNav"), 7);
  EXPECT_EQ(platform::GetRegistry().ReadDword(platform::RegistryRoot::CurrentUser,
                                              "Software\\QuilmarK7", "cfgVoiceNav"),
            7u);
}

TEST_F(Settings, DefaultsOfTheKeyTableAreStoredWhenMarked) {
  SettingsStore store;
  // cfgRouteTollRoad has a default that the key table marks to be stored, so reading it also
  // writes "1".
  EXPECT_EQ(store.GetNumberOrDefault("cfgRouteTollRoad"), 1);
  EXPECT_EQ(store.GetText("cfgRouteTollRoad"), "1");
  EXPECT_EQ(store.GetTextOrDefault("cfgColRoute"), "A0A0FF");
  EXPECT_EQ(store.GetNumberOrDefault("cfgNavMode"), 0);
  EXPECT_FALSE(store.GetText("cfgNavMode"));  // not a stored default
}

TEST_F(Settings, TheFileStaysBelow8192Bytes) {
  SettingsStore store;
  std::string const big(200, 'x');
  int accepted = 0;
  for (int i = 0; i < 60; ++i) {
    store.SetText("k" + std::to_string(i), big);
    // A value counts as accepted only if the mirror took its line.
    accepted += IniMirror::Instance().Find("k" + std::to_string(i)).has_value();
  }
  // Each line is about 210 bytes: 9-byte "homedir" line plus the quotes, equals, 200 characters
  // and CR LF. Roughly 38 fit below 8192, and the rest are turned away.
  EXPECT_GT(accepted, 30);
  EXPECT_LT(accepted, 60);
  EXPECT_LT(IniMirror::Instance().Text().size(), 8192u);
  EXPECT_EQ(store.GetText("k59"), big);  // the registry still received it
  ASSERT_TRUE(store.Flush());
  EXPECT_LT(Ini().size(), 8192u);
}

// Each case wipes the registry and the checksum, so the file is loaded as new and every line it
// can parse is used.
TEST_F(Settings, HostileFilesAreReadSafelyAndNeverCutShort) {
  struct Case {
    std::string name;
    std::string content;
  };
  // The 9000-byte junk line alone exceeds the mirror's limit, so this file can never be fully
  // held.
  std::string const huge = "\"first\"=\"" + std::string(100, 'x') + "\"\r\n" + std::string(9000, 'y') + "\r\n\"last\"=\"2\"\r\n";
  Case const cases[] = {
      {"binary", std::string("\xff\xfe\x00\x01\"k\"=\"v\"\x80\x81", 12)},
      {"nul inside", std::string("\"a\"=\"1\"\r\n\0\"b\"=\"2\"\r\n", 20)},
      {"no quotes", "plainkey=plain value\r\n"},
      {"no equals", "\"lonely\"\r\n=\r\n\"x\"=\r\n"},
      {"unterminated", "\"k\"=\"abc\\"},
      {"huge", huge},
  };
  for (auto const & c : cases) {
    WriteIni(c.content);
    platform::ResetRegistry();
    platform::GetRegistry().DeleteValue(platform::RegistryRoot::CurrentUser,
                                        "Software\\QuilmarK7", "_rivutilccd_");
    Start();
    platform::MessageBoxCapture boxes;
    SettingsStore store;
    store.GetText("anything");
    if (c.name == "no quotes") {
      EXPECT_EQ(store.GetText("plainkey"), "plain value");
    }
    if (c.name == "huge") {
      EXPECT_EQ(store.GetText("first"), std::string(100, 'x'));
      store.SetText("first", "short");  // shrinks the line, so the mirror changes
      // Writing the shrunk mirror would drop file content that was never loaded, so the flush is
      // refused.
      EXPECT_FALSE(store.Flush()) << c.name;
      EXPECT_FALSE(store.Flush());
      EXPECT_EQ(boxes.Count(), 1u);  // said once
      EXPECT_EQ(Ini(), c.content);    // the user's file is never cut down
    } else {
      // Every other file is kept byte for byte, and only the new "homedir" line is appended after
      // it.
      EXPECT_TRUE(store.Flush()) << c.name;  // "homedir" was added; nothing else changed
      EXPECT_TRUE(Ini().starts_with(c.content)) << c.name;
    }
  }
}

TEST_F(Settings, FlushingReplacesTheFileAtomically) {
  WriteIni("\"a\"=\"1\"\r\n");
  Start();
  SettingsStore store;
  store.SetText("b", "2");
  // A read-only home directory: the flush fails and the old file is intact.
  std::filesystem::permissions(device.HostPath("Quilmar K7"), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_exec);
  // A root user can write into the read-only directory, so the failure check only runs otherwise.
  bool const canWriteAnyway = ::geteuid() == 0;  // root ignores permissions
  if (!canWriteAnyway) {
    EXPECT_FALSE(store.Flush());
    // The failed flush keeps its change pending so a later flush can still write it.
    EXPECT_EQ(IniMirror::Instance().PendingChanges(), 1u);
  }
  std::filesystem::permissions(device.HostPath("Quilmar K7"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(IniMirror::Instance().PendingChanges(), 0u);
  EXPECT_EQ(Ini(), "\"a\"=\"1\"\r\n\"homedir\"=\"/Quilmar K7/\"\r\n\"b\"=\"2\"\r\n");
  // A successful flush stores the new file's checksum, so the next start sees the file as
  // unchanged.
  EXPECT_EQ(RegistryText("_rivutilccd_"), core::FormatHex(core::Crc32Mpeg2(Ini()), 8));
  int files = 0;
  for ([[maybe_unused]] auto const & e : std::filesystem::directory_iterator(device.HostPath("Quilmar K7")))
    ++files;
  // Exactly one entry remains in the home directory, so no extra file is left beside the ini after
  // the replace.
  EXPECT_EQ(files, 1);
}

}  // namespace
