#pragma once
// CMainView: the navigation screen. It owns the long-lived subsystem objects, runs the 125 ms
// timer, paints the map with its buttons and panels into a 16-bit surface, and turns pen, keys
// and commands into changes of the view. It knows nothing of the window: the frame hands it
// input and presents its surface through ViewHost.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/hud_button_bar.hpp"
#include "app/menu_list.hpp"
#include "app/navigation_panel.hpp"
#include "app/runtime_variables.hpp"
#include "core/file_lib.hpp"
#include "core/language_database.hpp"
#include "core/settings_store.hpp"
#include "draw/control_draw.hpp"
#include "draw/draw_surface.hpp"
#include "draw/font_draw.hpp"
#include "draw/poly_draw.hpp"
#include "gps/gps_receiver.hpp"
#include "gps/gps_setup_page.hpp"
#include "gps/view_hand_over.hpp"
#include "mapview/gps_status_panel.hpp"
#include "mapview/map_projection.hpp"
#include "mapview/map_renderer.hpp"
#include "mapview/vehicle_follow.hpp"

namespace app {

class SettingsPage;
class PositionDialog;

// What the view needs from its window.
class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual void Invalidate() = 0;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  struct MenuItem {
    int id = 0;  // 0 = separator
    std::string text;  // 8-bit interface text
  };
  // Shows the context menu at a view point; the chosen command comes back through OnCommand.
  virtual void ShowContextMenu(std::vector<MenuItem> items, int x, int y) = 0;
  // Runs the settings page modally; returns when it has closed.
  virtual void RunSettingsPage(SettingsPage & page) = 0;
  // Runs the position dialog modally; true when it closed with OK.
  virtual bool RunPositionDialog(PositionDialog & dialog) = 0;
  // Runs the GPS setup page modally; returns when it has closed.
  virtual void RunGpsSetupPage(gps::GpsSetupPage & page) = 0;
  virtual void ShowAbout() = 0;
  virtual void Exit() = 0;
};

// A graticule every 1/64 degree on a plain land colour: the map area when no map database opens.
void DrawGraticule(mapview::MapProjection const & projection, draw::DrawSurface & target);

bool IsHighResolution(int width);

class CMainView {
 public:
  static constexpr std::int32_t kStartCursor = 0x16900000;
  static constexpr int kLongPressTicks = 2;
  static constexpr int kDragThreshold2 = 63;
  static constexpr std::uint32_t kFollowPauseMs = 5000;

  // `openPort` opens the GPS receiver's port (tests put a pseudo-terminal or nothing there).
  explicit CMainView(ViewHost * host, gps::PortOpener openPort = platform::OpenByteSource);
  // Stops the GPS reader thread (releasing it when it waits on the view) before the members go.
  ~CMainView();
  CMainView(CMainView const &) = delete;
  CMainView & operator=(CMainView const &) = delete;

  // The window-create step: surfaces, panel, skins, buttons, options, layout. Posts the start-up
  // command through `postStartUp` (the caller runs it from its queue).
  bool Create(int width, int height, int bitsPerPixel = 16);
  void OnStartUp();  // command 32780

  void OnTimer();
  // The GPS reader thread's message after each RMC: handled on the interface thread while the
  // reader waits. False when no message was waiting. The frame calls it on every loop pass.
  bool DeliverGps();
  void Paint();
  void PenDown(int x, int y);
  void PenMove(int x, int y);
  void PenUp(int x, int y);
  void DoubleTap(int x, int y);
  void KeyDown(int key);
  // Size types as the window reports them: 0 restored, 2 maximised, others ignored.
  void OnSize(int sizeType, int width, int height);
  // True when the view handled (or deliberately ignored) the command.
  bool OnCommand(int id);
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;
  void Relayout();
  void RequestRedraw();
  void ReadOptions();
  void SetDialogOpen(bool open) { m_dialogOpen = open; }
  // Runs a remote command; false (and nothing done) for a text that is not one.
  bool ExecuteRemote(std::string_view text);
  // The view's own remote-command slot; letters arriving in the GPS stream use the fix's.
  std::string & RemoteCommand() { return m_remoteCommand; }

