#include "app/main_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/commands.hpp"
#include "app/help.hpp"
#include "app/position_dialog.hpp"
#include "app/settings_page.hpp"
#include "core/home_directory.hpp"
#include "core/text.hpp"
#include "draw/color.hpp"
#include "draw/line_draw.hpp"
#include "platform/clock.hpp"
#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/window.hpp"

namespace app {

bool IsHighResolution(int width) { return width > 360; }

CMainView::CMainView(ViewHost * host) : m_host(host) {
  m_language.Create();
  m_home = m_settings.GetText("homedir").value_or(std::string(core::kDefaultHomeDirectory));
  if (m_home.empty() || (m_home.back() != '/' && m_home.back() != '\\')) m_home += '/';
  // An existing directory is not an error; a failure is ignored.
  platform::Device().CreateDirectories(m_home + "trk");
  platform::Device().CreateDirectories(m_home + "wpt");
}

CMainView::~CMainView() = default;

bool CMainView::Create(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || width > draw::kMaxSurfaceSide || height > draw::kMaxSurfaceSide) return false;
  m_width = width;
  m_height = height;
  m_highResolution = IsHighResolution(width);
  m_bitsPerPixel = bitsPerPixel;
  std::size_t const pixels = static_cast<std::size_t>(width) * height;
  m_mapPixels.assign(pixels, 0);
  m_screenPixels.assign(pixels, 0);
  if (!m_mapSurface.SetGeometry(width, height, m_mapPixels.data(), 16) ||
      !m_screen.SetGeometry(width, height, m_screenPixels.data(), 16))
    return false;
  if (!m_renderer.SetScreenSize(width, height)) return false;
  m_mapOpen = m_renderer.Database().Open();

  // The panel's fields, all texts empty.
  int const s = m_highResolution ? 2 : 1;
  int const h = m_highResolution ? 28 * s : 25;
  m_panel.Add(0, 0, 240 * s, h, "text", NavigationPanel::kStyleWideText);
  m_panel.Add(0, h, 80 * s, h, "spd", NavigationPanel::kStyleValueBox);
  m_panel.Add(80 * s, h, 80 * s, h, "eta", NavigationPanel::kStyleValueBox);
  m_panel.Add(160 * s, h, 80 * s, h, "dist", NavigationPanel::kStyleValueBox);
  m_panel.Add(0, 0, 0, 0, "nextturn", NavigationPanel::kStyleTurnBox);
  for (char const * name : {"spd", "nextturn", "dist", "eta", "text"}) m_panel.SetText(name, "");

  m_buttons.Bind(&m_skins, m_home, m_highResolution);
  m_font.LoadFont(m_home + (m_highResolution ? "res/new_arial20b.vmf" : "res/new_ARIAL13b.vmf"));

  int const W = m_width, H = m_height;
  m_buttons.Add(W - 40, H, 0, 0, "minus", cmd::kZoomOut);
  m_buttons.Add(W - 40, H - 60, 0, 0, "plus", cmd::kZoomIn);
  m_buttons.Add(W - 40, H - 10, 0, 0, "hand", 0);
  m_buttons.Add(W - 40, H - 10, 0, 0, "zoom", 0);
  m_buttons.Add(10, 65, 0, 0, "cubes", cmd::kNavigationPanel);
  m_buttons.Add(10, 115, 0, 0, "home", cmd::kSearchAddress);
  m_buttons.Add(10, 165, 0, 0, "list", cmd::kMenuList);
  m_buttons.Add(10, 215, 0, 0, "exit", cmd::kWaypointDeleteAll);
  m_buttons.Show("zoom", false);

  ReadOptions();
  m_menuList.Build(&m_language);
  m_cursor = {kStartCursor, kStartCursor};
  m_menuList.Layout(W, H, m_highResolution);
  Relayout();
  RenderMap();
  return true;
}

void CMainView::OnStartUp() {
  if (m_started) return;
  m_started = true;
  m_runtime.StoreSoftwareInfo();
  if (m_host != nullptr) m_host->StartTimer();
}

