/*
 * Builds a map view that renders the map into an off-screen surface and composes each frame on a
 * second surface, adding status text, buttons, panels, the menu list, the cursor cross and the
 * vehicle arrow, with the night palette applied last. Pen, key, timer and command input changes
 * the projection or a toggle and then either re-renders through RenderMap or only asks the host to
 * invalidate. A GPS receiver thread posts to m_handOver; DeliverGps and OnTimer read its fix,
 * decide whether the map follows the vehicle and run FollowStep. Create must succeed before
 * anything draws, because a zero m_width makes the drawing methods return early. OnStartUp
 * releases the receiver to open its port, and the destructor stops its thread before the members
 * go.
 */
#include "app/main_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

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

// Widths above 360 pixels select the large layout with doubled panel sizes, larger fonts and wider
// button spacing; for example 480 is high resolution and 240 is not.
bool IsHighResolution(int width) { return width > 360; }

CMainView::CMainView(ViewHost * host, gps::PortOpener openPort)
    : m_host(host), m_gps(std::move(openPort)) {
  m_language.Create();
  m_home = m_settings.GetText("homedir").value_or(std::string(core::kDefaultHomeDirectory));
  // Later paths are built by plain concatenation such as m_home + "trk", so a separator is
  // appended when missing; for example "maps" becomes "maps/".
  if (m_home.empty() || (m_home.back() != '/' && m_home.back() != '\\')) m_home += '/';
  // An existing directory is not an error; a failure is ignored.
  platform::Device().CreateDirectories(m_home + "trk");
  platform::Device().CreateDirectories(m_home + "wpt");
}

CMainView::~CMainView() {
  // The reader thread leaves first: a message it waits on is released, later ones are refused,
  // and the view waits (at most the second the thread is given) before its members go.
  m_gps.RequestStop();
  m_handOver.Close();
  // Waiting is done only when StartThread succeeded, because otherwise there is no thread to wait
  // for.
  if (m_gpsStarted) m_gps.WaitStopped(std::chrono::milliseconds(1000));
}

bool CMainView::Create(int width, int height, int bitsPerPixel) {
  // Both sides are checked before anything is allocated, so a bad size leaves the view unchanged
  // and still unusable.
  if (width <= 0 || height <= 0 || width > draw::kMaxSurfaceSide || height > draw::kMaxSurfaceSide) return false;
  m_width = width;
  m_height = height;
  m_highResolution = IsHighResolution(width);
  m_bitsPerPixel = bitsPerPixel;
  // The product is formed in size_t so that large sides cannot overflow int; each buffer holds one
  // 16-bit value per pixel.
  std::size_t const pixels = static_cast<std::size_t>(width) * height;
  m_mapPixels.assign(pixels, 0);
  m_screenPixels.assign(pixels, 0);
  // The surfaces point into the vectors' storage. Any later reassignment of these vectors must be
  // followed by SetGeometry again, as OnSize does.
  if (!m_mapSurface.SetGeometry(width, height, m_mapPixels.data(), 16) ||
      !m_screen.SetGeometry(width, height, m_screenPixels.data(), 16))
    return false;
  if (!m_renderer.SetScreenSize(width, height)) return false;
  // When the database does not open, RenderMap draws a graticule instead of the map.
  m_mapOpen = m_renderer.Database().Open();

  // The GPS receiver posts its results to the view; without a thread the program runs on
  // without GPS (the receiver has said so).
  m_gps.Parser().AttachViewWindow(&m_handOver);
  // The guard keeps a repeated Create from starting a second reader thread.
  if (!m_gpsStarted) m_gpsStarted = m_gps.StartThread();

  // The panel's fields, all texts empty.
  int const s = m_highResolution ? 2 : 1;
  // The panel row height is 56 pixels in the large layout and 25 otherwise. The first row holds
  // the wide text field and the second row the three value boxes, each 80 * s wide.
  int const h = m_highResolution ? 28 * s : 25;
  m_panel.Add(0, 0, 240 * s, h, "text", NavigationPanel::kStyleWideText);
  m_panel.Add(0, h, 80 * s, h, "spd", NavigationPanel::kStyleValueBox);
  m_panel.Add(80 * s, h, 80 * s, h, "eta", NavigationPanel::kStyleValueBox);
  m_panel.Add(160 * s, h, 80 * s, h, "dist", NavigationPanel::kStyleValueBox);
  // The turn box is added with zero size and no position.
  m_panel.Add(0, 0, 0, 0, "nextturn", NavigationPanel::kStyleTurnBox);
  for (char const * name : {"spd", "nextturn", "dist", "eta", "text"}) m_panel.SetText(name, "");

  m_buttons.Bind(&m_skins, m_home, m_highResolution);
  m_font.LoadFont(m_home + (m_highResolution ? "res/new_arial20b.vmf" : "res/new_ARIAL13b.vmf"));
  m_panelSmallFont.LoadFont(m_home + "res/new_ARIAL11.vmf");
  m_panelFont.LoadFont(m_home + "res/new_ARIAL13b.vmf");
  m_gpsPanel.SetFonts(&m_panelSmallFont, &m_panelFont);

  int const W = m_width, H = m_height;
  // These coordinates are only initial: Relayout at the end of Create moves all eight buttons.
  // Hand and zoom carry command 0 and are recognised by name in PenUp.
  m_buttons.Add(W - 40, H, 0, 0, "minus", cmd::kZoomOut);
  m_buttons.Add(W - 40, H - 60, 0, 0, "plus", cmd::kZoomIn);
  m_buttons.Add(W - 40, H - 10, 0, 0, "hand", 0);
  m_buttons.Add(W - 40, H - 10, 0, 0, "zoom", 0);
  m_buttons.Add(10, 65, 0, 0, "cubes", cmd::kNavigationPanel);
  m_buttons.Add(10, 115, 0, 0, "home", cmd::kSearchAddress);
  m_buttons.Add(10, 165, 0, 0, "list", cmd::kMenuList);
  m_buttons.Add(10, 215, 0, 0, "exit", cmd::kWaypointDeleteAll);
  m_buttons.Show("zoom", false);

  // Options are read before the menu is built and laid out, and the map is rendered last, so the
  // first Paint already has a picture that reflects the saved settings.
  ReadOptions();
  m_menuList.Build(&m_language);
  m_cursor = {kStartCursor, kStartCursor};
  m_menuList.Layout(W, H, m_highResolution);
  Relayout();
  RenderMap();
  return true;
}