  // State for the frame and for tests.
  draw::DrawSurface const & Screen() const { return m_screen; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool HighResolution() const { return m_highResolution; }
  int NightPalette() const { return m_nightPalette; }
  bool DisplayQuality() const { return m_displayQuality; }
  bool Labels() const { return m_labels; }
  bool NavigationPanelShown() const { return m_navigationPanel; }
  bool ZoomButtonMode() const { return m_zoomButtonMode; }
  bool Following() const { return m_follow; }
  bool FollowingVehicle() const { return m_followingVehicle; }
  bool Rotation() const { return m_rotation; }
  bool SmoothMove() const { return m_smoothMove; }
  bool GpsScreenShown() const { return m_gpsScreen; }
  bool GpsEnabled() const { return m_gpsEnabled; }
  gps::CGpsReceiver & Gps() { return m_gps; }
  // The status text and its colour as the next paint draws it.
  mapview::MapStatus Status() const;
  // Screen pixel of a map point in the picture as last rendered.
  mapview::SubPixel ScreenPixel(mapview::MapPoint p) const;
  int PenState() const { return m_penState; }
  int RedrawCountdown() const { return m_redrawCountdown; }
  std::uint32_t TickCounter() const { return m_ticks; }
  std::uint32_t LastInteraction() const { return m_lastInteraction; }
  mapview::MapPoint Cursor() const { return m_cursor; }
  mapview::MapProjection const & Projection() const { return m_projection; }
  mapview::MapProjection & Projection() { return m_projection; }
  HudButtonBar const & Buttons() const { return m_buttons; }
  NavigationPanel const & Panel() const { return m_panel; }
  MenuList & Menu() { return m_menuList; }
  core::LanguageDatabase & Language() { return m_language; }
  core::SettingsStore & Settings() { return m_settings; }
  RuntimeVariables & Runtime() { return m_runtime; }
  std::string const & Home() const { return m_home; }
  bool Started() const { return m_started; }
  int RenderCount() const { return m_renderCount; }
  bool MapOpen() const { return m_mapOpen; }
  double LastRenderMs() const { return m_lastRenderMs; }
  // Render times of the following steps so far (for --timing).
  std::vector<double> const & FollowRenderTimes() const { return m_followRenderMs; }
  std::vector<ViewHost::MenuItem> ContextMenuItems() const;

 private:
  void RenderMap();
  void ToggleNight();
  void Zoom(bool in);
  void Pan(int px, int py);
  void OpenContextMenu();
  void DrawTopBar();
  void DrawStatusText(gps::GpsFix const & fix);
  void DrawCursorMarker();
  void DrawVehicle(gps::GpsFix const & fix);
  void DrawGpsScreen(gps::GpsFix const & fix, bool active);
  // Centres the map ahead of the vehicle unless the user moved the map in the last 5 s.
  void FollowStep(gps::Prediction const & prediction);
  bool UserPauseRunning(std::uint32_t now) const;
  void TakeRemoteLetter(char letter);
  void SendCommand(int id);
  void Touch();  // renews the interaction time when one is running
  bool InsideMenuOrButtons(int x, int y) const;

  ViewHost * m_host;
  // Members in construction order; destruction runs in reverse.
  core::FileLib m_reader{"default"};
  mapview::MapRenderer m_renderer;
  mapview::MapProjection & m_projection = m_renderer.Projection();
  bool m_mapOpen = false;
  RuntimeVariables m_runtime;
  // The hand-over outlives the receiver: the reader thread may hold it until it has stopped.
  gps::ViewHandOver m_handOver;
  gps::CGpsReceiver m_gps;
  core::SettingsStore m_settings;
  MenuList m_menuList;
  mapview::GpsStatusPanel m_gpsPanel;
  NavigationPanel m_panel;
  core::LanguageDatabase m_language;
  HudButtonBar m_buttons;
  draw::CControlDraw m_skins;
  std::string m_home;

  // Surfaces: the rendered map and the composed screen.
  std::vector<std::uint16_t> m_mapPixels, m_screenPixels;
  draw::DrawSurface m_mapSurface{"view.map"};
  draw::DrawSurface m_screen{"view.screen"};
  draw::CFontDraw m_font;
  draw::CFontDraw m_panelSmallFont, m_panelFont;  // the GPS screen's, at the low resolution
  std::vector<std::uint16_t> m_panelPixels;       // the GPS screen at half size (high resolution)
  draw::DrawSurface m_panelSurface{"view.gps"};
  draw::CPolyDraw m_arrowDraw;

  int m_width = 0, m_height = 0, m_bitsPerPixel = 16;
  bool m_highResolution = false;
  bool m_follow = false, m_rotation = false, m_simulation = false, m_navigationPanel = false;
  bool m_labels = true, m_displayQuality = true, m_savedQuality = true, m_zoomButtonMode = false;
  bool m_compass = false, m_gpsScreen = false, m_smoothMove = false, m_gpsEnabled = true;
  bool m_dialogOpen = false, m_penDown = false, m_started = false;
  bool m_followingVehicle = false;  // step 1 of the last tick
  bool m_gpsStarted = false;
  int m_redrawCountdown = 6;
  int m_longPress = 0;
  int m_penState = 0;
  int m_nightPalette = 0;
  int m_nightColor = 0;
  std::uint32_t m_ticks = 0;
  std::uint32_t m_lastInteraction = 0;
  int m_penDownX = 0, m_penDownY = 0, m_lastPenX = 0, m_lastPenY = 0;
  int m_dragDx = 0, m_dragDy = 0;  // offset of the rendered map while panning by pen
  mapview::MapPoint m_cursor{kStartCursor, kStartCursor};
  std::array<mapview::MapPoint, 8> m_history{};
  std::uint32_t m_arrowColor = 0x0000FF;
  std::string m_remoteCommand;
  int m_renderCount = 0;
  double m_lastRenderMs = 0;
  std::vector<double> m_followRenderMs;
};

}  // namespace app