void CMainView::ReadOptions() {
  auto const mode = m_settings.GetText("cfgDisplayMode");
  m_displayQuality = !mode || *mode == "1";
  m_savedQuality = m_displayQuality;
  m_nightColor = std::clamp(core::ParseDecimal(m_settings.GetText("cfgNightColor").value_or("0")), 0, 4);
  if (m_nightPalette != 0) m_nightPalette = m_nightColor + 1;
  m_arrowColor = core::ParseHex(m_settings.GetText("cfgColArrow").value_or("0000FF"));
  m_gpsEnabled = m_settings.GetText("GPSEnabled").value_or("1") != "0";
}

void CMainView::Relayout() {
  if (m_width <= 0) return;
  int const W = m_width, H = m_height;
  bool const hi = m_highResolution;
  int const s = hi ? 2 : 1;
  int const h = hi ? 28 * s : 25;
  m_panel.Move("text", 0, 0);
  m_panel.Move("spd", 0, h);
  if (H >= W) {
    m_panel.Move("eta", 80 * s, h);
    m_panel.Move("dist", 160 * s, h);
  } else {
    m_panel.Move("dist", 240 * s, 0);
    m_panel.Move("eta", 240 * s, h);
  }
  std::uint32_t const now = platform::TickCount();
  if (m_follow) {
    m_buttons.Show("zoom", false);
    m_buttons.Show("hand", m_lastInteraction != 0 && now - m_lastInteraction < kFollowPauseMs);
  } else {
    m_buttons.Show("hand", !m_zoomButtonMode);
    m_buttons.Show("zoom", m_zoomButtonMode);
  }
  int const corner = hi ? 80 : 40;
  m_buttons.Move("hand", W - corner, H - corner);
  m_buttons.Move("zoom", W - corner, H - corner);
  if (hi) {
    int const v = m_navigationPanel ? 130 : 74;
    int const d = (H - v - 160) / 3;
    m_buttons.Move("plus", W - 80, v + d);
    m_buttons.Move("minus", W - 80, v + 2 * d);
    m_buttons.Move("cubes", 16, v);
    m_buttons.Move("home", 16, v + d);
    m_buttons.Move("list", 16, v + 2 * d);
    m_buttons.Move("exit", 16, v + 3 * d);
  } else {
    int const v = (!m_navigationPanel && !m_compass) ? 37 : 65;
    int const b = H <= 240 ? H - 50 : H - 80;
    int const d = (b - v) / 3;
    m_buttons.Move("plus", W - 40, v + d);
    m_buttons.Move("minus", W - 40, v + 2 * d);
    m_buttons.Move("cubes", 8, v);
    m_buttons.Move("home", 8, v + d);
    m_buttons.Move("list", 8, v + 2 * d);
    m_buttons.Move("exit", 8, v + 3 * d);
  }
}

void CMainView::RenderMap() {
  if (m_dialogOpen || m_width <= 0) return;
  bool const quality = m_displayQuality && !m_penDown;
  bool const labels = m_labels && m_penState != 1;
  auto const start = std::chrono::steady_clock::now();
  if (m_mapOpen) {
    m_renderer.SetSupersampling(quality);
    // Cells are loaded in slices of at most 100 ms; the first picture waits for all of them.
    for (int slice = 0; slice < 50 && !m_renderer.LoadCells().complete; ++slice) {
    }
    m_renderer.RenderFrame(labels);
    m_renderer.Screen().CopyRect(0, 0, m_width, m_height, m_mapSurface, 0, 0);
  } else {
    DrawGraticule(m_projection, m_mapSurface);
  }
  m_lastRenderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  m_dragDx = m_dragDy = 0;
  ++m_renderCount;
}

void CMainView::RequestRedraw() {
  RenderMap();
  if (m_host != nullptr) m_host->Invalidate();
}

void CMainView::DrawTopBar() {
  int const f = m_font.IsLoaded() ? std::max(1, m_font.LineHeight()) : (m_highResolution ? 20 : 13);
  for (int row = 0; row < 2 * f && row < m_height; ++row) {
    std::uint32_t const transparency = static_cast<std::uint32_t>(std::min(255, 4 * row));
    FillGradient(m_screen, 0, row, m_width, 1, transparency << 24 | 0xE0E080, transparency << 24 | 0xE0E080);
  }
  if (2 * f < m_height) FillGradient(m_screen, 0, 2 * f, m_width, 1, 0x555555, 0x555555);
  auto const * road = m_panel.Find("text");
  if (road != nullptr && road->text[0] != '\0' && m_font.IsLoaded()) {
    m_font.Bind(m_screen);
    m_font.SetTextColor(0x000000);
    m_font.SetEdgeColor(0xFFFFFF);
    m_font.SetHalo(true);
    m_font.DrawText(5, f * 3 / 2, road->text.data());
    m_font.SetHalo(false);
  }
}

