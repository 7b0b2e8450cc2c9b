/*
 * Renders one map frame from the cached grid cells into 16-bit surfaces, and loads cells within a
 * time budget. BeginFrame binds the line, polygon, shape and font drawers to the drawing buffer
 * and selects cells. Areas and lines, then roads, then settlement dots are drawn in that order,
 * each stage walking the cached cells with NextCachedCell until it returns null. Roads are turned
 * once into sub-pixel runs in m_roadPoints and drawn in outline, fill and centre-line passes, with
 * raised runs after all ground runs. ReduceToScreen copies the map into m_overlay and rebinds the
 * drawers there, so the labels gathered in m_labels and the scale bar are drawn at screen
 * resolution; FinishFrame copies the overlay back into m_screen.
 */
#include "mapview/map_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "draw/color.hpp"
#include "mapdb/area_iterator.hpp"
#include "mapdb/cell_key.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapview/feature_class_table.hpp"
#include "platform/clock.hpp"

namespace mapview {
namespace {

// Length of m_shape. A road's shape indices are clamped to it, so shape points past it are not
// drawn.
constexpr std::size_t kShapeCapacity = 8192;
// Road points that transform beyond this on either axis are dropped rather than clamped, and the
// run continues from the next point in range.
constexpr std::int32_t kMaxRoadSubPixel = 31999;
// Points are compared by squared sub-pixel distance: a point 22 sub-pixels from the previous one
// gives 484, which is at most 512, so it is dropped unless forced.
constexpr std::int64_t kThinningDistance2 = 512;  // about 5.7 pixels, squared sub-pixels
// Labels are placed on layer 0; layer 1 holds the widened boxes that keep shields apart.
constexpr int kShieldSpacingLayer = 1;

// Clamping to ±32000 before the arithmetic shift keeps the result within ±8000, which fits int16.
// The shift floors, so -5 gives -2.
std::int16_t ToPixel16(std::int32_t subPixel) {
  return static_cast<std::int16_t>(ClampSubPixel(subPixel) >> 2);
}

// The test is inclusive on every side, so boxes that only share an edge count as overlapping.
bool Overlaps(MapRect const & a, MapRect const & b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Font modes other than 1, 2, 3, 5 and 7 fall back to 2.
int ValidGroup(int group) {
  return group == 1 || group == 2 || group == 3 || group == 5 || group == 7 ? group : 2;
}

// The font files of the map, by large-screen flag.
constexpr std::array<std::array<char const *, 4>, 2> kFontFiles = {{
    {"res\\new_ARIAL11.vmf", "res\\new_ARIAL11b.vmf", "res\\new_ARIAL13b.vmf", "res\\new_arial20b.vmf"},
    {"res\\new_ARIAL16b.vmf", "res\\new_ARIAL18b.vmf", "res\\new_ARIAL26bn.vmf", "res\\new_arial40b.vmf"},
}};

// The resource names are appended to this text directly, so the stored home directory must end
// with its own separator.
std::string HomeForResources() {
  auto const home = core::SettingsStore().GetText("homedir");
  return home && !home->empty() ? *home : std::string(core::kDefaultHomeDirectory);
}

}  // namespace

// ---- helpers -------------------------------------------------------------------------------

int SplitShields(std::string_view text, std::array<ShieldText, 10> & out) {
  // Pieces end at brackets, commas and the end of the text; each is trimmed of spaces, empty ones
  // are dropped, and only the first ten are stored. A piece opened by '(' is kind 1 and one opened
  // by '[' is kind 2. Other pieces are kind 2 when they start with a letter or a byte from 0xC0
  // up, else kind 1. So "A1 (12), B7" gives "A1" kind 2, "12" kind 1 and "B7" kind 2.
  int count = 0;
  std::size_t start = std::string_view::npos;
  int kind = 0;  // 0 = not given by a bracket
  // Closes the current piece, if any, and resets the kind, so text after a comma inside brackets
  // has its kind guessed again.
  auto const finish = [&](std::size_t end) {
    if (start == std::string_view::npos) return;
    std::string_view t = text.substr(start, end - start);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty() && count < static_cast<int>(out.size())) {
      int k = kind;
      if (k == 0) {
        unsigned char const c = static_cast<unsigned char>(t.front());
        bool const letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
        k = letter ? 2 : 1;
      }
      out[static_cast<std::size_t>(count++)] = {t, k};
    }
    start = std::string_view::npos;
    kind = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    if (c == '(' || c == '[') {
      finish(i);
      start = i + 1;
      kind = c == '(' ? 1 : 2;
    } else if (c == ')' || c == ']') {
      finish(i);
    } else if (c == ',') {
      finish(i);
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  finish(text.size());
  return count;
}

int StreetLabelAngle(int dx, int dy, bool & reversed) {
  // Bearing: 0 north, clockwise; screen y grows downwards.
  double const bearing = std::atan2(static_cast<double>(dx), static_cast<double>(-dy)) * 57.29577951308232;
  // 450 minus the bearing gives the angle counter-clockwise from screen east. The remainder can be
  // negative, hence the next line.
  int angle = static_cast<int>(std::lround(450.0 - bearing)) % 360;
  if (angle < 0) angle += 360;
  reversed = false;
  // Angles from 90 to 270 would print upside down, so they are turned by 180 and reversed is set.
  // A step pointing west (dx = -10, dy = 0) has bearing -90 and angle 180, and returns 0 with
  // reversed set.
  if (angle >= 90 && angle <= 179) {
    angle += 180;
    reversed = true;
  } else if (angle >= 180 && angle <= 270) {
    angle -= 180;
    reversed = true;
  }
  return angle % 360;
}

// ---- construction and resources ------------------------------------------------------------

MapRenderer::MapRenderer() {
  // The area buffers are sized once to the decoder's capacity; road storage is only reserved and
  // grows within a frame.
  m_areaPoints.resize(mapdb::kAreaDrawCapacity);
  m_pixelPoints.resize(mapdb::kAreaDrawCapacity);
  m_shape.resize(kShapeCapacity);
  m_roadPoints.reserve(65536);
  m_roadItems.reserve(8192);
  m_raisedItems.reserve(1024);
  m_labelScratch.reserve(2);
  // Allocates the surfaces for the projection's default screen size.
  SetScreenSize(m_projection.ScreenWidth(), m_projection.ScreenHeight());
}

bool MapRenderer::SetScreenSize(int width, int height) {
  // Half the surface limit leaves room for the double-size supersampling buffer.
  if (width <= 0 || height <= 0 || width > draw::kMaxSurfaceSide / 2 || height > draw::kMaxSurfaceSide / 2)
    return false;
  m_projection.SetScreenSize(width, height);
  // The large-screen flag picks the font and icon sets the first time LoadResources runs.
  m_largeScreen = width > 360;
  if (!m_screen.Allocate(width, height, 16) || !m_overlay.Allocate(width, height, 16)) return false;
  // The double-size buffer is allocated here only when supersampling is on; otherwise
  // SetSupersampling or BeginFrame allocates it later.
  if (Supersampling()) return m_big.Allocate(2 * width, 2 * height, 16);
  return true;
}

bool MapRenderer::SetSupersampling(bool on) {
  m_projection.SetSupersampling(on);
  // Only a size mismatch reallocates; turning supersampling off keeps the existing buffer.
  if (on && (m_big.Width() != 2 * m_screen.Width() || m_big.Height() != 2 * m_screen.Height()))
    return m_big.Allocate(2 * m_screen.Width(), 2 * m_screen.Height(), 16);
  return true;
}

void MapRenderer::LoadResources() {
  if (m_resourcesLoaded) return;
  // The flag is set before loading, so fonts or icons that fail to load are not retried on later
  // frames.
  m_resourcesLoaded = true;
  std::string const home = HomeForResources();
  auto const & files = kFontFiles[m_largeScreen ? 1 : 0];
  for (std::size_t i = 0; i < m_fonts.size(); ++i) {
    m_fonts[i].LoadFont(home + files[i]);  // a font that does not load stays empty
  }
  // 10 is also the strength DrawStreetName and DrawStartCaption restore on large screens after
  // changing the halo.
  if (m_largeScreen) {
    m_fonts[0].SetHaloStrength(10);
    m_fonts[1].SetHaloStrength(10);
  }
  char icons[300];
  std::snprintf(icons, sizeof icons, "%sres\\poi%s.dat", home.c_str(), m_largeScreen ? "40" : "24");
  m_icons.LoadImage(icons);
}

// ---- loading -------------------------------------------------------------------------------

LoadResult MapRenderer::LoadCells() {
  LoadResult result;
  // The unsigned tick difference stays correct when the counter wraps.
  std::uint32_t const start = platform::TickCount();
  m_projection.SelectCells(m_database);
  std::size_t const before = m_database.Cache().LoadedSinceSelect();
  // Loads one cell per call until none are left, which marks the result complete, or until the
  // budget is spent. At least one cell is always attempted.
  for (;;) {
    if (m_database.NextCellLoading() == nullptr) {
      result.complete = true;
      break;
    }
    if (platform::TickCount() - start >= kLoadBudgetMs) break;
  }
  // Counted against the cache's count taken right after the selection, so only this call's loads
  // are reported.
  result.loaded = static_cast<int>(m_database.Cache().LoadedSinceSelect() - before);
  if (result.loaded > 0) {
    m_lastLoadTick = platform::TickCount();
    m_loadCount += result.loaded;
  }
  return result;
}

// ---- the frame -----------------------------------------------------------------------------

void MapRenderer::RenderFrame(bool labels) {
  // Order matters: each stage paints over the ones before it, and the steps after ReduceToScreen
  // draw on the overlay at screen resolution.
  BeginFrame();
  Clear();
  DrawAreasAndLines();
  DrawRoads();
  DrawSettlements();
  ReduceToScreen();
  // Labels are drawn only when both the caller and m_labelsOn allow them.
  if (labels && m_labelsOn) DrawLabels();
  DrawScaleBar();
  FinishFrame();
}

void MapRenderer::BindDrawers(draw::DrawSurface & target) {
  // Every drawer gets the target's size and pixels at 16 bits per pixel; the stages draw wherever
  // the last call pointed them.
  m_line.SetGeometry(target.Width(), target.Height(), target.Data(), 16);
  m_poly.SetBuffer(target.Width(), target.Height(), target.Data(), 16);
  m_shapes.SetGeometry(target.Width(), target.Height(), target.Data(), 16);
  for (auto & font : m_fonts) font.Bind(target);
}

MapRect MapRenderer::DrawRect() const {
  // Turned maps show more than the unturned screen rectangle: take the rectangle that covers
  // the turned corners.
  return m_projection.RotationOn() ? m_projection.CellSelectionRect() : m_projection.ScreenRect();
}

void MapRenderer::BeginFrame() {
  LoadResources();
  bool const ss = Supersampling();
  // Checked every frame, so the double-size buffer matches twice the screen before anything draws
  // into it.
  if (ss && (m_big.Width() != 2 * m_screen.Width() || m_big.Height() != 2 * m_screen.Height()))
    m_big.Allocate(2 * m_screen.Width(), 2 * m_screen.Height(), 16);
  draw::CBitmapDraw & target = DrawingBuffer();
  BindDrawers(target);
  m_thick.Bind(&m_shapes, ss);
  m_poly.ResetPatternOrigin();
  // The third argument is 3 with supersampling and 2 without, matching the 8 or 4 sub-pixels per
  // screen pixel by which label positions are shifted.
  m_labels.Reset(m_screen.Width(), m_screen.Height(), ss ? 3 : 2, m_projection.Scale());
  m_roadPoints.clear();
  m_roadItems.clear();
  m_raisedItems.clear();
  m_stats = {};
  m_level = m_projection.ScaleLevel();
  // Base road width derived from metres per pixel; every road pass reads it through PassInput.
  m_w0 = RoadWidthBase(m_projection.MetresPerPixel());
  // Computed once, so every feature in the frame is tested against the same rectangle.
  m_drawRect = DrawRect();
  // Selects the frame's cells, as LoadCells does, before the stages walk the cached cells.
  m_projection.SelectCells(m_database);
}

void MapRenderer::Clear() {
  draw::CBitmapDraw & target = DrawingBuffer();
  if (!target.HasPixels()) return;
  // One RGB565 value is written to every pixel of the buffer as a single run of width times
  // height.
  std::uint16_t const c = draw::Rgb565(kMapBackground);
  std::fill_n(target.Row16(0), static_cast<std::size_t>(target.Width()) * target.Height(), c);
}

void MapRenderer::DrawAreasAndLines() {
  bool const ss = Supersampling();
  // Declared outside both loops: a style code with no width of its own keeps the previous line's
  // width, even across cells.
  int lineWidth = 1;
  while (mapdb::QuilGridCell * cell = m_database.NextCachedCell()) {
    ++m_stats.cells;
    mapdb::AreaIterator it;
    if (!it.Begin(*cell)) continue;
    mapdb::AreaRecord area;
    while (it.Decode(area, m_areaPoints)) {
      FeatureClass const & fc = FeatureClassOf(area.featureClass);
      int const code = fc.StyleAt(m_level);
      // Code 0 hides the class at this level (countries and counties are all-black areas).
      if (code == 0 || area.pointCount < 2 || !Overlaps(area.bounds, m_drawRect)) continue;
      // Only as many points as the buffer holds are transformed.
      std::size_t const n = std::min<std::size_t>(area.pointCount, m_areaPoints.size());
      std::size_t kept = 0;
      for (std::size_t i = 0; i < n; ++i) {
        SubPixel const s = m_projection.ToScreen(m_areaPoints[i]);
        draw::Point16 const p{ToPixel16(s.x), ToPixel16(s.y)};
        // A point landing on the same pixel as the last kept one is skipped, so a polygon needs
        // three distinct pixels.
        if (kept > 0 && m_pixelPoints[kept - 1].x == p.x && m_pixelPoints[kept - 1].y == p.y) continue;
        m_pixelPoints[kept++] = p;
      }
      std::span<draw::Point16 const> const pts(m_pixelPoints.data(), kept);
      // A non-zero geometry means a filled area; a pattern is selected only when b24 is non-zero.
      if (fc.geometry != 0) {
        if (kept < 3) continue;
        ++m_stats.areas;
        m_poly.SetColor(fc.color1);
        if (fc.b24 != 0) m_poly.SelectPattern(fc.b24);
        m_poly.FillPolygon(pts, false);
        continue;
      }
      ++m_stats.lines;
      bool dashed = false;
      // Codes 10 and 11 are dashed lines with a white pen over a dark fill, wider when
      // supersampling; other codes use the class colour.
      switch (code) {
        case 2: lineWidth = 1; break;
        case 3:
        case 4: lineWidth = 2; break;
        case 10:
          lineWidth = ss ? 2 : 1;
          dashed = true;
          m_line.SetPenColor(0xFFFFFF);
          m_line.SetFillColor(0x444444);
          break;
        case 11:
          lineWidth = ss ? 3 : 2;
          dashed = true;
          m_line.SetPenColor(0xFFFFFF);
          m_line.SetFillColor(0x000000);
          break;
        default: break;  // the width of the previous line stays
      }
      m_line.SetWidth(lineWidth);
      if (dashed) {
        // The dash mask doubles with supersampling to match the double-size buffer. The counter
        // restarts so each line begins its pattern afresh.
        m_line.SetDashMask(ss ? 16 : 8);
        m_line.ResetDashCounter();
      } else {
        m_line.SetPenColor(fc.color1);
      }
      for (std::size_t i = 1; i < kept; ++i)
        m_line.DrawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, dashed);
    }
  }
}

// ---- roads ---------------------------------------------------------------------------------

void MapRenderer::DrawRoads() {
  // Collection already draws pass 1, the outline, of every kept ground run. The loops then draw
  // fills and centre lines over all of them, and raised runs go last with all three passes, so
  // they cover the ground roads.
  m_thick.ClearArrows();
  m_thick.SetArrowSize(4);
  while (mapdb::QuilGridCell * cell = m_database.NextCachedCell()) CollectRoads(*cell);
  // Walked backwards, so runs collected first are painted last and lie on top.
  for (auto it = m_roadItems.rbegin(); it != m_roadItems.rend(); ++it) DrawRoadPass(*it, 2);
  for (auto it = m_roadItems.rbegin(); it != m_roadItems.rend(); ++it) DrawRoadPass(*it, 3);
  for (auto it = m_raisedItems.rbegin(); it != m_raisedItems.rend(); ++it)
    for (int pass = 1; pass <= 3; ++pass) DrawRoadPass(*it, pass);
  // Arrows gathered during the one-way fills are drawn once, over every road.
  m_thick.DrawArrows(0xFFFFFF, 0xFFFFFF);
}

void MapRenderer::CollectRoads(mapdb::QuilGridCell const & cell) {
  mapdb::RoadIterator it;
  if (!it.Begin(cell)) return;
  bool const overview = mapdb::KeyLevel(cell.key) >= mapdb::kLevelOverview;
  // Overview cells with a detail mask skip the roads of every sub-tile whose mask bit is set.
  bool const useMask = overview && cell.detailMask != 0 && it.HasSubTileTable();
  // Roads are ordered by sub-tile: the sub-tile of road i is the last one starting at or
  // before i.
  std::array<std::pair<int, int>, mapdb::kSubTiles> starts{};
  int startCount = 0;
  // Pairs of first road index and sub-tile, sorted by index. With starts (0, 3) and (5, 1), roads
  // 0 to 4 belong to sub-tile 3 and roads from 5 on to sub-tile 1.
  if (useMask) {
    for (int t = 0; t < mapdb::kSubTiles; ++t)
      if (it.FirstRoadOfSubTile(t) >= 0) starts[static_cast<std::size_t>(startCount++)] = {it.FirstRoadOfSubTile(t), t};
    std::sort(starts.begin(), starts.begin() + startCount);
  }
  int nextStart = 0;
  int subTile = -1;
  int const count = cell.roadsGroup1;
  for (int i = 0; i < count; ++i) {
    if (useMask) {
      while (nextStart < startCount && starts[static_cast<std::size_t>(nextStart)].first <= i)
        subTile = starts[static_cast<std::size_t>(nextStart++)].second;
      if (subTile >= 0 && ((cell.detailMask >> subTile) & 1) != 0) {
        // Skipped roads are still read past, so the iterator lands on the next record; a read
        // failure ends the whole cell.
        if (!it.Skip(m_road)) return;
        continue;
      }
    }
    if (!it.Next(m_road, m_shape, false)) return;
    if (!Overlaps(m_road.bounds, m_drawRect)) continue;
    ++m_stats.roads;

    RoadItem base;
    base.header = m_road.header;
    base.roadWordD = m_road.roadWordD;
    base.styleIndex = static_cast<std::uint8_t>(RoadStyleIndex(m_road.header, m_road.roadWordD));
    int const direction = m_road.Direction();
    // One-way means direction 1 or 2, except plain roads that are not half-width. Direction 1
    // makes the fill start from the last point.
    base.oneWay = (direction == 1 || direction == 2) &&
                  !(PlainRoad(m_road.roadWordD) && !HalfWidthRoad(m_road.header));
    base.reversed = direction == 1;

    int const n = std::min(m_road.nodeCount, mapdb::kMaxRoadNodes);
    if (n < 2) continue;
    std::uint32_t const shapeCount = std::min<std::uint32_t>(m_road.shapeCount, kShapeCapacity);
    int labelWidth = 0;
    std::uint32_t labelFirst = 0;
    std::uint32_t labelCount = 0;
    // A road is split into runs wherever its segments' raised flag changes; the shared node starts
    // the new run.
    auto raisedAt = [&](int s) { return m_road.segments[static_cast<std::size_t>(s)].f == 1; };
    RoadItem item = base;
    item.raised = raisedAt(0);
    auto runStart = static_cast<std::uint32_t>(m_roadPoints.size());
    // Forced points survive thinning; shape points and inner nodes can be thinned away.
    AddRoadPoint(m_road.nodes[0].position, true, runStart);
    for (int s = 0; s + 1 < n; ++s) {
      bool const raised = raisedAt(s);
      if (raised != item.raised) {
        FinishRoadItem(item, runStart, labelWidth, labelFirst, labelCount);
        item = base;
        item.raised = raised;
        runStart = static_cast<std::uint32_t>(m_roadPoints.size());
        AddRoadPoint(m_road.nodes[static_cast<std::size_t>(s)].position, true, runStart);
      }
      mapdb::RoadNode const & node = m_road.nodes[static_cast<std::size_t>(s)];
      std::uint32_t const first = std::min<std::uint32_t>(node.firstShape, shapeCount);
      std::uint32_t const last = std::min<std::uint32_t>(first + node.shapeCount, shapeCount);
      for (std::uint32_t k = first; k < last; ++k) AddRoadPoint(m_shape[k], false, runStart);
      // The node that closes a run is forced, so the run ends exactly on it.
      bool const end = s + 2 == n || raisedAt(s + 1) != raised;
      AddRoadPoint(m_road.nodes[static_cast<std::size_t>(s + 1)].position, end, runStart);
    }
    FinishRoadItem(item, runStart, labelWidth, labelFirst, labelCount);
    // Labels go to the widest run, and only when its pass-1 width exceeds 100.
    if (labelWidth > 100) AddRoadLabels(cell, m_road, labelWidth, labelFirst, labelCount);
  }
}

bool MapRenderer::AddRoadPoint(MapPoint p, bool force, std::uint32_t runStart) {
  SubPixel const s = m_projection.ToScreen(p);
  // An out-of-range point is dropped, and the false result reports it; the callers here ignore the
  // result.
  if (s.x < -kMaxRoadSubPixel || s.x > kMaxRoadSubPixel || s.y < -kMaxRoadSubPixel || s.y > kMaxRoadSubPixel)
    return false;
  // The first point of a run is never thinned. Later points within the thinning distance of the
  // previous one are dropped unless forced.
  if (m_roadPoints.size() > runStart) {
    SubPixel const & last = m_roadPoints.back();
    std::int64_t const dx = s.x - last.x;
    std::int64_t const dy = s.y - last.y;
    if (dx * dx + dy * dy <= kThinningDistance2 && !force) return false;
  }
  m_roadPoints.push_back(s);
  return true;
}

void MapRenderer::FinishRoadItem(RoadItem item, std::uint32_t runStart, int & labelWidth,
                                 std::uint32_t & labelFirst, std::uint32_t & labelCount) {
  auto const size = static_cast<std::uint32_t>(m_roadPoints.size());
  // A run with fewer than two points gives its points back and draws nothing.
  if (size - runStart < 2) {
    m_roadPoints.resize(runStart);
    return;
  }
  item.firstPoint = runStart;
  item.count = size - runStart;
  int const width = RoadPass(PassInput(item, 1)).width;
  // Tracks the road's widest run for labels, ties going to the run with more points.
  if (width > labelWidth || (width == labelWidth && item.count > labelCount)) {
    labelWidth = std::max(labelWidth, width);
    labelFirst = item.firstPoint;
    labelCount = item.count;
  }
  // Raised runs are kept without drawing now; DrawRoads draws all their passes later.
  if (item.raised) {
    m_raisedItems.push_back(item);
    return;
  }
  // Ground runs draw their outline pass at once. Only runs whose pass-1 width is above 10 are kept
  // for the fill and centre-line passes.
  if (DrawRoadPass(item, 1) > 10) {
    m_roadItems.push_back(item);
  } else {
    m_roadPoints.resize(runStart);  // the points are given back
    // If the dropped run was the label candidate, the zero count makes AddRoadLabels return at
    // once.
    if (labelFirst == runStart) labelCount = 0;
  }
}

void MapRenderer::AddRoadLabels(mapdb::QuilGridCell const & cell, mapdb::RoadRecord const & road,
                                int width, std::uint32_t first, std::uint32_t count) {
  // The range must still lie within m_roadPoints, because later runs can give their points back.
  if (count < 2 || first + count > m_roadPoints.size()) return;
  int const shift = m_labels.PixelShift();
  int const roadClass = road.RoadClass();
  // Below level 4, a road with a street name gets one street label and no number shields.
  if (m_level < 4 && road.streetLabel != mapdb::kNoIndex) {
    mapdb::LabelText const text = mapdb::GetLabelText(cell, road.streetLabel);
    std::string_view const name = text.combined.Empty() ? text.name : text.combined.View();
    int const id = m_labels.AddText(name, text.group);
    if (id < 0) return;
    // The street name goes along the longest step of the road.
    std::uint32_t best = first;
    std::int64_t bestLength = -1;
    for (std::uint32_t i = first; i + 1 < first + count; ++i) {
      std::int64_t const dx = m_roadPoints[i + 1].x - m_roadPoints[i].x;
      std::int64_t const dy = m_roadPoints[i + 1].y - m_roadPoints[i].y;
      if (dx * dx + dy * dy > bestLength) {
        bestLength = dx * dx + dy * dy;
        best = i;
      }
    }
    std::array<LabelPoint, 2> const pts{{
        {static_cast<std::int16_t>(m_roadPoints[best].x >> shift), static_cast<std::int16_t>(m_roadPoints[best].y >> shift)},
        {static_cast<std::int16_t>(m_roadPoints[best + 1].x >> shift), static_cast<std::int16_t>(m_roadPoints[best + 1].y >> shift)},
    }};
    // The size class comes from the run's width: above 250 gives 1, below 151 gives 3, and
    // anything else gives 2.
    int const sizeClass = width > 250 ? 1 : width < 151 ? 3 : 2;
    m_labels.AddStreet(sizeClass, id, pts);
    return;
  }
  // Road numbers appear below level 3, and at any level for classes not counted as secondary.
  if (road.roadNumberLabel == mapdb::kNoIndex || !(m_level < 3 || !IsSecondaryRoadClass(roadClass))) return;
  mapdb::LabelText const text = mapdb::GetLabelText(cell, road.roadNumberLabel);
  std::string_view const number = text.combined.Empty() ? text.name : text.combined.View();
  int const id = m_labels.AddText(number, text.group);
  if (id < 0) return;
  // Shields along the road: the first after two spacings, then every five.
  int const spacing = m_labels.Spacing();
  // Distances are in screen pixels: with a spacing of 20, shields fall 40, 140 and 240 pixels
  // along the run, each placed by interpolating within the step that reaches it.
  std::int64_t next = 2 * spacing;
  std::int64_t run = 0;
  for (std::uint32_t i = first; i + 1 < first + count; ++i) {
    std::int64_t const dx = (m_roadPoints[i + 1].x - m_roadPoints[i].x) >> shift;
    std::int64_t const dy = (m_roadPoints[i + 1].y - m_roadPoints[i].y) >> shift;
    std::int64_t const step = StepLength(dx, dy);
    while (step > 0 && run + step >= next) {
      std::int64_t const along = next - run;
      int const x = static_cast<int>((m_roadPoints[i].x >> shift) + dx * along / step);
      int const y = static_cast<int>((m_roadPoints[i].y >> shift) + dy * along / step);
      m_labels.Add(LabelKind::RoadNumber, 0, id, x, y);
      next += 5 * spacing;
    }
    run += step;
  }
  // An unchanged next means no shield fitted along the run.
  if (next == 2 * spacing) {
    // A short road: one shield at its middle point.
    SubPixel const mid = m_roadPoints[first + count / 2];
    m_labels.Add(LabelKind::RoadNumber, 0, id, mid.x >> shift, mid.y >> shift);
  }
}

RoadPassInput MapRenderer::PassInput(RoadItem const & item, int pass) const {
  RoadPassInput in;
  in.styleIndex = item.styleIndex;
  // The road class is read from bits 7 to 11 of the header.
  in.roadClass = (item.header >> 7) & 0x1F;
  in.halfWidth = HalfWidthRoad(item.header);
  in.raised = item.raised;
  in.highlight = item.highlight;
  in.pass = pass;
  in.level = m_level;
  in.w0 = m_w0;
  return in;
}

int MapRenderer::DrawRoadPass(RoadItem const & item, int pass) {
  // Returns the style width whatever is drawn, or 0 for mode None; FinishRoadItem uses the pass-1
  // value to keep or drop a run.
  RoadPassStyle const style = RoadPass(PassInput(item, pass));
  if (style.mode == RoadMode::None) return 0;
  bool const ss = Supersampling();
  FeatureClass const & fc = FeatureClassOf(static_cast<unsigned>(RoadFeatureClass(item.styleIndex)));
  std::uint32_t fill = fc.color1;
  std::uint32_t outline = fc.color2;
  // Highlights 1 to 3 replace the class colours for fill and outline.
  switch (item.highlight) {
    case 1: outline = 0xFF00FF; fill = 0x880088; break;
    case 2: outline = fill = 0x008800; break;
    case 3: outline = fill = 0xFF0000; break;
    default: break;
  }
  std::span<SubPixel const> const pts(m_roadPoints.data() + item.firstPoint, item.count);
  // Plain lines take sub-pixels clamped to ±32000 and shifted down to buffer pixels, while the
  // thick drawer receives raw sub-pixels.
  auto const polyline = [&](int width, bool dashed) {
    m_line.SetWidth(width);
    for (std::size_t i = 1; i < pts.size(); ++i)
      m_line.DrawLine(ClampSubPixel(pts[i - 1].x) >> 2, ClampSubPixel(pts[i - 1].y) >> 2,
                      ClampSubPixel(pts[i].x) >> 2, ClampSubPixel(pts[i].y) >> 2, dashed);
  };
  // Dashed, thin and the other non-band modes draw everything in pass 1 and nothing in later
  // passes.
  if (style.mode != RoadMode::Band) {
    if (pass != 1) return style.width;  // thin roads are drawn once, with the outlines
    if (style.mode == RoadMode::Dashed) {
      m_line.SetPenColor(0x904040);
      m_line.SetFillColor(0xE0C0C0);
      m_line.SetDashMask(ss ? 8 : 4);
      m_line.ResetDashCounter();
      polyline(ss ? 2 : 1, true);
    } else if (style.mode == RoadMode::Thin) {
      m_line.SetPenColor(ss ? 0x888888 : outline);
      polyline(1, false);
    } else {
      m_line.SetPenColor(outline);
      polyline(ss ? 3 : 1, false);
    }
    return style.width;
  }
  // When DrawsAsBand rejects the width, a band style falls back to a 3-pixel outline with a
  // 1-pixel white core.
  bool const band = DrawsAsBand(style.width, ss);
  if (pass == 1) {
    if (band) {
      // Raised runs keep the bare width for their outline; ground runs add kRoadOutlineExtra.
      int const width = item.raised ? style.width : style.width + kRoadOutlineExtra;
      bool const variant = false;  // no outline variant is set by our maps
      m_thick.Start(pts[0].x, pts[0].y, width, variant ? 2 : 1, !item.raised);
      if (item.highlight != 0) m_shapes.SetPenColor(outline);
      for (std::size_t i = 1; i < pts.size(); ++i) m_thick.LineTo(pts[i].x, pts[i].y, true);
    } else {
      m_line.SetPenColor(0x886666);
      m_line.SetFillColor(0xFFFFFF);
      polyline(3, false);
    }
  } else if (pass == 2) {
    if (band) {
      m_shapes.SetPenColor(fill);
      std::size_t const n = pts.size();
      // Runs marked reversed are walked from the last point, so the one-way arrows follow the
      // direction of travel.
      auto const at = [&](std::size_t i) { return item.reversed ? pts[n - 1 - i] : pts[i]; };
      m_thick.Start(at(0).x, at(0).y, style.width, 0, true);
      for (std::size_t i = 1; i < n; ++i) {
        if (item.oneWay)
          m_thick.LineToWithArrows(at(i).x, at(i).y, 2);
        else
          m_thick.LineTo(at(i).x, at(i).y, true);
      }
    } else {
      m_line.SetPenColor(0xFFFFFF);
      polyline(1, false);
    }
  } else if (pass == 3 && item.styleIndex <= 4 && !HalfWidthRoad(item.header)) {
    if (item.styleIndex == 0) {
      m_line.SetPenColor(m_level > 2 ? 0x008800 : 0x004400);
      polyline(m_level > 2 ? 1 : 2, false);
    } else if (m_level == 0) {
      m_line.SetPenColor(0x444488);
      polyline(1, false);
    }
  }
  return style.width;
}

// ---- settlements ---------------------------------------------------------------------------

void MapRenderer::DrawSettlements() {
  bool const ss = Supersampling();
  int const shift = m_labels.PixelShift();
  // Only point records with p equal to 2 are drawn; their type picks class 87, 88, 89 or 90.
  while (mapdb::QuilGridCell * cell = m_database.NextCachedCell()) {
    mapdb::PointIterator it;
    if (!it.Begin(*cell)) continue;
    mapdb::PointRecord point;
    while (it.NextPosition(point)) {
      if (point.p != 2) continue;
      int const cls = point.type == 165 ? 87 : point.type == 166 ? 88 : point.type == 167 ? 89 : 90;
      int const code = FeatureClassOf(static_cast<unsigned>(cls)).StyleAt(m_level);
      // Drawn only for style codes 1 and 6 to 8.
      if (code != 1 && (code < 6 || code > 8)) continue;
      SubPixel const s = m_projection.ToScreen(point.position);
      // Points outside the drawable range are skipped rather than drawn at the edge.
      if (s.x < -kMaxDrawnSubPixel || s.x > kMaxDrawnSubPixel || s.y < -kMaxDrawnSubPixel || s.y > kMaxDrawnSubPixel)
        continue;
      ++m_stats.settlements;
      int const x = s.x >> 2;
      int const y = s.y >> 2;
      // The radii grow with supersampling. Code 1 draws a dot with no label.
      int const k = ss ? 2 : 1;
      auto const disc = [&](int radius, std::uint32_t color) {
        m_shapes.SetPenColor(color);
        m_shapes.Disc(x, y, radius);
      };
      int sizeClass = 0;
      switch (code) {
        case 1: disc(3 * k, 0x880000); disc(2 * k, 0xFFFFE0); break;
        case 6: disc(4 * k, 0x880000); disc(3 * k, 0xFFFFE0); sizeClass = 1; break;
        case 7: disc(ss ? 12 : 6, 0x880000); disc(ss ? 9 : 4, 0xFFFFE0); disc(ss ? 6 : 2, 0xA00000); sizeClass = 2; break;
        default: disc(ss ? 16 : 8, 0x880000); disc(ss ? 12 : 6, 0xFFFFE0); disc(ss ? 6 : 4, 0xA00000); sizeClass = 3; break;
      }
      if (sizeClass == 0) continue;
      // Labels take screen-pixel positions, shifted by the label layer's pixel shift.
      mapdb::NameText const name = mapdb::EntryText(*cell, 1, point.settlement, mapdb::kNamePreferred);
      int const id = m_labels.AddText(name.text, name.group);
      m_labels.Add(LabelKind::Settlement, sizeClass, id, s.x >> shift, s.y >> shift);
    }
  }
}

// ---- reduction, labels, scale bar ----------------------------------------------------------

void MapRenderer::ReduceToScreen() {
  // With supersampling, the double-size buffer is antialiased down into m_screen first.
  if (Supersampling()) m_big.AntialiasW(m_screen);
  std::size_t const bytes = draw::DrawSurface::ByteSize(m_screen.Width(), m_screen.Height(), 16);
  // The overlay gets a copy of the finished map and becomes the drawing target for labels and the
  // scale bar; the thick drawer is rebound without supersampling.
  if (m_screen.HasPixels() && m_overlay.HasPixels()) std::memcpy(m_overlay.Data(), m_screen.Data(), bytes);
  BindDrawers(m_overlay);
  m_thick.Bind(&m_shapes, false);
}

draw::CFontDraw & MapRenderer::FontWithMode(int n, int group) {
  draw::CFontDraw & font = Font(n);
  font.SetMode(ValidGroup(group));
  return font;
}

void MapRenderer::DrawLabels() {
  // Sorted first, so placement follows the label layer's order; each kind then tries to claim free
  // space on layer 0.
  m_labels.Sort();
  m_stats.labels = static_cast<int>(m_labels.Labels().size());
  for (Label const & label : m_labels.Labels()) {
    switch (label.Kind()) {
      case LabelKind::Settlement: DrawSettlementLabel(label); break;
      case LabelKind::RoadNumber: DrawRoadNumber(label); break;
      case LabelKind::StreetName: DrawStreetName(label); break;
    }
  }
  m_stats.labelsPlaced = static_cast<int>(m_labels.Placed().size());
  m_stats.edgeTests = m_labels.EdgeTests();
}

void MapRenderer::DrawSettlementLabel(Label const & label) {
  std::string_view const text = m_labels.Text(label.textId);
  int const size = label.SizeClass();
  // Size classes 3 and 2 pick fonts 3 and 2 with offsets 8 and 5; any other class uses font 1 and
  // offset 3, with the text set up and to the right of the dot.
  int const fontNumber = size == 3 ? 3 : size == 2 ? 2 : 1;
  int const offset = size == 3 ? 8 : size == 2 ? 5 : 3;
  draw::CFontDraw & font = FontWithMode(fontNumber, m_labels.TextGroup(label.textId));
  if (!font.IsLoaded()) return;
  int const x = label.x + offset;
  int const y = label.y - offset;
  // A label that overlaps one already placed is not drawn.
  if (!m_labels.TryPlace(font.GetTextBox(x, y, text, 0), 0)) return;
  if (size == 0) {
    font.SetTextColor(0x888888);
    font.SetHalo(false);
  } else {
    font.SetTextColor(0x000000);
    font.SetEdgeColor(0xFFFFFF);
    font.SetHalo(true);
  }
  font.DrawText(x, y, text);
  // Fonts are shared between label kinds, so the halo is switched back on after the grey, unhaloed
  // case.
  font.SetHalo(true);
}

std::uint8_t & MapRenderer::ShieldCycle(std::string_view text) {
  // FNV-1a hash of the text.
  std::uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  h |= 1;  // 0 marks a free entry
  // Linear probing over a table whose size must be a power of two for the mask. The entries are
  // not cleared in BeginFrame, so a text's cycle carries over from frame to frame. Texts with
  // equal hashes share one entry.
  std::size_t slot = h & (m_shieldCycles.size() - 1);
  for (std::size_t probe = 0; probe < m_shieldCycles.size(); ++probe) {
    auto & e = m_shieldCycles[(slot + probe) & (m_shieldCycles.size() - 1)];
    if (e.hash == h) return e.position;
    if (e.hash == 0) {
      e.hash = h;
      e.position = 0;
      return e.position;
    }
  }
  // A full table shares the first entry: the cycle then only starts elsewhere.
  return m_shieldCycles[slot].position;
}

void MapRenderer::DrawRoadNumber(Label const & label) {
  std::string_view const text = m_labels.Text(label.textId);
  std::array<ShieldText, 10> shields{};
  int const count = SplitShields(text, shields);
  // Text with no pieces draws nothing.
  if (count == 0) return;
  std::uint8_t & cycle = ShieldCycle(text);
  // Each shield drawn for a text advances its cycle, so the label "A1 (12)" shows A1, then 12,
  // then A1 again. A shield that cannot be placed leaves the cycle where it was.
  if (DrawShield(shields[static_cast<std::size_t>(cycle % count)], label.x, label.y,
                 m_labels.TextGroup(label.textId)))
    cycle = static_cast<std::uint8_t>((cycle + 1) % count);
}

void MapRenderer::FillRoundedBox(int left, int top, int right, int bottom, int radius) {
  // The radius is held to half the box's width and height, and never below 0.
  radius = std::max(0, std::min({radius, (right - left) / 2, (bottom - top) / 2}));
  for (int row = top; row <= bottom; ++row) {
    int inset = 0;
    int const dy = row < top + radius ? top + radius - row : row > bottom - radius ? row - (bottom - radius) : 0;
    // Rows within the radius of the top or bottom edge are inset by the radius minus the rounded
    // circle offset: with radius 3, dy = 3, 2 and 1 give insets 3, 1 and 0.
    if (dy > 0) inset = radius - static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)) + 0.5);
    m_shapes.Span(row, left + inset, right - inset);
  }
}

