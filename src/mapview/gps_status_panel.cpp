/*
 * Draws the GPS receiver's state onto a 16-bit surface over a sky chart image. Draw checks the
 * target, tries to load the chart once, binds the polygon drawer and the fonts to the target, then
 * blends the strip below the chart, copies the chart and draws the boxes, needle, satellites,
 * gauges and date in that order. Later steps need a fix, and most of them also need `active`. The
 * static helpers compute the geometry and the strings on their own, so the private draw methods
 * and any caller share the same numbers. MakeDefaultSkyChart paints an 8-bit chart whose rings and
 * centres match the positions used here.
 */
#include "mapview/gps_status_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/home_directory.hpp"
#include "draw/pattern_file.hpp"
#include "mapview/map_projection.hpp"

namespace mapview {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 80/90 pixels per degree of elevation, so a satellite at 45 degrees sits 40 px from the centre
// and one on the horizon sits 80 px away.
constexpr double kRadiusPerDegree = 0.888888888888889;  // 80 pixels from zenith to horizon
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Pixel coordinates computed from received values stay within what the drawers take.
int ClampPixel(double v) {
  // NaN and infinities become 0; anything else is truncated toward zero and then clamped.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -30000.0, 30000.0));
}

int WrapIndex(std::int64_t j) {
  // C++ % keeps the sign of the dividend, so -1 % 3600 is -1, and adding 3600 maps it to 3599.
  j %= 3600;
  return static_cast<int>(j < 0 ? j + 3600 : j);
}

// The point at distance `d` from `centre` at angle index `j` (tenths of a degree); 0 is down,
// 1800 up, growing counter-clockwise on the screen.
PanelPoint Polar(PanelPoint centre, int j, int d) {
  auto const & sine = Sine4096();
  // The index is wrapped to 0..3599, so index w + 900 (a quarter turn further) stays within
  // 0..4499 and supplies the y component.
  int const w = WrapIndex(j);
  return {centre.x + static_cast<int>(std::lround(static_cast<double>(d) * sine[w] / 4096.0)),
          centre.y + static_cast<int>(std::lround(static_cast<double>(d) * sine[w + 900] / 4096.0))};
}

// The integer part of a value in tenths, for angles read from the receiver.
std::int64_t Tenths(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // fmod keeps the sign, so 725.3 gives 53 and -90.5 gives -905; WrapIndex later brings negative
  // values into range.
  return static_cast<std::int64_t>(std::trunc(std::fmod(degrees, 360.0) * 10));
}

void FormatDate(char (&out)[64], platform::SystemTime const & t) {
  std::snprintf(out, sizeof out, "%04i-%02i-%02i  -  %02i:%02i:%02i", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
}

void FormatDop(char (&out)[32], double dop) {
  // Non-finite or huge values print as "00.00"; 1.5 prints as "01.50".
  if (!std::isfinite(dop) || std::fabs(dop) > 9999) dop = 0;
  std::snprintf(out, sizeof out, "%05.2f", dop);
}

void FormatPrn(char (&out)[16], std::int32_t prn) {
  std::snprintf(out, sizeof out, "%2d", static_cast<int>(prn));
  // "%2d" pads one digit with a space, so 7 becomes " 7" and then "07"; wider or negative numbers
  // are left as they are.
  if (out[0] == ' ') out[0] = '0';
}

}  // namespace

bool GpsStatusPanel::LoadPicture(std::string_view devicePath) {
  // Set before loading, so a failed load is never retried by Draw.
  m_pictureTried = true;
  return m_picture.LoadImage(devicePath, 16);
}

std::array<StatusBox, 2> GpsStatusPanel::StatusBoxes(gps::GpsFix const * fix, bool active,
                                                     std::uint32_t tick) {
  // Whole seconds of `tick` pick the blink phase; odd seconds use the first colour of each pair.
  bool const odd = (tick / 1000) % 2 == 1;
  std::array<StatusBox, 2> boxes;
  // Without a fix or without data only the first box is filled; the second keeps empty text and
  // colour 0.
  if (fix == nullptr || !active) {
    boxes[0] = {"LINK", odd ? 0xFF0000u : 0xFFFF00u};
    return boxes;
  }
  std::string first = fix->status == 'A' ? "VALID" : "N/A";
  if (fix->fixType == '2') first = "2D";
  if (fix->fixType == '3') first = "3D";
  std::string_view const q = fix->fixQuality.View();
  std::string second = q == "1" ? "SPS" : q == "2" ? "DGPS" : q == "3" ? "PPS" : "";
  // A known correction mode ("1" to "3") proves a usable fix even when the status is not 'A'. A 2D
  // or 3D fix type replaces the validity word.
  if (first == "N/A" && !second.empty()) first = "VALID";
  std::uint32_t const color = odd ? 0x00FF00u : kWhite;
  boxes[0] = {first, color};
  boxes[1] = {second, color};
  return boxes;
}

PanelPoint GpsStatusPanel::SatellitePosition(std::int32_t elevationDeg, std::int32_t azimuthDeg) {
  double const r = (90.0 - elevationDeg) * kRadiusPerDegree;
  // The angle keeps north up and east right: azimuth 0 gives 180 degrees, so sin 0 and cos -1 put
  // the point r pixels above the centre; azimuth 90 gives 90 degrees and r pixels to the right.
  double const phi = (360.0 - (static_cast<double>(azimuthDeg) + 180.0)) * kPi / 180.0;
  return {ClampPixel(kSkyCentre.x + r * std::sin(phi)), ClampPixel(kSkyCentre.y + r * std::cos(phi))};
}

std::array<PanelPoint, 4> GpsStatusPanel::NeedlePoints(double courseDeg) {
  std::int64_t const k = Tenths(courseDeg);
  // Subtracting the course turns clockwise from the upward index 1800, so course 90 points right.
  // The second and third points lie a quarter turn either side at 10 px. The fourth lies toward
  // the tip at only 5 px, which leaves a notch at the back of the arrowhead.
  return {Polar(kCompassCentre, static_cast<int>(WrapIndex(1800 - k)), 28),
          Polar(kCompassCentre, static_cast<int>(WrapIndex(900 - k)), 10),
          Polar(kCompassCentre, static_cast<int>(WrapIndex(2700 - k)), 10),
          Polar(kCompassCentre, static_cast<int>(WrapIndex(1800 - k)), 5)};
}

int GpsStatusPanel::GaugeDashes(double value, int outer, int inner,
                                std::array<std::array<PanelPoint, 4>, 40> & dashes) {
  if (!std::isfinite(value)) return 0;
  // Only whole units 0..359 count. Value 20 gives dashes at i = 0, 9 and 18, so 3 dashes; value 1
  // still gives one dash; value 359 gives the full 40.
  int const v = static_cast<int>(std::clamp(std::trunc(value), 0.0, double{kMaxGaugeValue}));
  int count = 0;
  for (int i = 0; i < v && count < static_cast<int>(dashes.size()); i += 9) {
    // Unit i sits i degrees clockwise from the top, and each dash spans 5 degrees, so each 9-unit
    // step leaves a 4-degree gap.
    int const a = 1800 - 10 * i;
    int const b = a - 50;
    dashes[count++] = {Polar(kSkyCentre, a, outer), Polar(kSkyCentre, b, outer),
                       Polar(kSkyCentre, b, inner), Polar(kSkyCentre, a, inner)};
  }
  return count;
}

std::string GpsStatusPanel::DopText(double dop) {
  char buf[32];
  FormatDop(buf, dop);
  return buf;
}

std::string GpsStatusPanel::DateLine(platform::SystemTime const & t) {
  char buf[64];
  FormatDate(buf, t);
  return buf;
}

std::string GpsStatusPanel::SatelliteNumber(std::int32_t prn) {
  char buf[16];
  FormatPrn(buf, prn);
  return buf;
}

int GpsStatusPanel::SmallHeight() const {
  // A missing font or a negative height gives 0, which still lets the boxes be framed.
  return m_small != nullptr && m_small->IsLoaded() ? std::max(0, m_small->TextHeight("0")) : 0;
}

void GpsStatusPanel::Frame(int left, int top, int right, int bottom, std::uint32_t color) {
  m_poly.SetColor(color);
  draw::LineDraw & line = m_poly.Line();
  line.DrawLine(left, top, right, top, false);
  line.DrawLine(right, top, right, bottom, false);
  line.DrawLine(right, bottom, left, bottom, false);
  line.DrawLine(left, bottom, left, top, false);
}

void GpsStatusPanel::DrawBoxes(gps::GpsFix const * fix, bool active, std::uint32_t tick) {
  auto const boxes = StatusBoxes(fix, active, tick);
  int const h = SmallHeight();
  bool const fonts = m_small != nullptr && m_small->IsLoaded();
  // The second box is drawn only when the receiver is active with a fix. It sits one text height
  // plus 4 px below the first.
  for (int b = 0; b < (active && fix != nullptr ? 2 : 1); ++b) {
    int const dy = b == 0 ? 0 : h + 4;
    // A black frame around a coloured one 1 px inside keeps the box visible on a light or a dark
    // chart.
    Frame(9, 14 + dy, 48, h + 16 + dy, kBlack);
    Frame(10, 15 + dy, 47, h + 15 + dy, boxes[b].color);
    if (fonts && !boxes[b].text.empty()) {
      m_small->SetTextColor(boxes[b].color);
      m_small->SetEdgeColor(kBlack);
      m_small->SetHalo(true);
      m_small->DrawAligned(28, h + 13 + dy, boxes[b].text, 3);
    }
  }
  if (!fonts || fix == nullptr || !active) return;
  m_small->SetTextColor(kBlack);
  m_small->SetEdgeColor(kWhite);
  char text[32];
  int y = 200;
  // PDOP, HDOP and VDOP are drawn 15 px apart from y = 200 downward.
  for (double const dop : {fix->pdop, fix->hdop, fix->vdop}) {
    FormatDop(text, dop);
    m_small->DrawText(5, y, text);
    y += 15;
  }
}

void GpsStatusPanel::DrawNeedle(double courseDeg) {
  auto const p = NeedlePoints(courseDeg);
  std::array<draw::PixelPoint, 3> const left{{{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[3].x, p[3].y}}};
  std::array<draw::PixelPoint, 3> const right{{{p[0].x, p[0].y}, {p[2].x, p[2].y}, {p[3].x, p[3].y}}};
  m_poly.SetColor(0x000080);
  // Both halves are filled first and outlined after, so neither fill covers the other's outline.
  // The two outline shades tell the halves apart.
  m_poly.Scan().FillConvex(left);
  m_poly.Scan().FillConvex(right);
  std::uint32_t const outline[2] = {0xFF8020, 0xA04000};
  for (int t = 0; t < 2; ++t) {
    auto const & tri = t == 0 ? left : right;
    m_poly.SetColor(outline[t]);
    for (int i = 0; i < 3; ++i)
      m_poly.Line().DrawLine(tri[i].x, tri[i].y, tri[(i + 1) % 3].x, tri[(i + 1) % 3].y, false);
  }
}

void GpsStatusPanel::DrawSatellites(gps::GpsFix const & fix) {
  int const h = SmallHeight();
  bool const fonts = m_small != nullptr && m_small->IsLoaded();
  if (fonts) {
    m_small->SetTextColor(kBlack);
    m_small->SetEdgeColor(0xFFFFE0);
    m_small->SetHalo(true);
  }
  char number[16];
  for (gps::SatelliteSlot const & s : fix.satellites) {
    // Slots with number 0 are empty and are skipped.
    if (s.prn == 0) continue;
    PanelPoint const p = SatellitePosition(s.elevationDeg, s.azimuthDeg);
    // The signal cross reaches SNR/3 pixels either side, so 45 dB gives 15 px and values above 99
    // stop at 33.
    int const half = std::clamp(s.snrDb, 0, 99) / 3;
    m_poly.SetColor(0x000040);
    m_poly.Line().DrawLine(p.x - half, p.y, p.x + half, p.y, false);
    m_poly.Line().DrawLine(p.x, p.y - half, p.x, p.y + half, false);
    if (fonts) {
      FormatPrn(number, s.prn);
      m_small->DrawText(p.x + 5, p.y + h + 5, number);
    }
    bool const used = s.used != 0;
    // The discs are drawn after the cross and cover its centre. A used satellite gets a 1-px white
    // rim around a blue dot; an unused one gets a black rim around a pale dot.
    m_poly.SetColor(used ? kWhite : kBlack);
    m_poly.Scan().Disc(p.x, p.y, used ? 5 : 4);
    m_poly.SetColor(used ? 0x0000FFu : 0xFFFFE0u);
    m_poly.Scan().Disc(p.x, p.y, used ? 4 : 3);
  }
}

void GpsStatusPanel::DrawGauge(double value, int outer, int inner, std::uint32_t fill,
                               std::uint32_t outline) {
  std::array<std::array<PanelPoint, 4>, 40> dashes;
  int const n = GaugeDashes(value, outer, inner, dashes);
  for (int d = 0; d < n; ++d) {
    std::array<draw::Point16, 4> q;
    for (int i = 0; i < 4; ++i)
      q[i] = {static_cast<std::int16_t>(dashes[d][i].x), static_cast<std::int16_t>(dashes[d][i].y)};
    m_poly.SetColor(fill);
    m_poly.FillPolygon(q, false);
    m_poly.SetColor(outline);
    m_poly.DrawOutline(q, false);
  }
}

bool GpsStatusPanel::Draw(draw::DrawSurface & target, gps::GpsFix const * fix, bool active,
                          std::uint32_t tick) {
  // Only 16-bit targets with pixels are drawn on; false tells the caller nothing was drawn.
  if (target.BitsPerPixel() != 16 || !target.HasPixels()) return false;
  if (!m_pictureTried) LoadPicture(core::HomePath(kPicturePath));
  if (!m_picture.HasPixels()) return false;  // without the chart the panel draws nothing
  m_poly.SetBuffer(target.Width(), target.Height(), target.Data(), 16);
  if (m_small != nullptr) m_small->Bind(target);
  if (m_normal != nullptr) m_normal->Bind(target);

  // Without SetFillArea the blend spans the whole target from column 0.
  int const right = m_fillSet ? m_fillRight : target.Width();
  int const bottom = m_fillSet ? m_fillBottom : target.Height();
  draw::ScanDraw & scan = m_poly.Scan();
  scan.SetPenColorAlpha(0x30C0C0FF);
  // The translucent rows start below the chart's height, so they never lie under the copied chart.
  for (int row = m_picture.Height(); row < bottom; ++row) scan.TranslucentSpan(row, m_fillLeft, right - 1);
  m_picture.CopyRect(0, 0, m_picture.Width(), m_picture.Height(), target, 0, 0);

  DrawBoxes(fix, active, tick);
  // The boxes still show LINK without a fix. The needle needs a fix, and everything below it also
  // needs live data.
  if (fix == nullptr) return true;
  DrawNeedle(fix->courseDeg);
  if (!active) return true;
  DrawSatellites(*fix);
  DrawGauge(fix->speedKmh, 91, 87, 0x000088, 0x8080FF);
  DrawGauge(fix->epeM, 82, 78, 0x880000, 0xFF8080);
  if (m_normal != nullptr && m_normal->IsLoaded()) {
    char line[64];
    FormatDate(line, fix->utcTime);
    m_normal->SetTextColor(kBlack);
    m_normal->SetEdgeColor(kWhite);
    m_normal->DrawText(60, 220, line);
  }
  return true;
}

std::vector<std::byte> MakeDefaultSkyChart() {
  constexpr int kWidth = 240, kHeight = 192;
  constexpr PanelPoint kSkyCentre = GpsStatusPanel::kSkyCentre;
  constexpr PanelPoint kCompassCentre = GpsStatusPanel::kCompassCentre;
  enum : std::uint8_t { kSky, kHorizon, kRing, kMark, kDial, kDialRing };
  std::array<std::uint32_t, 256> palette{};
  palette[kSky] = 0xF4F8FF;
  palette[kHorizon] = 0xDDE6F5;
  palette[kRing] = 0x8A9BBE;
  palette[kMark] = 0x3A4A6A;
  palette[kDial] = 0xE8E8E8;
  palette[kDialRing] = 0x606060;
  // Every pixel starts as sky colour. Each later put overwrites the earlier ones, so the rings lie
  // over the horizon disc and the compass dial lies over everything.
  std::vector<std::uint8_t> px(kWidth * kHeight, kSky);
  auto const put = [&](int x, int y, std::uint8_t c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) px[y * kWidth + x] = c;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double const d = std::hypot(x - kSkyCentre.x, y - kSkyCentre.y);
      double const c = std::hypot(x - kCompassCentre.x, y - kCompassCentre.y);
      if (d <= 80) put(x, y, kHorizon);
      // With 80/90 px per degree, 30 degrees up is 60 × 0.889 ≈ 53.3 px from the centre and 60
      // degrees up is 26.7 px. A pixel within half a pixel of a radius becomes ring.
      for (double const r : {80.0, 160.0 / 3, 80.0 / 3})  // horizon, 30 and 60 degrees up
        if (std::fabs(d - r) < 0.5) put(x, y, kRing);
      if (d <= 80 && (x == kSkyCentre.x || y == kSkyCentre.y)) put(x, y, kRing);
      // Axis marks extend 6 px beyond the horizon circle.
      if (d > 80 && d <= 86 && (x == kSkyCentre.x || y == kSkyCentre.y)) put(x, y, kMark);
      // The dial has radius 30 with its outermost pixel band (above 29) as its rim.
      if (c <= 30) put(x, y, c > 29 ? kDialRing : kDial);
    }
  // "N" above the north mark.
  static constexpr char const * kN[] = {"X...X", "XX..X", "X.X.X", "X..XX", "X...X"};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (kN[r][c] == 'X') put(kSkyCentre.x - 2 + c, 1 + r, kMark);
  // The index image and the palette go to draw::EncodeBmp8 as a 240 × 192 image.
  return draw::EncodeBmp8(kWidth, kHeight, px, palette);
}

}  // namespace mapview