void CMainView::DrawStatusText() {
  // No GPS data arrives yet: the status is "LINK" (or the simulation's).
  char const * text = m_simulation ? "3D(s)" : "LINK";
  std::uint32_t const colour = m_simulation ? 0xA0FFA0 : 0xFFA0A0;
  if (!m_font.IsLoaded()) return;
  m_font.Bind(m_screen);
  m_font.SetTextColor(colour);
  m_font.SetEdgeColor(0x000000);
  m_font.SetHalo(true);
  int const top = m_navigationPanel ? (m_highResolution ? 112 : 50) : 0;
  m_font.DrawAligned(m_width - 6, top + m_font.LineHeight() + 4, text, 2);
  m_font.SetHalo(false);
}

void CMainView::DrawCursorMarker() {
  mapview::SubPixel const p = m_projection.ToScreen(m_cursor);
  int const x = mapview::SubPixelToPixel(p.x) + m_dragDx, y = mapview::SubPixelToPixel(p.y) + m_dragDy;
  int const r = m_highResolution ? 8 : 5;
  if (x < -r || y < -r || x > m_width + r || y > m_height + r) return;
  draw::LineDraw line;
  line.SetGeometry(m_width, m_height, m_screenPixels.data(), 16);
  line.SetPenColor(0xFF0000);
  line.SetWidth(m_highResolution ? 2 : 1);
  line.DrawLine(x - r, y, x + r, y, false);
  line.DrawLine(x, y - r, x, y + r, false);
}

void CMainView::Paint() {
  // While a dialog is open the last picture stays (painting again would transform night
  // colours twice).
  if (m_width <= 0 || m_dialogOpen) return;
  {
    // The rendered map, shifted while the pen pans it; the uncovered strip keeps the background.
    std::fill(m_screenPixels.begin(), m_screenPixels.end(), draw::Rgb565(0xE8E4DC));
    m_mapSurface.CopyRect(0, 0, m_width, m_height, m_screen, m_dragDx, m_dragDy);
    DrawStatusText();
    m_buttons.Draw(m_screen);
    if (!m_navigationPanel && !m_compass)
      DrawTopBar();
    else if (m_navigationPanel && !m_compass && !m_gpsScreen)
      m_panel.Draw(m_screen, &m_font);
    m_menuList.Draw(m_screen, &m_font);
  }
  DrawCursorMarker();
  if (m_nightPalette != 0) m_screen.ColorTransform(m_nightPalette);
}

bool CMainView::InsideMenuOrButtons(int x, int y) const {
  return m_menuList.IsOpen() || m_buttons.HitTest(x, y) >= 0 ||
         (x < m_menuList.ButtonSide() && y >= m_height - m_menuList.ButtonSide());
}

void CMainView::PenDown(int x, int y) {
  if (m_menuList.PenDown(x, y) || m_buttons.PenDown(x, y)) return;
  m_penDownX = m_lastPenX = x;
  m_penDownY = m_lastPenY = y;
  m_cursor = m_projection.PixelToMap(x, y);
  m_history.fill(m_cursor);
  m_penDown = true;
  m_longPress = 0;
  m_penState = 0;
}

void CMainView::PenMove(int x, int y) {
  if (!m_penDown) return;  // hover: the list and buttons have no hover look
  std::rotate(m_history.begin(), m_history.begin() + 1, m_history.end());
  m_history.back() = m_projection.PixelToMap(x, y);
  int const dx = x - m_penDownX, dy = y - m_penDownY;
  if (dx * dx + dy * dy > kDragThreshold2) {
    m_longPress = -1000;  // no context menu for this press
    if (m_penState == 0) {
      m_penState = 1;  // no waypoints to drag yet
      m_savedQuality = m_displayQuality;
      m_displayQuality = false;
    }
  }
  if (m_penState == 1) {
    int const mx = x - m_lastPenX, my = y - m_lastPenY;
    m_projection.PanByPixels(mx, my);
    m_dragDx += mx;
    m_dragDy += my;
    if (m_follow) m_lastInteraction = platform::TickCount();
    m_lastPenX = x;
    m_lastPenY = y;
    if (m_host != nullptr) m_host->Invalidate();
  }
}

