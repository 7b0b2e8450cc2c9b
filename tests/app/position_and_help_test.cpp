/*
 * Drives the position dialog, the position command and the help command of the main view through a
 * FakeHost, with no window. The host's onPosition callback stands in for the dialog: it sees the
 * texts the view filled in, may overwrite them, and returns OK or Cancel. The view then reads the
 * fields back and decides whether to move the map centre. The help tests place files on the
 * temporary device and check either the xdg-open command line that would be run or the message box
 * shown when no help file exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/help.hpp"
#include "app/position_dialog.hpp"
#include "app_fixture.hpp"
#include "gps/gps_fix.hpp"
#include "platform/message_box.hpp"

namespace {

using app_testing::AppTest;
using app_testing::FakeHost;

// ParseDegrees takes the text and a limit. It accepts an optional sign, surrounding spaces and a
// comma as the decimal point. It refuses values beyond the limit, empty text, inner spaces,
// exponents, nan and inf, trailing characters, a doubled sign and overlong digit runs.
TEST(PositionDialog, ParsesDecimalDegreesWithinTheLimitOnly) {
  struct Case {
    char const * text;
    std::optional<double> value;
  };
  Case const cases[] = {{"47.5", 47.5},       {" -19,25 ", -19.25}, {"+90", 90.0},   {"90.000001", std::nullopt},
                        {"-180.5", std::nullopt}, {"", std::nullopt}, {"4 7", std::nullopt}, {"1e2", std::nullopt},
                        {"nan", std::nullopt}, {"inf", std::nullopt}, {"47.5x", std::nullopt}, {"--5", std::nullopt},
                        {"1234567890123456789012345", std::nullopt}};
  for (Case const & c : cases) {
    auto const v = app::ParseDegrees(c.text, 90.0);
    // The presence of a value is compared first, so the value is only dereferenced when both sides
    // have one.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
    }
  }
  // The limit itself is inside the range: -180 passes with a limit of 180.
  EXPECT_EQ(app::ParseDegrees("-180", 180.0), -180.0);
}

// Each test gets a fresh 240 x 320 view, and `start` holds its centre before any command runs.
class PositionCommand : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    view = std::make_unique<app::CMainView>(&host);
    ASSERT_TRUE(view->Create(240, 320));
    start = view->Projection().Centre();
  }
  // Runs the command with the dialog answering `ok` after the fields were set to these texts.
  void Run(char const * latitude, char const * longitude, bool ok) {
    // The callback keeps Run's arguments by reference, so each Run installs a new one before
    // sending the command. It records the texts the dialog opened with before overwriting them.
    host.onPosition = [&](app::PositionDialog & dialog) {
      opened = {dialog.Latitude(), dialog.Longitude()};
      dialog.Latitude() = latitude;
      dialog.Longitude() = longitude;
      return ok;
    };
    // OnCommand reports the command as handled even when the dialog is cancelled or its input is
    // refused.
    EXPECT_TRUE(view->OnCommand(app::cmd::kPosition));
  }
  FakeHost host;
  std::unique_ptr<app::CMainView> view;
  mapview::MapPoint start{};
  std::pair<std::string, std::string> opened;
};

TEST_F(PositionCommand, OkWithBothCoordinatesCentresTheMapThere) {
  EXPECT_TRUE(view->IsCommandEnabled(app::cmd::kPosition));
  int const renders = view->RenderCount();
  Run("46.253", "20.1414", true);
  EXPECT_EQ(host.positionDialogs, 1);
  // The dialog opens on the current centre.
  EXPECT_NEAR(std::stod(opened.first), start.y / gps::kMapUnitsPerDegree, 1e-5);
  EXPECT_NEAR(std::stod(opened.second), start.x / gps::kMapUnitsPerDegree, 1e-5);
  mapview::MapPoint const centre = view->Projection().Centre();
  EXPECT_EQ(centre.x, gps::DegreesToMapUnits(20.1414));
  EXPECT_EQ(centre.y, gps::DegreesToMapUnits(46.253));
  EXPECT_GT(view->RenderCount(), renders);  // drawn again at the new centre
}

TEST_F(PositionCommand, OkOnTheFieldsAsOpenedKeepsTheCentreExactly) {
  // The texts show the centre rounded to six decimals; reading them back must not move it.
  view->Projection().SetView(mapview::MapPoint{0x0130CCCC, 0x02F80001});
  start = view->Projection().Centre();
  std::string latitudeText;
  host.onPosition = [&](app::PositionDialog & dialog) {
    latitudeText = dialog.Latitude();
    return true;
  };
  view->OnCommand(app::cmd::kPosition);
  EXPECT_EQ(view->Projection().Centre().x, start.x);
  EXPECT_EQ(view->Projection().Centre().y, start.y);
  // Only the edited field is read from its text.
  Run(latitudeText.c_str(), "20.5", true);
  EXPECT_EQ(view->Projection().Centre().y, start.y);
  EXPECT_EQ(view->Projection().Centre().x, gps::DegreesToMapUnits(20.5));
}

TEST_F(PositionCommand, CancelZeroOrUnreadableCoordinatesLeaveTheCentre) {
  struct Case {
    char const * latitude;
    char const * longitude;
    bool ok;
  };
  // Zero is refused in either field, whether written "0" or "0.0", and so is 0.0000001. Also
  // refused: unreadable or empty text, 91 degrees of latitude, and Cancel.
  Case const cases[] = {{"46.253", "20.1414", false}, {"0", "20.1414", true},  {"46.253", "0.0", true},
                        {"46.253", "abc", true},      {"91", "20.1414", true}, {"46.253", "", true},
                        {"0.0000001", "20.1414", true}};
  for (Case const & c : cases) {
    Run(c.latitude, c.longitude, c.ok);
    EXPECT_EQ(view->Projection().Centre().x, start.x) << c.latitude << " " << c.longitude;
    EXPECT_EQ(view->Projection().Centre().y, start.y) << c.latitude << " " << c.longitude;
  }
  // The dialog opens for every case, including those whose input is then ignored.
  EXPECT_EQ(host.positionDialogs, static_cast<int>(std::size(cases)));
}

TEST_F(PositionCommand, DialogTextsComeFromTheLanguageFiles) {
  struct Case {
    char const * language;  // nullptr: no language database
    char const * title;     // UTF-8
    char const * latitude;
    char const * longitude;
    char const * cancel;
  };
  // Without a language database the dialog shows the same texts as HU.
  Case const cases[] = {{nullptr, "Pozíció", "Szélesség:", "Hosszúság:", "Mégse"},
                        {"HU", "Pozíció", "Szélesség:", "Hosszúság:", "Mégse"},
                        {"EN", "Position", "Latitude:", "Longitude:", "Cancel"}};
  for (Case const & c : cases) {
    if (c.language != nullptr) {
      ASSERT_TRUE(view->Language().SelectLanguage(c.language));
    }
    app::PositionDialog const dialog(start, c.language != nullptr ? &view->Language() : nullptr);
    std::string const name = c.language != nullptr ? c.language : "none";
    EXPECT_EQ(platform::ToUtf8(dialog.Title()), c.title) << name;
    EXPECT_EQ(platform::ToUtf8(dialog.LatitudeLabel()), c.latitude) << name;
    EXPECT_EQ(platform::ToUtf8(dialog.LongitudeLabel()), c.longitude) << name;
    // The OK text is compared without conversion and is never translated.
    EXPECT_EQ(dialog.OkText(), "OK") << name;
    EXPECT_EQ(platform::ToUtf8(dialog.CancelText()), c.cancel) << name;
  }
  // The view opens the dialog in its current language.
  std::string title;
  // The loop selected EN last, so the view's own dialog opens in English.
  host.onPosition = [&](app::PositionDialog & dialog) {
    title = dialog.Title();
    return false;
  };
  EXPECT_TRUE(view->OnCommand(app::cmd::kPosition));
  EXPECT_EQ(title, "Position");
}

class HelpCommand : public AppTest {};

TEST_F(HelpCommand, WithoutAHelpFileTellsThatNoneIsInstalled) {
  // A directory of the help file's name is no help file.
  device.WriteFile(device.HostPath("Quilmar K7/help/index.html/x"), "");
  EXPECT_FALSE(app::HelpViewerArguments("/Quilmar K7/"));
  FakeHost host;
  app::CMainView view(&host);
  ASSERT_TRUE(view.Create(240, 320));
  // The text in the interface language; the English key is the text without a translation.
  struct Case {
    char const * language;
    std::string text;
  };
  // The HU text is built with platform::FromUtf8, while the English message is the untranslated
  // key itself.
  Case const cases[] = {{"HU", platform::FromUtf8("Nincs telepítve súgó.")}, {"EN", "No help is installed."}};
  for (Case const & c : cases) {
    ASSERT_TRUE(view.Language().SelectLanguage(c.language));
    // A new capture in each pass, so the count covers only that pass's message box.
    platform::MessageBoxCapture boxes;
    EXPECT_TRUE(view.OnCommand(app::cmd::kHelp));
    ASSERT_EQ(boxes.Count(), 1u) << c.language;
    EXPECT_EQ(boxes.Boxes()[0].text, c.text) << c.language;
  }
  platform::MessageBoxCapture boxes;
  // OpenHelp without a view shows the untranslated kNoHelpText.
  EXPECT_FALSE(app::OpenHelp("/Quilmar K7/"));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, app::kNoHelpText);
}

TEST_F(HelpCommand, OpensTheFirstHelpFileOfTheHomeWithXdgOpen) {
  device.WriteFile(device.HostPath("Quilmar K7/Help/index.html"), "<html></html>");
  auto arguments = app::HelpViewerArguments("/Quilmar K7/");
  ASSERT_TRUE(arguments);
  EXPECT_EQ(*arguments, (std::vector<std::string>{"xdg-open", device.HostPath("Quilmar K7/Help/index.html").string()}));
  // The device's own help file comes first; the home without its final slash is the same home.
  device.WriteFile(device.HostPath("Quilmar K7/Help/MainHelp.htc"), "help");
  arguments = app::HelpViewerArguments("/Quilmar K7");
  ASSERT_TRUE(arguments);
  EXPECT_EQ(arguments->at(1), device.HostPath("Quilmar K7/Help/MainHelp.htc").string());
}

}  // namespace
