#pragma once
// The GPS status panel: the receiver's state over a fixed sky chart. Two status boxes (link or
// validity with 2D/3D, and the correction mode), the satellites in the sky plot with their
// numbers and signal crosses, a compass needle for the course, two dashed gauge rings, the
// dilution-of-precision values and the receiver's date and time. All positions are pixels of
// the panel, whose top-left corner is the target's.
//
// The gauge rings, one degree per unit clockwise from the top: the outer ring shows the speed
// (km/h), the inner one the estimated position error (metres); both stop at a full turn.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/font_draw.hpp"
#include "draw/poly_draw.hpp"
#include "gps/gps_fix.hpp"

namespace mapview {

struct PanelPoint {
  int x = 0;
  int y = 0;
  bool operator==(PanelPoint const &) const = default;
};

struct StatusBox {
  std::string text;
  std::uint32_t color = 0;  // 0x00RRGGBB
};

class GpsStatusPanel {
public:
  static constexpr std::string_view kPicturePath = "res/celestial2b.dat";  // under the home
  static constexpr PanelPoint kSkyCentre{120, 94};
  static constexpr PanelPoint kCompassCentre{208, 32};
  static constexpr int kMaxGaugeValue = 359;

  // Fonts are the view's (not owned); without them no text is drawn.
  void SetFonts(draw::CFontDraw * small, draw::CFontDraw * normal) {
    m_small = small;
    m_normal = normal;
  }
  // The blended area below the picture (right exclusive, bottom exclusive); by default the whole
  // width and height of the target.
  void SetFillArea(int left, int right, int bottom) {
    m_fillLeft = left;
    m_fillRight = right;
    m_fillBottom = bottom;
    m_fillSet = true;
  }
  // The sky chart from a home-directory path (an icon set with one image); false when it does
  // not load, and the panel then draws nothing.
  bool LoadPicture(std::string_view devicePath);

  // Draws onto a 16-bit `target`. `fix` is none before the receiver exists; `active` tells that
  // GPS data is arriving; `tick` (ms) makes the boxes blink once a second.
  bool Draw(draw::DrawSurface & target, gps::GpsFix const * fix, bool active, std::uint32_t tick);

  // The pieces, for the view's status text and for tests.
  static std::array<StatusBox, 2> StatusBoxes(gps::GpsFix const * fix, bool active,
                                              std::uint32_t tick);
  static PanelPoint SatellitePosition(std::int32_t elevationDeg, std::int32_t azimuthDeg);
  // Tip, left, right, tail.
  static std::array<PanelPoint, 4> NeedlePoints(double courseDeg);
  // The corners of each dash of a ring of radii `outer` and `inner` for `value`; returns the
  // count (at most 40).
  static int GaugeDashes(double value, int outer, int inner,
                         std::array<std::array<PanelPoint, 4>, 40> & dashes);
  static std::string DopText(double dop);
  static std::string DateLine(platform::SystemTime const & t);
  static std::string SatelliteNumber(std::int32_t prn);

private:
  void DrawBoxes(gps::GpsFix const * fix, bool active, std::uint32_t tick);
  void DrawNeedle(double courseDeg);
  void DrawSatellites(gps::GpsFix const & fix);
  void DrawGauge(double value, int outer, int inner, std::uint32_t fill, std::uint32_t outline);
  void Frame(int left, int top, int right, int bottom, std::uint32_t color);
  int SmallHeight() const;

  draw::CBitmapDraw m_picture;
  bool m_pictureTried = false;
  draw::CFontDraw * m_small = nullptr;
  draw::CFontDraw * m_normal = nullptr;
  draw::CPolyDraw m_poly;
  int m_fillLeft = 0, m_fillRight = 0, m_fillBottom = 0;
  bool m_fillSet = false;
};

// The default sky chart written by the asset preparation: an 8-bit image, 240 × 192.
std::vector<std::byte> MakeDefaultSkyChart();

}  // namespace mapview