void CMainView::PenUp(int x, int y) {
  int command = 0;
  if (m_penState == 0) {
    if (m_menuList.PenUp(x, y, command)) {
      if (command != 0) SendCommand(command);
      platform::Window::Beep();
    } else {
      command = m_buttons.PenUp(x, y);
      if (command > 0) SendCommand(command);
      if (command == 0 && m_buttons.HitTest(x, y) >= 0) {
        // The hand and zoom buttons toggle the zoom-button mode.
        int const hit = m_buttons.HitTest(x, y);
        std::string_view const name(m_buttons.At(hit).name.data());
        if (name == "hand" || name == "zoom") KeyDown(platform::vk::kSpace);
      }
    }
  }
  bool const dragged = m_penState != 0;
  m_penDown = false;
  m_longPress = 0;
  if (dragged) {
    m_displayQuality = m_savedQuality;
    m_penState = 0;
    RenderMap();
  }
  m_penState = 0;
  if (m_host != nullptr) m_host->Invalidate();
}

void CMainView::DoubleTap(int x, int y) {
  if (InsideMenuOrButtons(x, y)) return;
  std::uint32_t const now = platform::TickCount();
  if (m_lastInteraction == 0 || now - m_lastInteraction > kFollowPauseMs - 1)
    m_projection.SetView(m_projection.PixelToMap(x, y));
  else
    m_lastInteraction = 0;
  RequestRedraw();
}

void CMainView::KeyDown(int key) {
  bool const wasZoomMode = m_zoomButtonMode;
  switch (key) {
    case platform::vk::kSpace:
    case platform::vk::kAction:
      m_zoomButtonMode = !m_zoomButtonMode;
      m_redrawCountdown = 6;
      break;
    case platform::vk::kLeft: Pan(-50, 0); break;
    case platform::vk::kRight: Pan(50, 0); break;
    case platform::vk::kUp:
      if (m_zoomButtonMode || m_follow) Zoom(true); else Pan(0, -50);
      break;
    case platform::vk::kDown:
      if (m_zoomButtonMode || m_follow) Zoom(false); else Pan(0, 50);
      break;
    case platform::vk::kGpsScreen: OnCommand(cmd::kGpsScreen); break;
    default: return;
  }
  if (wasZoomMode != m_zoomButtonMode) {
    Relayout();
    RequestRedraw();
  }
}

void CMainView::OnSize(int sizeType, int width, int height) {
  if (m_dialogOpen || (sizeType != 0 && sizeType != 2) || width <= 100 || height <= 100) return;
  if (width == m_width && height == m_height) return;
  if (width > draw::kMaxSurfaceSide || height > draw::kMaxSurfaceSide) return;
  m_width = width;
  m_height = height;
  std::size_t const pixels = static_cast<std::size_t>(width) * height;
  m_mapPixels.assign(pixels, 0);
  m_screenPixels.assign(pixels, 0);
  m_mapSurface.SetGeometry(width, height, m_mapPixels.data(), 16);
  m_screen.SetGeometry(width, height, m_screenPixels.data(), 16);
  m_renderer.SetScreenSize(width, height);
  m_menuList.Layout(width, height, m_highResolution);
  Relayout();
  RequestRedraw();
}

void CMainView::Touch() {
  if (m_lastInteraction != 0 && platform::TickCount() - m_lastInteraction < kFollowPauseMs)
    m_lastInteraction = platform::TickCount();
}

void CMainView::Zoom(bool in) {
  // Without a position to keep in place, the renderer zooms about the screen centre.
  if (in)
    m_projection.ZoomIn();
  else
    m_projection.ZoomOut();
  Touch();
  RequestRedraw();
}

void CMainView::Pan(int px, int py) {
  m_projection.MoveByPercent(px, py);
  RequestRedraw();
}

void CMainView::ToggleNight() {
  m_nightPalette = m_nightPalette != 0 ? 0 : m_nightColor + 1;
  RequestRedraw();
}