void CMainView::OnStartUp() {
  // Repeated start-up commands are ignored, so the timer is started and the receiver released only
  // once.
  if (m_started) return;
  m_started = true;
  m_runtime.StoreSoftwareInfo();
  if (m_host != nullptr) m_host->StartTimer();
  // End of start-up: the receiver may open its port from now on.
  m_gps.Release();
}

void CMainView::ReadOptions() {
  auto const mode = m_settings.GetText("cfgDisplayMode");
  // A missing cfgDisplayMode means high quality. A stored value turns it on only when it is
  // exactly "1".
  m_displayQuality = !mode || *mode == "1";
  // The saved copy is reset as well, so a drag in progress restores the newly read setting when
  // the pen lifts.
  m_savedQuality = m_displayQuality;
  // The night colour is clamped to 0..4. The palette index is colour + 1 (1..5), with 0 meaning
  // night is off, and it is refreshed here only while night mode is on.
  m_nightColor = std::clamp(core::ParseDecimal(m_settings.GetText("cfgNightColor").value_or("0")), 0, 4);
  if (m_nightPalette != 0) m_nightPalette = m_nightColor + 1;
  m_arrowColor = core::ParseHex(m_settings.GetText("cfgColArrow").value_or("0000FF"));
  // GPS counts as enabled unless the setting is exactly "0".
  m_gpsEnabled = m_settings.GetText("GPSEnabled").value_or("1") != "0";
}

mapview::SubPixel CMainView::ScreenPixel(mapview::MapPoint p) const {
  // The projection counts 4 sub-pixels per pixel, 8 while it renders supersampled.
  mapview::SubPixel const s = m_projection.ToScreen(p);
  int const shift = m_projection.Supersampling() ? 3 : 2;
  // The shift divides by 4 or 8; for example a sub-pixel x of 1000 gives pixel 250, or 125 while
  // supersampling. The pending drag offset is then added, so markers move with the shifted old
  // picture until the next render.
  return {(s.x >> shift) + m_dragDx, (s.y >> shift) + m_dragDy};
}

