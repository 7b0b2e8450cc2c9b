#pragma once
// MapRenderer: turns the cached map cells into a picture. A frame clears the drawing buffer,
// fills and strokes the background areas and lines, draws the roads in outline, fill and
// centre-line passes, marks the settlements, reduces a supersampled picture to the screen and
// places the labels and the scale bar on top. Every style comes from the feature-class table.
// Once the first frame has run, a frame allocates nothing: every array is reused.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/font_draw.hpp"
#include "draw/line_draw.hpp"
#include "draw/poly_draw.hpp"
#include "draw/scan_draw.hpp"
#include "mapdb/grid_database.hpp"
#include "mapdb/road_iterator.hpp"
#include "mapview/label_set.hpp"
#include "mapview/map_projection.hpp"
#include "mapview/road_style.hpp"
#include "mapview/scale_bar.hpp"
#include "mapview/thick_line.hpp"

namespace mapview {

inline constexpr std::uint32_t kMapBackground = 0xFFFFAA;
inline constexpr std::uint32_t kCaptionBackground = 0x3060A0;
inline constexpr std::uint32_t kLoadBudgetMs = 100;
// The road outline band is this much wider than the fill (about 1.25 pixels on each side), so
// the grey outline shows beside the fill.
inline constexpr int kRoadOutlineExtra = 160;

struct RoadItem {
  std::uint32_t firstPoint = 0;
  std::uint32_t count = 0;
  std::uint16_t header = 0;
  std::uint16_t roadWordD = 0;
  std::uint8_t styleIndex = 0;
  std::uint8_t highlight = 0;  // route highlighting (0 = none)
  bool raised = false;
  bool oneWay = false;
  bool reversed = false;  // arrows against the order of the points
};

struct FrameStats {
  int cells = 0;
  int areas = 0;
  int lines = 0;
  int roads = 0;
  int settlements = 0;
  int labels = 0;
  int labelsPlaced = 0;
  std::uint32_t edgeTests = 0;
};

struct LoadResult {
  int loaded = 0;         // cells read from disk in this call
  bool complete = false;  // every listed cell is cached
};

// Shield texts of a road number: "(" starts a rectangle, "[" a rounded box, "," the next
// shield; unbracketed ones are rounded boxes when they start with a letter.
struct ShieldText {
  std::string_view text;
  int kind = 1;  // 1 rectangle, 2 rounded box
};
int SplitShields(std::string_view text, std::array<ShieldText, 10> & out);

// The text angle of a street label between two points (pixels, y down) so that it never reads
// upside down; `reversed` tells whether the text runs from the second point to the first.
int StreetLabelAngle(int dx, int dy, bool & reversed);

class MapRenderer {
public:
  MapRenderer();
  MapRenderer(MapRenderer const &) = delete;
  MapRenderer & operator=(MapRenderer const &) = delete;

  MapProjection & Projection() { return m_projection; }
  MapProjection const & Projection() const { return m_projection; }
  mapdb::GridDatabase & Database() { return m_database; }

  // Screen size in pixels; more than 360 pixels wide counts as a large screen.
  bool SetScreenSize(int width, int height);
  bool SetSupersampling(bool on);
  bool Supersampling() const { return m_projection.Supersampling(); }
  void SetLargeScreen(bool on) { m_largeScreen = on; }
  bool LargeScreen() const { return m_largeScreen; }
  void SetLabels(bool on) { m_labelsOn = on; }
  bool LabelsOn() const { return m_labelsOn; }

  // Reads cells for at most 100 ms (tick count); a load records the tick so the view redraws.
  LoadResult LoadCells();
  std::uint32_t LastLoadTick() const { return m_lastLoadTick; }
  bool LoadedSinceTick(std::uint32_t tick) const { return m_loadCount > 0 && m_lastLoadTick >= tick; }

  // A whole frame without overlays; labels when switched on and `labels`.
  void RenderFrame(bool labels = true);