bool MapRenderer::DrawShield(ShieldText const & shield, int x, int y, int group) {
  draw::CFontDraw & font = FontWithMode(1, group);
  if (!font.IsLoaded()) return false;
  int const h = std::max(1, font.TextHeight("8"));
  int const tw = std::max(0, font.TextWidth(shield.text));
  // Kind 1 with at most three characters gets a rectangular shield. Kind 1, or text over four
  // characters, is green; anything else is blue.
  bool const rectangle = shield.kind == 1 && shield.text.size() <= 3;
  bool const green = shield.kind == 1 || shield.text.size() > 4;
  // With a digit height of 12 and a text width of 20, a rectangle is 26 by 16 pixels and a rounded
  // shield 42 by 14.
  int const width = rectangle ? tw + 6 : tw + 2 * (h - 1);
  int const height = rectangle ? h + 4 : h + 2;
  int const left = x + 1 - width / 2;
  int const top = y + 1 - height / 2;
  int const right = left + width - 1;
  int const bottom = top + height - 1;
  draw::TextBox const box{{{left, bottom + 1}, {right + 1, bottom + 1}, {right + 1, top}, {left, top}}};
  // Shields keep the label spacing from each other (the roads of one numbered route are many
  // records, each bringing its own shields): a widened box on a layer of its own.
  int const m = m_labels.Spacing();
  draw::TextBox const spaced{{{left - m, bottom + 1 + m}, {right + 1 + m, bottom + 1 + m},
                              {right + 1 + m, top - m}, {left - m, top - m}}};
  // Both boxes are first tested without being recorded, and are recorded only when both fit, so a
  // failed shield claims no space.
  if (!m_labels.TryPlace(box, 0, false) || !m_labels.TryPlace(spaced, kShieldSpacingLayer, false))
    return false;
  m_labels.TryPlace(box, 0);
  m_labels.TryPlace(spaced, kShieldSpacingLayer);
  if (rectangle) {
    // Three nested frames, each one pixel inside the last, with the innermost filling the rest.
    std::uint32_t const frames[3] = {0x006000, 0xFFFFFF, 0x00AA00};
    for (int k = 0; k < 3; ++k) {
      m_shapes.SetPenColor(frames[k]);
      for (int row = top + k; row <= bottom - k; ++row) m_shapes.Span(row, left + k, right - k);
    }
  } else {
    int const radius = (h - 1) / 3 + 1;
    m_shapes.SetPenColor(0xFFFFFF);
    FillRoundedBox(left, top, right, bottom, radius);
    m_shapes.SetPenColor(green ? 0x00AA00 : 0x5555FF);
    FillRoundedBox(left + 1, top + 1, right - 1, bottom - 1, radius - 1);
  }
  font.SetTextColor(0xFFFFFF);
  font.SetHalo(false);
  // Places the baseline so the digit height sits centred in the box.
  int const baseline = top + (height - h) / 2 + h - 1;
  font.DrawAligned(x + 1, baseline, shield.text, 3);
  font.SetHalo(true);
  return true;
}