void CMainView::Relayout() {
  if (m_width <= 0) return;
  int const W = m_width, H = m_height;
  bool const hi = m_highResolution;
  int const s = hi ? 2 : 1;
  int const h = hi ? 28 * s : 25;
  m_panel.Move("text", 0, 0);
  m_panel.Move("spd", 0, h);
  // In portrait the three value boxes share the second row. In landscape, distance moves to the
  // right of the text field in the first row and ETA sits below it.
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
    // The unsigned difference stays correct across tick-counter wraparound. While following, the
    // hand shows only during the pause after a user interaction.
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
    // The spacing example: with H = 640 and no panel, v = 74 and d = (640 - 74 - 160) / 3 = 135,
    // so the left buttons sit at y = 74, 209, 344 and 479.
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
    // The low-resolution example: with H = 320 and neither panel nor compass, v = 37, b = 240 and
    // d = 67, giving y = 37, 104, 171 and 238.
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
  // Rendering is skipped while a dialog is open so that the picture behind it stays as it was.
  if (m_dialogOpen || m_width <= 0) return;
  // Supersampling is off while the pen is down, and labels are off while panning (pen state 1),
  // which keeps the renders cheap during a drag.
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
  // The new picture already contains the pan, so the offsets that shifted the old picture in Paint
  // are cleared.
  m_dragDx = m_dragDy = 0;
  ++m_renderCount;
}

void CMainView::RequestRedraw() {
  // The map is rendered at once, but the screen is only composed later, when the host handles the
  // invalidation by calling Paint.
  RenderMap();
  if (m_host != nullptr) m_host->Invalidate();
}

void CMainView::DrawTopBar() {
  // The bar is two text lines high. The font's line height is used when a font is loaded (at least
  // 1), and otherwise 20 or 13.
  int const f = m_font.IsLoaded() ? std::max(1, m_font.LineHeight()) : (m_highResolution ? 20 : 13);
  for (int row = 0; row < 2 * f && row < m_height; ++row) {
    // Alpha grows by 4 per row and is capped at 255. For example, with f = 13 the bar has 26 rows
    // and its last row has alpha 100.
    std::uint32_t const transparency = static_cast<std::uint32_t>(std::min(255, 4 * row));
    FillGradient(m_screen, 0, row, m_width, 1, transparency << 24 | 0xE0E080, transparency << 24 | 0xE0E080);
  }
  if (2 * f < m_height) FillGradient(m_screen, 0, 2 * f, m_width, 1, 0x555555, 0x555555);
  auto const * road = m_panel.Find("text");
  // The road name comes from the panel's "text" field and is drawn only when that field is
  // non-empty and a font is loaded.
  if (road != nullptr && road->text[0] != '\0' && m_font.IsLoaded()) {
    m_font.Bind(m_screen);
    m_font.SetTextColor(0x000000);
    m_font.SetEdgeColor(0xFFFFFF);
    m_font.SetHalo(true);
    m_font.DrawText(5, f * 3 / 2, road->text.data());
    m_font.SetHalo(false);
  }
}

mapview::MapStatus CMainView::Status() const {
  return mapview::StatusText(m_gps.Parser().Fix(), m_gps.DataValid(), m_simulation);
}

void CMainView::DrawStatusText(gps::GpsFix const & fix) {
  if (!m_font.IsLoaded()) return;
  mapview::MapStatus const status = mapview::StatusText(fix, m_gps.DataValid(), m_simulation);
  std::string_view const text = status.text;
  m_font.Bind(m_screen);
  m_font.SetTextColor(status.color);
  m_font.SetEdgeColor(0x000000);
  m_font.SetHalo(true);
  // The status sits below the navigation panel when the panel is shown (112 or 50 pixels down) and
  // is anchored 6 pixels from the right edge with alignment 2.
  int const top = m_navigationPanel ? (m_highResolution ? 112 : 50) : 0;
  m_font.DrawAligned(m_width - 6, top + m_font.LineHeight() + 4, text, 2);
  m_font.SetHalo(false);
}

void CMainView::DrawCursorMarker() {
  mapview::SubPixel const p = ScreenPixel(m_cursor);
  int const x = p.x, y = p.y;
  int const r = m_highResolution ? 8 : 5;
  // The cross is skipped only when its centre lies more than r pixels outside the screen, so a
  // cross that is partly visible is still drawn.
  if (x < -r || y < -r || x > m_width + r || y > m_height + r) return;
  draw::LineDraw line;
  line.SetGeometry(m_width, m_height, m_screenPixels.data(), 16);
  line.SetPenColor(0xFF0000);
  line.SetWidth(m_highResolution ? 2 : 1);
  line.DrawLine(x - r, y, x + r, y, false);
  line.DrawLine(x, y - r, x, y + r, false);
}

