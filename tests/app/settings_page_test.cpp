/*
 * Exercises SettingsPage, which turns settings into selectable lists with texts from the language
 * database. Open fills each list from the stored value or the table's default. Select changes a
 * list, and Close asks one question through a callback. Only a yes stores every list into the
 * SettingsStore and switches the language. The last test shows the main view rereading its options
 * after the page has saved.
 */
#include "app/settings_page.hpp"

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app_fixture.hpp"

namespace {

using app_testing::AppTest;
using app_testing::FakeHost;

class SettingsPageTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The language database is built for each test; the test for a missing database passes nullptr
    // instead.
    language.Create();
  }
  std::string Ini() { return device.ReadFile(device.HostPath("Quilmar K7/quilmar_k7.ini")); }
  // The question is counted and answered with `answer`.
  std::function<bool(std::string const &, std::string const &)> Ask(bool answer) {
    // The text and caption are joined with "|", so a single comparison checks both. The answer is
    // fixed when Ask is called.
    return [this, answer](std::string const & text, std::string const & caption) {
      questions.push_back(text + "|" + caption);
      return answer;
    };
  }
  core::LanguageDatabase language;
  core::SettingsStore settings;
  std::vector<std::string> questions;
};

TEST_F(SettingsPageTest, OpensWithStoredPositionsAndTheTablesDefaults) {
  settings.SetText("cfgNightColor", "3");
  // An unset setting opens on the table's default, which is 1 for cfgRouteTollRoad. A stored value
  // is used as is, which is 3 for cfgNightColor.
  settings.SetText("cfgRouteFerry", "9");  // out of range: the first entry
  app::SettingsPage page(&language, settings);
  ASSERT_TRUE(page.Open());
  struct Expect {
    char const * setting;
    int selected;
    std::size_t entries;
  };
  for (Expect e : {Expect{"cfgRouteTollRoad", 1, 2}, Expect{"cfgRouteFerry", 0, 2}, Expect{"cfgDisplayMode", 0, 2},
                   Expect{"cfgAutoSaveTrack", 0, 3}, Expect{"cfgNightColor", 3, 5}, Expect{"cfgNavMode", 0, 5}}) {
    auto const & list = page.Lists()[page.ListOf(e.setting)];
    EXPECT_EQ(list.selected, e.selected) << e.setting;
    EXPECT_EQ(list.entries.size(), e.entries) << e.setting;
  }
  // Texts are the translations of the block "SETTINGS".
  auto const & night = page.Lists()[page.ListOf("cfgNightColor")];
  EXPECT_EQ(night.entries[0], platform::FromUtf8("Vörös"));
  auto const & languages = page.Lists()[app::SettingsPage::kLanguageList];
  ASSERT_EQ(languages.entries.size(), 2u);
  // The language list opens on the current language, which is HU here, shown by its own name.
  EXPECT_EQ(languages.entries[languages.selected], "Magyar");
  EXPECT_EQ(page.Title(), platform::FromUtf8("Quilmar beállítások:"));
}

TEST_F(SettingsPageTest, UntouchedAsksNothingAndWritesNothing) {
  settings.Flush();
  std::string const before = Ini();
  app::SettingsPage page(&language, settings);
  ASSERT_TRUE(page.Open());
  // Close returns false and asks nothing when no list was changed. The ini file stays byte for
  // byte the same after the next Flush.
  EXPECT_FALSE(page.Close(Ask(true)));
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(settings.GetText("cfgAutoSaveTrack").has_value());
  settings.Flush();
  EXPECT_EQ(Ini(), before);
}

TEST_F(SettingsPageTest, PreciseTrackSavingStoresTwoAndNoLeavesEverything) {
  // The "no" pass runs first on the same store and must leave it empty, so the "yes" pass starts
  // from the same state.
  for (bool yes : {false, true}) {
    questions.clear();
    app::SettingsPage page(&language, settings);
    ASSERT_TRUE(page.Open());
    page.Select(page.ListOf("cfgAutoSaveTrack"), 2);  // "Precíziós"
    EXPECT_EQ(page.Lists()[page.ListOf("cfgAutoSaveTrack")].entries[2], platform::FromUtf8("Precíziós"));
    EXPECT_EQ(page.Close(Ask(yes)), yes);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], platform::FromUtf8("Menti a változásokat?|Beállítások:"));
    if (!yes) {
      EXPECT_FALSE(settings.GetText("cfgAutoSaveTrack").has_value());
      EXPECT_FALSE(settings.GetText("cfgDisplayMode").has_value());
      continue;
    }
    EXPECT_EQ(settings.GetText("cfgAutoSaveTrack"), "2");
    // A missing display mode showed "Normál" and is now stored as "0".
    EXPECT_EQ(settings.GetText("cfgDisplayMode"), "0");
    EXPECT_EQ(settings.GetText("LANG"), "HU");
    ASSERT_TRUE(settings.Flush());
    // In the file the key is lower case, and both key and value are quoted.
    EXPECT_NE(Ini().find("\"cfgautosavetrack\"=\"2\""), std::string::npos);
  }
}

TEST_F(SettingsPageTest, ChoosingALanguageSwitchesIt) {
  app::SettingsPage page(&language, settings);
  ASSERT_TRUE(page.Open());
  auto const & languages = page.Lists()[app::SettingsPage::kLanguageList];
  // The order of the language entries is not assumed; the English index is looked up.
  int const english = languages.entries[0] == "English" ? 0 : 1;
  page.Select(app::SettingsPage::kLanguageList, english);
  ASSERT_TRUE(page.Close(Ask(true)));
  EXPECT_EQ(settings.GetText("LANG"), "EN");
  // Closing with a yes switches the language database itself, so SETTINGS lookups now return
  // English.
  EXPECT_EQ(language.CurrentCode(), "EN");
  ASSERT_TRUE(language.SelectBlock("SETTINGS"));
  EXPECT_EQ(language.Lookup(platform::FromUtf8("Tárol")), "Save");
}

TEST_F(SettingsPageTest, WithoutALanguageDatabaseThePageDoesNotOpen) {
  app::SettingsPage page(nullptr, settings);
  EXPECT_FALSE(page.Open());
}

TEST_F(SettingsPageTest, TheViewReadsItsOptionsAfterThePage) {
  FakeHost host;
  app::CMainView view(&host);
  ASSERT_TRUE(view.Create(240, 320));
  // The page saves through the view's own settings, and the view applies the new display mode
  // without a restart.
  EXPECT_TRUE(view.DisplayQuality());  // a missing key means the anti-aliased quality
  host.onPage = [](app::SettingsPage & page) {
    page.Select(page.ListOf("cfgDisplayMode"), 0);
    page.Save();
  };
  view.OnCommand(app::cmd::kSettings);
  EXPECT_EQ(host.pages, 1);
  EXPECT_EQ(view.Settings().GetText("cfgDisplayMode"), "0");
  EXPECT_FALSE(view.DisplayQuality());
}

}  // namespace
