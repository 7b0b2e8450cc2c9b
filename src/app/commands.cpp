/*
 * Builds the menu bar as constant tables: each popup is an array of MenuEntry items, and kBar
 * lists the six popups in display order. MenuBar hands out a span over kBar, so callers can walk
 * popups and entries without copying. Every array has static storage, so the spans stay valid for
 * the whole run. An entry with id 0 and empty text is a separator. The other texts are either
 * language keys or literal menu captions, which the frame passes through the language database
 * before drawing.
 */
#include "app/commands.hpp"

#include <array>

namespace app {
namespace {

// Seven entries with two separators; the frame queues the chosen id and the view handles it on a
// later loop pass.
constexpr MenuEntry kFile[] = {{cmd::kSearchAddress, "search:addr"}, {cmd::kSearchPoi, "search:poi"},
                               {0, ""},
                               {cmd::kSettings, "Beállítások"},  {cmd::kAbout, "Névjegy..."},
                               {0, ""},
                               {cmd::kExit, "Kilép"}};
// Sixteen entries in three groups, separated by two id-0 items.
constexpr MenuEntry kView[] = {{cmd::kNavigationPanel, "Navigáció"}, {cmd::kCompass, "v:compass"},
                               {cmd::kGpsScreen, "GPS adatok"},     {cmd::kNight, "v:night"},
                               {cmd::kWeather, "v:weather"},        {cmd::kLabels, "Feliratok"},
                               {0, ""},
                               {cmd::kZoomIn, "Közelít"},           {cmd::kZoomOut, "Távolít"},
                               {cmd::kPanWest, "Nyugat"},           {cmd::kPanEast, "Kelet"},
                               {cmd::kPanNorth, "Észak"},           {cmd::kPanSouth, "Dél"},
                               {0, ""},
                               {cmd::kPosition, "Pozíció..."},      {cmd::kRefresh, "Frissít"}};
constexpr MenuEntry kPoi[] = {{cmd::kPoiSetup, "Beállítások"},   {cmd::kPoiCollections, "Gyujtemények"},
                              {cmd::kPoiNewCollection, "Új gyüjtemény"}, {cmd::kPoiRecord, "Pont rögzítés"},
                              {cmd::kPoiView, "Megtekint"},     {cmd::kPoiRemove, "Eltávolít"}};
// Eleven entries: the waypoint file pair, the waypoint edits and the track pair, split by two
// separators.
constexpr MenuEntry kRoute[] = {{cmd::kWaypointLoad, "wpt:load"},     {cmd::kWaypointSave, "wpt:save"},
                                {0, ""},
                                {cmd::kWaypointAdd, "Hozzáadás"},     {cmd::kWaypointInsert, "Beszúrás"},
                                {cmd::kWaypointDelete, "Törlés"},     {cmd::kWaypointDeleteAll, "Mindent töröl"},
                                {cmd::kWaypointProperties, "Tulajdonságok"},
                                {0, ""},
                                {cmd::kTrackManager, "Nyomvonal kezelo"}, {cmd::kTrackHide, "Nyom elrejtés"}};
constexpr MenuEntry kNav[] = {{cmd::kRouteStart, "Indulási hely"}, {cmd::kRouteDestination, "Érkezési hely"},
                              {cmd::kRoutePlan, "Útvonalterv"},   {cmd::kSimulation, "Szimuláció"}};
constexpr MenuEntry kGps[] = {{cmd::kGpsSetup, "Beállítás"}, {cmd::kGpsEnable, "Engedélyezés"},
                              {cmd::kFollow, "Követés"},     {cmd::kRotate, "Forgatás"},
                              {cmd::kSmoothMove, "gps:smoothmove"}};

// The double braces initialise the std::array aggregate; each MenuPopup span binds to one of the
// arrays above, whose size comes from its initializer.
constexpr std::array<MenuPopup, 6> kBar = {{{"Fájl", kFile},
                                            {"Nézet", kView},
                                            {"POI", kPoi},
                                            {"Útvonal", kRoute},
                                            {"Nav", kNav},
                                            {"GPS", kGps}}};

}  // namespace

// The span covers all six popups; the view's IsCommandChecked and IsCommandEnabled decide per
// entry how it is drawn.
std::span<MenuPopup const> MenuBar() { return kBar; }

}  // namespace app