void CMainView::SendCommand(int id) { OnCommand(id); }

void CMainView::ExecuteRemote() {
  std::string const & text = m_remoteCommand;
  if (text == "A") Zoom(true);
  else if (text == "B") Zoom(false);
  else if (text == "4") Pan(0, -50);
  else if (text == "5") Pan(-50, 0);
  else if (text == "6") Pan(50, 0);
  else if (text == "7") Pan(0, 50);
  else if (text == "2729J") ToggleNight();
  else if (text != "8") return;  // an unrecognised text stays for its reader
  m_remoteCommand.clear();
}

std::vector<ViewHost::MenuItem> CMainView::ContextMenuItems() const {
  // Items whose subsystems are not part of this build (route points, waypoints, POIs, tracks,
  // weather) are left out.
  auto & language = const_cast<core::LanguageDatabase &>(m_language);
  language.SelectBlock("MAINAPP");
  auto text = [&](char const * utf8) {
    std::string const key = platform::FromUtf8(utf8);
    return std::string(language.IsLoaded() ? language.Lookup(key) : std::string_view(key));
  };
  return {{cmd::kZoomIn, text("Közelít")}, {cmd::kZoomOut, text("Távolít")}};
}

void CMainView::OpenContextMenu() {
  if (m_host == nullptr) return;
  m_host->StopTimer();
  m_penDown = false;
  m_longPress = 0;
  m_host->ShowContextMenu(ContextMenuItems(), m_penDownX, m_penDownY);
}

void CMainView::OnTimer() {
  ++m_ticks;
  // Renderer housekeeping: cells that arrived since the last picture bring a new one.
  if (m_mapOpen && !m_dialogOpen && !m_penDown && m_renderer.LoadCells().loaded > 0) RequestRedraw();
  // Remote commands arrive with GPS data; the slot is checked on every tick.
  if (!m_remoteCommand.empty()) ExecuteRemote();
  if (m_penDown && m_penState == 0) {
    if (++m_longPress == kLongPressTicks) OpenContextMenu();
  }
  if (m_ticks % 2 == 0 && m_redrawCountdown >= 0) {
    --m_redrawCountdown;
    if (m_host != nullptr) m_host->Invalidate();
  }
  if (m_gpsScreen && m_host != nullptr) m_host->Invalidate();
  if (m_follow) Relayout();  // the hand button shows only within 5 s of an interaction
}

bool CMainView::IsCommandEnabled(int id) const {
  switch (id) {
    case cmd::kSettings: case cmd::kAbout: case cmd::kExit: case cmd::kNavigationPanel:
    case cmd::kCompass: case cmd::kNight: case cmd::kLabels: case cmd::kZoomIn: case cmd::kZoomOut:
    case cmd::kPanWest: case cmd::kPanEast: case cmd::kPanNorth: case cmd::kPanSouth:
    case cmd::kRefresh: case cmd::kGpsEnable: case cmd::kFollow: case cmd::kRotate:
    case cmd::kSmoothMove: case cmd::kRoutePlan: case cmd::kMenuList: case cmd::kPosition:
    case cmd::kHelp:
      return true;
    default: return false;
  }
}

bool CMainView::IsCommandChecked(int id) const {
  switch (id) {
    case cmd::kNavigationPanel: return m_navigationPanel;
    case cmd::kCompass: return m_compass;
    case cmd::kGpsScreen: return m_gpsScreen;
    case cmd::kNight: return m_nightPalette != 0;
    case cmd::kLabels: return m_labels;
    case cmd::kGpsEnable: return m_gpsEnabled;
    case cmd::kSimulation: return m_simulation;
    case cmd::kFollow: return m_follow;
    case cmd::kRotate: return m_rotation;
    case cmd::kSmoothMove: return m_smoothMove;
    default: return false;
  }
}

