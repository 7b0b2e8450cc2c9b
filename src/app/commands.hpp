/*
 * Holds the integer ids shared by the menu tables, the frame's command queue and the view's
 * OnCommand, plus the main timer constants and the two menu record types. The ids are plain
 * constants, and only the equality of ids links a menu entry to the command the view runs.
 * MenuPopup refers to its entries through a non-owning span, so the entry arrays must outlive the
 * popup.
 */
#pragma once
// Command identifiers of the menu bar, the buttons and the context menu, and the menu bar.

#include <span>
#include <string_view>

namespace app {

namespace cmd {
// Every menu id here is pushed onto the frame's posted queue when chosen and reaches the view
// through OnCommand.
inline constexpr int kSearchAddress = 32845;
inline constexpr int kSearchPoi = 32812;
inline constexpr int kSettings = 32805;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kNavigationPanel = 32807;
inline constexpr int kCompass = 32839;
inline constexpr int kGpsScreen = 32801;
inline constexpr int kNight = 32840;
inline constexpr int kWeather = 32849;
inline constexpr int kLabels = 32804;
inline constexpr int kPoiSetup = 32823;
inline constexpr int kPoiCollections = 32824;
inline constexpr int kPoiNewCollection = 32825;
inline constexpr int kPoiRecord = 32827;
inline constexpr int kPoiView = 32821;
inline constexpr int kPoiRemove = 32826;
inline constexpr int kWaypointLoad = 32792;
inline constexpr int kWaypointSave = 32793;
inline constexpr int kWaypointAdd = 32787;
inline constexpr int kWaypointInsert = 32817;
inline constexpr int kWaypointDelete = 32788;
inline constexpr int kWaypointDeleteAll = 32809;
inline constexpr int kWaypointProperties = 32791;
inline constexpr int kTrackManager = 32816;
inline constexpr int kTrackHide = 32818;
inline constexpr int kRouteStart = 32828;
inline constexpr int kRouteDestination = 32829;
inline constexpr int kRoutePlan = 32830;
inline constexpr int kZoomIn = 32771;
inline constexpr int kZoomOut = 32772;
inline constexpr int kPanWest = 32783;
inline constexpr int kPanEast = 32784;
inline constexpr int kPanNorth = 32785;
inline constexpr int kPanSouth = 32786;
inline constexpr int kPosition = 32819;
inline constexpr int kRefresh = 32775;
inline constexpr int kGpsSetup = 32798;
inline constexpr int kGpsEnable = 32844;
inline constexpr int kSimulation = 32820;
inline constexpr int kFollow = 32790;
inline constexpr int kRotate = 32799;
inline constexpr int kSmoothMove = 32847;
inline constexpr int kWeatherShow = 32851;
inline constexpr int kWeatherRemove = 32853;
inline constexpr int kHelp = 32810;
// Posted once by CMainFrame::Create, so it is the first command the view receives, before the
// first paint.
inline constexpr int kStartUp = 32780;
inline constexpr int kMenuList = 32832;
inline constexpr int kIgnored[] = {32794, 32795, 32822};
}  // namespace cmd

inline constexpr int kMainTimerId = 65452;
// The frame schedules each view tick this many milliseconds after the previous due time, and after
// a stall longer than four periods it restarts the schedule from the current tick.
inline constexpr int kMainTimerPeriodMs = 125;

struct MenuEntry {
  // A separator is drawn as a line and never queued as a command, so 0 must not be used as a real
  // command id.
  int id = 0;              // 0 = separator
  std::string_view text;   // UTF-8; texts like "search:addr" are language keys
};

// Non-owning: entries must point to storage that lives at least as long as the popup.
struct MenuPopup {
  std::string_view title;
  std::span<MenuEntry const> entries;
};

// The six popups of menu bar 128, in order.
std::span<MenuPopup const> MenuBar();

}  // namespace app