void CMainView::DrawVehicle(gps::GpsFix const & fix) {
  if (!mapview::ShowsVehicle(fix)) return;
  mapview::SubPixel const p = ScreenPixel({fix.predictedPosition.x, fix.predictedPosition.y});
  int const reach = 40;  // the arrow's largest extent in pixels, with room to spare
  // An arrow whose centre lies more than 40 pixels off the screen is not drawn.
  if (p.x < -reach || p.y < -reach || p.x > m_width + reach || p.y > m_height + reach) return;
  // Wrapped into one turn first: an extrapolated heading may lie many turns away.
  double const degrees = std::isfinite(fix.predictedHeadingDeg) ? std::fmod(fix.predictedHeadingDeg, 360.0) : 0.0;
  // Theta is in tenths of a degree. For example a heading of 725.5 wraps to 5.5 and gives 55; a
  // non-finite heading gives 0.
  int theta = static_cast<int>(degrees * 10);
  if (m_rotation) theta += m_projection.RotationIndex();
  m_arrowDraw.SetBuffer(m_width, m_height, m_screenPixels.data(), 16);
  for (bool const inner : {false, true}) {
    // The arrow is built in quarter pixels around 4 * p, and its corners are narrowed to 16-bit
    // points for the polygon filler.
    auto const corners = mapview::VehicleArrow(4 * p.x, 4 * p.y, theta, inner, false);
    std::array<draw::Point16, 4> points;
    for (std::size_t i = 0; i < corners.size(); ++i)
      points[i] = {static_cast<std::int16_t>(corners[i].x), static_cast<std::int16_t>(corners[i].y)};
    // The white outer shape is filled first and the inner shape in the arrow colour over it, which
    // leaves a white rim.
    m_arrowDraw.SetColor(inner ? m_arrowColor : 0xFFFFFF);
    m_arrowDraw.FillPolygon(points, true);
  }
}

void CMainView::DrawGpsScreen(gps::GpsFix const & fix, bool active) {
  std::uint32_t const tick = platform::TickCount();
  if (!m_highResolution) {
    m_gpsPanel.Draw(m_screen, &fix, active, tick);
    return;
  }
  // The panel is laid out for 240 pixels: on a large screen it is drawn at half size over a
  // half-size copy of the picture and doubled back, so it fills the screen legibly.
  int const w = m_width / 2, h = m_height / 2;
  // For example, a 480x640 screen gives a 240x320 panel surface, filled from every second pixel of
  // every second row.
  m_panelPixels.resize(static_cast<std::size_t>(w) * h);
  if (!m_panelSurface.SetGeometry(w, h, m_panelPixels.data(), 16)) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      m_panelPixels[static_cast<std::size_t>(y) * w + x] = m_screenPixels[static_cast<std::size_t>(2 * y) * m_width + 2 * x];
  // When Draw returns false the screen keeps the plain picture. On success every pixel of the
  // panel is written back as a 2x2 block.
  if (!m_gpsPanel.Draw(m_panelSurface, &fix, active, tick)) return;
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x)
      m_screenPixels[static_cast<std::size_t>(y) * m_width + x] = m_panelPixels[static_cast<std::size_t>(y / 2) * w + x / 2];
}

void CMainView::Paint() {
  // While a dialog is open the last picture stays (painting again would transform night
  // colours twice).
  if (m_width <= 0 || m_dialogOpen) return;
  gps::GpsFix const fix = m_gps.Parser().Fix();
  {
    // The rendered map, shifted while the pen pans it; the uncovered strip keeps the background.
    std::fill(m_screenPixels.begin(), m_screenPixels.end(), draw::Rgb565(0xE8E4DC));
    m_mapSurface.CopyRect(0, 0, m_width, m_height, m_screen, m_dragDx, m_dragDy);
    DrawStatusText(fix);
    m_buttons.Draw(m_screen);
    // The top bar appears only when neither the panel nor the compass is on. The panel is drawn
    // only without the compass and outside the GPS screen.
    if (!m_navigationPanel && !m_compass)
      DrawTopBar();
    else if (m_navigationPanel && !m_compass && !m_gpsScreen)
      m_panel.Draw(m_screen, &m_font);
    if (m_gpsScreen) DrawGpsScreen(fix, m_gps.DataValid());
    m_menuList.Draw(m_screen, &m_font);
  }
  // The cursor and vehicle come after the GPS screen and menu so they stay on top. The night
  // transform runs last, over the whole composed frame.
  DrawCursorMarker();
  DrawVehicle(fix);
  if (m_nightPalette != 0) m_screen.ColorTransform(m_nightPalette);
}