bool CMainView::OnCommand(int id) {
  for (int ignored : cmd::kIgnored)
    if (id == ignored) return true;
  switch (id) {
    case cmd::kStartUp: OnStartUp(); return true;
    case cmd::kSettings: {
      SettingsPage page(&m_language, m_settings);
      if (m_host != nullptr && page.Open()) {
        m_dialogOpen = true;
        m_host->RunSettingsPage(page);
        m_dialogOpen = false;
      }
      ReadOptions();
      m_menuList.Build(&m_language);
      RequestRedraw();
      return true;
    }
    case cmd::kAbout: if (m_host != nullptr) m_host->ShowAbout(); return true;
    case cmd::kPosition: {
      if (m_host == nullptr) return true;
      PositionDialog dialog(m_projection.Centre(), &m_language);
      m_dialogOpen = true;
      bool const ok = m_host->RunPositionDialog(dialog);
      m_dialogOpen = false;
      if (auto const target = dialog.Target(); ok && target) {
        m_projection.SetView(*target);
        RequestRedraw();
      }
      return true;
    }
    case cmd::kHelp: OpenHelp(m_home, &m_language); return true;
    case cmd::kExit: if (m_host != nullptr) m_host->Exit(); return true;
    case cmd::kNavigationPanel:
      m_navigationPanel = !m_navigationPanel;
      Relayout();
      RequestRedraw();
      return true;
    case cmd::kCompass:
      m_compass = !m_compass;
      Relayout();
      RequestRedraw();
      return true;
    case cmd::kNight: ToggleNight(); return true;
    case cmd::kLabels:
      m_labels = !m_labels;
      RequestRedraw();
      return true;
    case cmd::kZoomIn: Zoom(true); return true;
    case cmd::kZoomOut: Zoom(false); return true;
    case cmd::kPanWest: Pan(-50, 0); return true;
    case cmd::kPanEast: Pan(50, 0); return true;
    case cmd::kPanNorth: Pan(0, -50); return true;
    case cmd::kPanSouth: Pan(0, 50); return true;
    case cmd::kRefresh: case cmd::kRoutePlan: RequestRedraw(); return true;
    case cmd::kGpsEnable:
      m_gpsEnabled = !m_gpsEnabled;
      m_settings.SetText("GPSEnabled", m_gpsEnabled ? "1" : "0");
      return true;
    case cmd::kFollow: m_follow = !m_follow; Relayout(); return true;
    case cmd::kRotate:
      m_rotation = !m_rotation;
      if (m_rotation) m_follow = true;
      Relayout();
      return true;
    case cmd::kSmoothMove: m_smoothMove = !m_smoothMove; return true;
    case cmd::kMenuList:
      if (m_menuList.IsOpen()) m_menuList.Close(); else m_menuList.Open();
      if (m_host != nullptr) m_host->Invalidate();
      return true;
    default: return false;
  }
}

namespace {
constexpr std::int32_t kGraticuleStep = 1 << 14;  // 1/64 degree
}  // namespace

void DrawGraticule(mapview::MapProjection const & projection, draw::DrawSurface & target) {
  int const w = target.Width(), h = target.Height();
  std::uint16_t const land = draw::Rgb565(0xF2EFE9);
  for (int y = 0; y < h; ++y) std::fill_n(target.Row16(y), w, land);
  draw::LineDraw line;
  line.SetGeometry(w, h, target.Data(), 16);
  line.SetPenColor(0xB8C8D8);
  mapview::MapPoint const a = projection.PixelToMap(0, h), b = projection.PixelToMap(w, 0);
  std::int64_t const lines = (std::int64_t{b.x} - a.x) / kGraticuleStep + (std::int64_t{b.y} - a.y) / kGraticuleStep;
  if (lines > 400 || lines < 0) return;
  for (std::int64_t x = (std::int64_t{a.x} / kGraticuleStep) * kGraticuleStep; x <= b.x; x += kGraticuleStep) {
    mapview::SubPixel const p = projection.ToScreen({static_cast<std::int32_t>(x), a.y});
    line.DrawLine(mapview::SubPixelToPixel(p.x), 0, mapview::SubPixelToPixel(p.x), h - 1, false);
  }
  for (std::int64_t y = (std::int64_t{a.y} / kGraticuleStep) * kGraticuleStep; y <= b.y; y += kGraticuleStep) {
    mapview::SubPixel const p = projection.ToScreen({a.x, static_cast<std::int32_t>(y)});
    line.DrawLine(0, mapview::SubPixelToPixel(p.y), w - 1, mapview::SubPixelToPixel(p.y), false);
  }
}

}  // namespace app