void MapRenderer::DrawStreetName(Label const & label) {
  auto const points = m_labels.Points();
  // For street labels, x holds the index of the first point in the label layer's point list.
  std::size_t const first = static_cast<std::uint16_t>(label.x);
  std::size_t const count = static_cast<std::size_t>(label.PointCount());
  if (count < 2 || first + count > points.size()) return;
  LabelPoint a = points[first];
  LabelPoint b = points[first + count - 1];
  int dx = b.x - a.x;
  int dy = b.y - a.y;
  if (dx * dx + dy * dy < 25) return;  // shorter than 5 pixels
  bool reversed = false;
  int const angle = StreetLabelAngle(dx, dy, reversed);
  // Swapping makes the text start from the end the turned angle now reads from.
  if (reversed) std::swap(a, b);
  int const size = label.SizeClass();
  // Size classes 0 and 1 use font 2; the others use font 1.
  int const fontNumber = size == 0 || size == 1 ? 2 : 1;
  draw::CFontDraw & font = FontWithMode(fontNumber, m_labels.TextGroup(label.textId));
  if (!font.IsLoaded()) return;
  std::string_view const text = m_labels.Text(label.textId);
  int const tw = font.TextWidth(text);
  int const th = font.TextHeight(text);
  double const rad = angle / 57.29577951308232;
  double const ux = std::cos(rad);
  double const uy = -std::sin(rad);
  // Centred on the middle of the step, the text's middle height on the line.
  double const mx = (a.x + b.x) / 2.0;
  double const my = (a.y + b.y) / 2.0;
  double const down = th / 2.0 - 1.0;
  // Starts half the text width before the step's midpoint along the line, and half the text height
  // minus one below it across the line, so the line runs through the middle of the text.
  int const x = static_cast<int>(std::lround(mx - ux * tw / 2.0 - uy * down));
  int const y = static_cast<int>(std::lround(my - uy * tw / 2.0 + ux * down));
  if (!m_labels.TryPlace(font.GetTextBox(x, y, text, angle), 0)) return;
  // Red for size class 0, dark grey for 3 and black otherwise.
  std::uint32_t const color = size == 0 ? 0xFF0000 : size == 3 ? 0x333333 : 0x000000;
  font.SetTextColor(color);
  font.SetEdgeColor(0xFFFFFF);
  font.SetHalo(true);
  // The strength restored afterwards is 10 for fonts 1 and 2 on large screens, and the default
  // otherwise.
  int const previous = fontNumber == 1 || fontNumber == 2 ? (m_largeScreen ? 10 : draw::CFontDraw::kDefaultHaloStrength)
                                                          : draw::CFontDraw::kDefaultHaloStrength;
  font.SetHaloStrength(size == 3 ? 8 : 16);
  font.DrawText(x, y, text, angle);
  font.SetHaloStrength(previous);
}