  // The frame steps in their order.
  void BeginFrame();
  void Clear();
  void DrawAreasAndLines();
  void DrawRoads();
  void DrawSettlements();
  void ReduceToScreen();  // and copies the picture into the overlay buffer
  void DrawLabels();
  void DrawScaleBar();
  void FinishFrame();

  // The product caption shown before the first map frame.
  void DrawStartCaption(std::string_view firstLine, std::string_view secondLine);

  // The finished picture (screen size, RGB565).
  draw::CBitmapDraw const & Screen() const { return m_screen; }
  draw::CBitmapDraw & Screen() { return m_screen; }
  FrameStats const & Stats() const { return m_stats; }
  LabelSet const & Labels() const { return m_labels; }
  ThickLine & Thick() { return m_thick; }
  bool FontsLoaded() const { return m_resourcesLoaded; }
  draw::CFontDraw & Font(int n) { return m_fonts[static_cast<std::size_t>(n - 1)]; }
  // Drawing-buffer surface of the current frame (twice the screen with supersampling).
  draw::CBitmapDraw & DrawingBuffer() { return Supersampling() ? m_big : m_screen; }

private:
  void LoadResources();
  void BindDrawers(draw::DrawSurface & target);
  MapRect DrawRect() const;
  void CollectRoads(mapdb::QuilGridCell const & cell);
  bool AddRoadPoint(MapPoint p, bool force, std::uint32_t runStart);
  void FinishRoadItem(RoadItem item, std::uint32_t runStart, int & labelWidth,
                      std::uint32_t & labelFirst, std::uint32_t & labelCount);
  void AddRoadLabels(mapdb::QuilGridCell const & cell, mapdb::RoadRecord const & road,
                     int width, std::uint32_t first, std::uint32_t count);
  // The style inputs of one pass over a road (pass 1 gives the road's width for its label).
  RoadPassInput PassInput(RoadItem const & item, int pass) const;
  int DrawRoadPass(RoadItem const & item, int pass);
  void DrawBand(RoadItem const & item, int width, int pass, std::uint32_t fill);
  void DrawRoadLine(RoadItem const & item);
  void DrawSettlementLabel(Label const & label);
  void DrawRoadNumber(Label const & label);
  void DrawStreetName(Label const & label);
  bool DrawShield(ShieldText const & shield, int x, int y, int group);
  void FillRoundedBox(int left, int top, int right, int bottom, int radius);
  std::uint8_t & ShieldCycle(std::string_view text);
  draw::CFontDraw & FontWithMode(int n, int group);

  MapProjection m_projection;
  mapdb::GridDatabase m_database;

  draw::CBitmapDraw m_big;      // drawing buffer with supersampling
  draw::CBitmapDraw m_screen;   // the reduced picture (the drawing buffer without supersampling)
  draw::CBitmapDraw m_overlay;  // the saved copy labels and overlays are drawn on
  draw::LineDraw m_line;
  draw::CPolyDraw m_poly;
  draw::ScanDraw m_shapes;
  ThickLine m_thick;
  std::array<draw::CFontDraw, 4> m_fonts;
  draw::CBitmapDraw m_icons;
  bool m_resourcesLoaded = false;
  bool m_largeScreen = false;
  bool m_labelsOn = true;

  LabelSet m_labels;
  std::vector<MapPoint> m_areaPoints;
  std::vector<draw::Point16> m_pixelPoints;
  std::vector<MapPoint> m_shape;
  std::vector<SubPixel> m_roadPoints;
  std::vector<RoadItem> m_roadItems;
  std::vector<RoadItem> m_raisedItems;
  std::vector<LabelPoint> m_labelScratch;
  mapdb::RoadRecord m_road;

  // Per label text, the shield the next drawing starts with (kept between frames).
  struct ShieldCycleEntry {
    std::uint32_t hash = 0;
    std::uint8_t position = 0;
  };
  std::array<ShieldCycleEntry, 1024> m_shieldCycles{};

  FrameStats m_stats;
  MapRect m_drawRect{};
  int m_level = 0;
  int m_w0 = 15;
  std::uint32_t m_lastLoadTick = 0;
  int m_loadCount = 0;
};

}  // namespace mapview