bool CMainView::InsideMenuOrButtons(int x, int y) const {
  // Besides an open list and any button, the square of ButtonSide at the bottom-left corner also
  // counts as menu area.
  return m_menuList.IsOpen() || m_buttons.HitTest(x, y) >= 0 ||
         (x < m_menuList.ButtonSide() && y >= m_height - m_menuList.ButtonSide());
}

void CMainView::PenDown(int x, int y) {
  // The menu list, then the buttons, may claim the press; in that case no pan or long press
  // starts.
  if (m_menuList.PenDown(x, y) || m_buttons.PenDown(x, y)) return;
  m_penDownX = m_lastPenX = x;
  m_penDownY = m_lastPenY = y;
  m_cursor = m_projection.PixelToMap(x, y);
  // Every history slot starts at the press point, so PenMove's rotation always holds valid
  // positions.
  m_history.fill(m_cursor);
  m_penDown = true;
  m_longPress = 0;
  // Pen state 0 means pressed but not yet dragging, and the long-press counter starts again from
  // zero.
  m_penState = 0;
}

void CMainView::PenMove(int x, int y) {
  if (!m_penDown) return;  // hover: the list and buttons have no hover look
  // The oldest history entry drops off the front and the newest position goes to the back.
  std::rotate(m_history.begin(), m_history.begin() + 1, m_history.end());
  m_history.back() = m_projection.PixelToMap(x, y);
  int const dx = x - m_penDownX, dy = y - m_penDownY;
  // Squared distances are compared, which avoids a square root. Once the pen leaves that radius
  // the press becomes a drag for good.
  if (dx * dx + dy * dy > kDragThreshold2) {
    // OnTimer counts up to kLongPressTicks, so a counter of -1000 keeps the context menu from
    // opening for the rest of this press.
    m_longPress = -1000;  // no context menu for this press
    if (m_penState == 0) {
      m_penState = 1;  // no waypoints to drag yet
      m_savedQuality = m_displayQuality;
      m_displayQuality = false;
    }
  }
  if (m_penState == 1) {
    // The pan uses the movement since the last event, not since the press. The summed offsets let
    // Paint shift the old picture without a new render until the pen lifts.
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
  // Taps are handled only when no drag happened; the menu list gets the first chance, then the
  // buttons.
  if (m_penState == 0) {
    if (m_menuList.PenUp(x, y, command)) {
      if (command != 0) SendCommand(command);
      platform::Window::Beep();
    } else {
      command = m_buttons.PenUp(x, y);
      if (command > 0) SendCommand(command);
      // Hand and zoom carry command 0, so they are found by hit-testing and handled by name.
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
    // The pen state is cleared before RenderMap because labels are suppressed while it is 1.
    m_penState = 0;
    RenderMap();
  }
  m_penState = 0;
  if (m_host != nullptr) m_host->Invalidate();
}

void CMainView::DoubleTap(int x, int y) {
  if (InsideMenuOrButtons(x, y)) return;
  std::uint32_t const now = platform::TickCount();
  // Outside a running pause, the tapped point becomes the map centre. Inside one, the pause ends
  // and following resumes at the next step.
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
      // OnTimer invalidates on every second tick while the countdown is at least 0, so 6 gives
      // seven invalidations.
      m_redrawCountdown = 6;
      break;
    case platform::vk::kLeft: Pan(-50, 0); break;
    case platform::vk::kRight: Pan(50, 0); break;
    case platform::vk::kUp:
      // Up and Down zoom in zoom mode or while following, and pan otherwise.
      if (m_zoomButtonMode || m_follow) Zoom(true); else Pan(0, -50);
      break;
    case platform::vk::kDown:
      if (m_zoomButtonMode || m_follow) Zoom(false); else Pan(0, 50);
      break;
    case platform::vk::kGpsScreen: OnCommand(cmd::kGpsScreen); break;
    // Unhandled keys return here, before any relayout.
    default: return;
  }
  if (wasZoomMode != m_zoomButtonMode) {
    Relayout();
    RequestRedraw();
  }
}

void CMainView::OnSize(int sizeType, int width, int height) {
  // Only size types 0 and 2 with both sides above 100 pixels resize the view; changes while a
  // dialog is open are ignored.
  if (m_dialogOpen || (sizeType != 0 && sizeType != 2) || width <= 100 || height <= 100) return;
  if (width == m_width && height == m_height) return;
  if (width > draw::kMaxSurfaceSide || height > draw::kMaxSurfaceSide) return;
  m_width = width;
  m_height = height;
  std::size_t const pixels = static_cast<std::size_t>(width) * height;
  // The buffers are reallocated, so both surfaces are re-pointed at the new storage before
  // anything draws.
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
  // The pause is only extended while it is running; a finished or absent pause is not restarted
  // here.
  if (m_lastInteraction != 0 && platform::TickCount() - m_lastInteraction < kFollowPauseMs)
    m_lastInteraction = platform::TickCount();
}

void CMainView::Zoom(bool in) {
  // While following, the vehicle keeps its place on the screen; otherwise the renderer zooms
  // about the screen centre.
  std::optional<mapview::SubPixel> vehicle;
  // The predicted position is read once and used both before and after the zoom.
  gps::MapPoint const position = m_gps.Parser().ReadFix([](gps::GpsFix const & f) { return f.predictedPosition; });
  if (m_followingVehicle) vehicle = ScreenPixel({position.x, position.y});
  if (in)
    m_projection.ZoomIn();
  else
    m_projection.ZoomOut();
  if (vehicle) {
    mapview::SubPixel const now = ScreenPixel({position.x, position.y});
    // The map is panned by the vehicle's pixel shift. For example, if it moved from (300, 200) to
    // (360, 180), the pan is (-60, 20), which puts it back where it was.
    m_projection.PanByPixels(vehicle->x - now.x, vehicle->y - now.y);
  }
  Touch();
  RequestRedraw();
}

void CMainView::Pan(int px, int py) {
  m_projection.MoveByPercent(px, py);
  // A pan by the user holds the following for five seconds.
  if (m_follow) m_lastInteraction = platform::TickCount();
  RequestRedraw();
}

void CMainView::ToggleNight() {
  // Night colour 0 still gives palette 1, so the toggle always switches between off and a real
  // palette.
  m_nightPalette = m_nightPalette != 0 ? 0 : m_nightColor + 1;
  RequestRedraw();
}

void CMainView::SendCommand(int id) { OnCommand(id); }

bool CMainView::ExecuteRemote(std::string_view text) {
  using mapview::RemoteAction;
  switch (mapview::RemoteCommandAction(text)) {
    case RemoteAction::ZoomIn: Zoom(true); break;
    case RemoteAction::ZoomOut: Zoom(false); break;
    case RemoteAction::PanNorth: Pan(0, -50); break;
    case RemoteAction::PanWest: Pan(-50, 0); break;
    case RemoteAction::PanEast: Pan(50, 0); break;
    case RemoteAction::PanSouth: Pan(0, 50); break;
    case RemoteAction::ToggleNight: ToggleNight(); break;
    case RemoteAction::None: break;
    // None counts as handled, so an empty command is cleared too; only Unknown returns false.
    case RemoteAction::Unknown: return false;  // an unrecognised text stays for its reader
  }
  return true;
}

void CMainView::TakeRemoteLetter(char letter) {
  // A zero letter means no command. A letter that is not recognised stays in the fix.
  if (letter == '\0' || !ExecuteRemote(std::string_view(&letter, 1))) return;
  // Cleared unless a newer letter arrived meanwhile.
  m_gps.Parser().ModifyFix([letter](gps::GpsFix & f) {
    if (f.remoteCommand == letter) f.remoteCommand = '\0';
  });
}

std::vector<ViewHost::MenuItem> CMainView::ContextMenuItems() const {
  // Items whose subsystems are not part of this build (route points, waypoints, POIs, tracks,
  // weather) are left out.
  auto & language = const_cast<core::LanguageDatabase &>(m_language);
  language.SelectBlock("MAINAPP");
  auto text = [&](char const * utf8) {
    // Keys are converted from UTF-8 to the platform code page. Without a loaded language the
    // converted key itself is shown.
    std::string const key = platform::FromUtf8(utf8);
    return std::string(language.IsLoaded() ? language.Lookup(key) : std::string_view(key));
  };
  return {{cmd::kZoomIn, text("Közelít")}, {cmd::kZoomOut, text("Távolít")}};
}

void CMainView::OpenContextMenu() {
  if (m_host == nullptr) return;
  // The timer is stopped and the press dropped first, so neither the long-press count nor the pan
  // goes on while the menu is open. The menu opens at the original press point.
  m_host->StopTimer();
  m_penDown = false;
  m_longPress = 0;
  m_host->ShowContextMenu(ContextMenuItems(), m_penDownX, m_penDownY);
}

bool CMainView::UserPauseRunning(std::uint32_t now) const {
  // Zero means no interaction is recorded; the unsigned difference is correct across counter
  // wraparound.
  return m_lastInteraction != 0 && now - m_lastInteraction <= kFollowPauseMs;
}

void CMainView::FollowStep(gps::Prediction const & prediction) {
  // The waypoint bearing and the guidance step join here with their subsystems.
  if (UserPauseRunning(platform::TickCount()) || m_width <= 0) return;
  // The heading is in tenths of a degree. Turning the map by (3600 - heading) puts the heading up;
  // for example a heading of 900 gives a rotation of 2700.
  int const heading = static_cast<int>(prediction.smoothedHeading % 3600);
  // The map turns so that the heading points up, or back to north up.
  if (m_rotation)
    m_projection.SetRotation((3600 - heading) % 3600, true);
  else if (m_projection.RotationOn())
    m_projection.SetRotation(0, false);
  // Centre on the vehicle, then move the centre ahead of it so that more road ahead shows.
  m_projection.SetView(mapview::MapPoint{prediction.position.x, prediction.position.y});
  mapview::QuarterOffset const ahead =
      mapview::LookAhead(m_width, m_height, heading, m_rotation, m_compass);
  // The second SetView works on the projection already centred on the vehicle. The look-ahead is
  // given in quarter pixels, hence the division by 4.
  m_projection.SetView(m_projection.PixelToMap(m_width / 2 + ahead.dx / 4, m_height / 2 + ahead.dy / 4));
  RequestRedraw();
  // Render times are kept for timing reports, capped at 100000 entries.
  if (m_followRenderMs.size() < 100000) m_followRenderMs.push_back(m_lastRenderMs);
}

bool CMainView::DeliverGps() {
  return m_handOver.Deliver([this](unsigned timerId) {
    // Only the GPS timer message acts, and nothing happens while a dialog is open.
    if (timerId != gps::ViewWindow::kGpsTimerId || m_dialogOpen) return;
    // A new fix: the following step runs at once, not at the next eighth tick.
    gps::GpsFix const fix = m_gps.Parser().Fix();
    m_followingVehicle = mapview::FollowsVehicle(m_follow, m_simulation, m_gps.DataValid(), fix);
    if (m_followingVehicle) FollowStep(m_gps.Parser().Predict(platform::TickCount()));
    if (m_host != nullptr) m_host->Invalidate();
  });
}

void CMainView::OnTimer() {
  // 1. Does the map follow the vehicle on this tick?
  gps::GpsFix const fix = m_gps.Parser().Fix();
  m_followingVehicle = mapview::FollowsVehicle(m_follow, m_simulation, m_gps.DataValid(), fix);
  // 2. Renderer housekeeping: cells that arrived since the last picture bring a new one.
  ++m_ticks;
  // LoadCells runs on every tick that passes the earlier conditions. Any cells it loaded trigger a
  // new picture, except during a drag or a dialog.
  if (m_mapOpen && !m_dialogOpen && !m_penDown && m_renderer.LoadCells().loaded > 0) RequestRedraw();
  // 3. The route simulation comes with the waypoint route. 4. The fix ages: a new prediction.
  gps::Prediction const prediction = m_gps.Parser().Predict(platform::TickCount());
  // 5. Remote commands: the view's own slot, then the letter from the GPS stream.
  if (!m_remoteCommand.empty() && ExecuteRemote(m_remoteCommand)) m_remoteCommand.clear();
  TakeRemoteLetter(fix.remoteCommand);
  // 6. Long press.
  if (m_penDown && m_penState == 0) {
    // The equality test fires the menu once per press. A drag has set the counter to -1000, which
    // keeps it from firing.
    if (++m_longPress == kLongPressTicks) OpenContextMenu();
  }
  if (m_ticks % 2 == 0 && m_redrawCountdown >= 0) {
    --m_redrawCountdown;
    if (m_host != nullptr) m_host->Invalidate();
  }
  if (m_gpsScreen && m_host != nullptr) m_host->Invalidate();
  // 8. Following step.
  if (m_followingVehicle && !m_dialogOpen && m_penState == 0 &&
      mapview::FollowingStepDue(m_ticks, m_smoothMove, false, m_simulation))
    FollowStep(prediction);
  if (m_follow) Relayout();  // the hand button shows only within 5 s of an interaction
}

bool CMainView::IsCommandEnabled(int id) const {
  // Only the listed commands report enabled; every other id returns false.
  switch (id) {
    case cmd::kSettings: case cmd::kAbout: case cmd::kExit: case cmd::kNavigationPanel:
    case cmd::kCompass: case cmd::kNight: case cmd::kLabels: case cmd::kZoomIn: case cmd::kZoomOut:
    case cmd::kPanWest: case cmd::kPanEast: case cmd::kPanNorth: case cmd::kPanSouth:
    case cmd::kRefresh: case cmd::kGpsEnable: case cmd::kFollow: case cmd::kRotate:
    case cmd::kSmoothMove: case cmd::kRoutePlan: case cmd::kMenuList: case cmd::kPosition:
    case cmd::kHelp: case cmd::kGpsSetup: case cmd::kGpsScreen:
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
  // Ignored ids are swallowed before the switch and report handled. An id that is not known at all
  // returns false at the end.
  for (int ignored : cmd::kIgnored)
    if (id == ignored) return true;
  switch (id) {
    case cmd::kStartUp: OnStartUp(); return true;
    case cmd::kSettings: {
      SettingsPage page(&m_language, m_settings);
      if (m_host != nullptr && page.Open()) {
        // The flag makes RenderMap, Paint, OnSize and GPS delivery stand still while the page runs
        // modally.
        m_dialogOpen = true;
        m_host->RunSettingsPage(page);
        m_dialogOpen = false;
      }
      // Options are re-read and the menu rebuilt even when the page did not open.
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
      // The target is applied only when the dialog was confirmed and produced a position.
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
    case cmd::kGpsSetup: {
      if (m_host == nullptr) return true;
      gps::GpsSetupPage page(m_gps, m_settings);
      m_dialogOpen = true;
      m_host->RunGpsSetupPage(page);
      m_dialogOpen = false;
      ReadOptions();
      RequestRedraw();
      return true;
    }
    case cmd::kGpsEnable:
      m_gpsEnabled = !m_gpsEnabled;
      m_gps.SetEnabled(m_gpsEnabled);
      // The toggle is stored at once, so ReadOptions later reads the same state.
      m_settings.SetText("GPSEnabled", m_gpsEnabled ? "1" : "0");
      return true;
    case cmd::kGpsScreen:
      m_gpsScreen = !m_gpsScreen;
      // The GPS screen and the compass exclude each other, so turning the screen on turns the
      // compass off.
      if (m_gpsScreen) m_compass = false;
      Relayout();
      if (m_host != nullptr) m_host->Invalidate();
      return true;
    case cmd::kFollow: m_follow = !m_follow; Relayout(); return true;
    case cmd::kRotate:
      m_rotation = !m_rotation;
      // Rotation needs following, so turning it on also turns following on. Turning it off returns
      // the map to north up with a fresh picture.
      if (m_rotation) m_follow = true;
      if (!m_rotation && m_projection.RotationOn()) {
        m_projection.SetRotation(0, false);
        RequestRedraw();
      }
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
  // The point a is the bottom-left corner and b the top-right corner in map units.
  mapview::MapPoint const a = projection.PixelToMap(0, h), b = projection.PixelToMap(w, 0);
  std::int64_t const lines = (std::int64_t{b.x} - a.x) / kGraticuleStep + (std::int64_t{b.y} - a.y) / kGraticuleStep;
  // The count is formed in 64 bits so wide views cannot overflow. A count above 400 or a negative
  // one (for example an inverted view) leaves only the fill.
  if (lines > 400 || lines < 0) return;
  // Division truncates toward zero. For example a.x = 20000 starts at 16384, just left of the
  // view, and a.x = -20000 starts at -16384, inside it.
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