void MapRenderer::DrawScaleBar() {
  // Drawn on whatever the drawers are bound to, which during RenderFrame is the overlay.
  ScaleBarChoice const choice = ChooseScaleBar(m_screen.Width(), m_projection.MetresPerPixel());
  draw::CFontDraw & font = FontWithMode(1, 2);
  mapview::DrawScaleBar(choice, m_shapes, font, m_largeScreen);
}

void MapRenderer::FinishFrame() {
  std::size_t const bytes = draw::DrawSurface::ByteSize(m_screen.Width(), m_screen.Height(), 16);
  // Copies the overlay, with its labels and scale bar, back into m_screen as the finished frame.
  if (m_screen.HasPixels() && m_overlay.HasPixels()) std::memcpy(m_screen.Data(), m_overlay.Data(), bytes);
}

void MapRenderer::DrawStartCaption(std::string_view firstLine, std::string_view secondLine) {
  LoadResources();
  if (!m_screen.HasPixels()) return;
  // Draws straight into m_screen without running the frame stages.
  std::fill_n(m_screen.Row16(0), static_cast<std::size_t>(m_screen.Width()) * m_screen.Height(),
              draw::Rgb565(kCaptionBackground));
  draw::CFontDraw & big = Font(4);
  draw::CFontDraw & small = Font(2);
  int const x = m_screen.Width() / 2;
  int const h1 = std::max(0, big.LineHeight());
  int const y1 = m_screen.Height() / 2;
  // The second line sits one and a half big-font line heights below the first.
  int const y2 = y1 + h1 * 3 / 2;
  for (draw::CFontDraw * font : {&big, &small}) {
    // Both fonts stay bound to m_screen until the next BindDrawers.
    font->Bind(m_screen);
    font->SetMode(2);
    font->SetTextColor(0x000000);
    font->SetEdgeColor(0xFFFFFF);
    font->SetHalo(true);
  }
  int const strength1 = 7;
  big.SetHaloStrength(strength1);
  small.SetHaloStrength(strength1);
  big.DrawAligned(x, y1, firstLine, 3);
  small.DrawAligned(x, y2, secondLine, 3);
  big.SetHaloStrength(draw::CFontDraw::kDefaultHaloStrength);
  // Puts back the default strength for the big font and, on large screens, 10 for the small one.
  small.SetHaloStrength(m_largeScreen ? 10 : draw::CFontDraw::kDefaultHaloStrength);
}

}  // namespace mapview
