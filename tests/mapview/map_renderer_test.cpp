// The renderer on a small generated map: golden frames, and the behaviours a picture shows
// (levels, labels, shields, loading, no allocation per frame).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "mapview/feature_class_table.hpp"
#include "platform/clock.hpp"
#include "golden_image.hpp"
#include "render_fixture.hpp"

// Counts allocations while a test asks for it.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

namespace {
void * CountedAllocation(std::size_t size) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// Every plain form of new and delete, so that each pair matches.
void * operator new(std::size_t size) {
  if (void * p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void * operator new[](std::size_t size) {
  if (void * p = CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void * operator new(std::size_t size, std::nothrow_t const &) noexcept { return CountedAllocation(size); }
void * operator new[](std::size_t size, std::nothrow_t const &) noexcept { return CountedAllocation(size); }
void operator delete(void * p) noexcept { std::free(p); }
void operator delete[](void * p) noexcept { std::free(p); }
void operator delete(void * p, std::size_t) noexcept { std::free(p); }
void operator delete[](void * p, std::size_t) noexcept { std::free(p); }
void operator delete(void * p, std::nothrow_t const &) noexcept { std::free(p); }
void operator delete[](void * p, std::nothrow_t const &) noexcept { std::free(p); }

namespace mapview {
namespace {

using namespace render_fixture;

class RendererTest : public ::testing::Test {
protected:
  void SetUp() override { WriteDevice(device, StandardContent()); }
  testing_support::TempDevice device;
};

TEST_F(RendererTest, GoldenFrames) {
  struct Case {
    char const * name;
    int width, height;
    double scale;
    bool aa;
    int rotation;  // tenths of a degree, -1 off
    bool labels;
  };
  Case const cases[] = {
      {"street", 240, 160, 16.0, false, -1, true},
      {"street_aa", 240, 160, 16.0, true, -1, true},
      {"street_turned", 240, 160, 16.0, false, 3300, true},
      {"street_no_labels", 240, 160, 16.0, false, -1, false},
      {"town", 200, 200, 36.0, true, -1, true},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(c.name);
    auto r = OpenRenderer(c.width, c.height, c.scale, c.aa);
    if (c.rotation >= 0) r->Projection().SetRotation(c.rotation, true);
    r->RenderFrame(c.labels);
    EXPECT_GT(r->Stats().roads, 0);
    std::string const diff = golden::Compare(r->Screen(), c.name);
    EXPECT_TRUE(diff.empty()) << diff;
    // The renderer is deterministic: a second frame is the same picture.
    golden::Image const first = golden::FromSurface(r->Screen());
    r->RenderFrame(c.labels);
    EXPECT_EQ(golden::FromSurface(r->Screen()).rgb, first.rgb);
  }
}

TEST_F(RendererTest, FrameShowsAreasRoadsAndSymbolsByTheirClasses) {
  auto r = OpenRenderer();
  r->RenderFrame();
  FrameStats const & s = r->Stats();
  EXPECT_EQ(s.cells, 1);
  EXPECT_EQ(s.areas, 3);
  EXPECT_EQ(s.lines, 4);
  EXPECT_EQ(s.roads, 8);
  EXPECT_EQ(s.settlements, 3);
  // Motorway fill, the background motorway line, the lake, settlement discs, the one-way
  // arrows (white) and the scale bar's frame.
  for (std::uint32_t color : {0x30FF30u, 0xF0F060u, 0x31A2FFu, 0x880000u, 0xFFFFFFu})
    EXPECT_GT(CountColor(*r, color), 0) << std::hex << color;
  EXPECT_GT(CountColor(*r, 0xFF0000) + CountColor(*r, 0x0000FF), 0);
}

TEST_F(RendererTest, TheLargerSettlementOfOneSpotGetsTheLabel) {
  auto r = OpenRenderer();
  r->RenderFrame();
  SubPixel const spot = r->Projection().ToScreen(At(160, -200));
  int const x = spot.x >> 2, y = spot.y >> 2;
  bool capital = false, village = false;
  for (auto const & box : r->Labels().Placed()) {
    // A label box's first corner is where its text starts: offset 8 for size class 3 (the
    // capital), 5 for size class 2 (the village).
    capital |= box.corners[0].x == x + 8 && box.corners[0].y == y - 8;
    village |= box.corners[0].x == x + 5 && box.corners[0].y == y - 5;
  }
  EXPECT_TRUE(capital);
  EXPECT_FALSE(village);
  EXPECT_GE(r->Stats().labels, 3);
}

TEST_F(RendererTest, ShieldKinds) {
  struct Case {
    char const * number;
    std::uint32_t present;
    std::uint32_t absent1, absent2;
  };
  // A letter and up to 4 characters: blue rounded; 3 digits: green framed rectangle; 4 digits:
  // green rounded (no dark frame).
  Case const cases[] = {{"A1", 0x5555FF, 0x006000, 0x00AA00},
                        {"127", 0x006000, 0x5555FF, 0x5555FF},
                        {"1272", 0x00AA00, 0x006000, 0x5555FF}};
  for (auto const & c : cases) {
    SCOPED_TRACE(c.number);
    testing_support::TempDevice dev;
    MapContent m = StandardContent();
    m.route.roads.resize(1);  // the motorway alone
    m.text.labels[1].text = c.number;
    m.points.points.clear();
    m.points.part1Count = 0;
    WriteDevice(dev, m);
    auto r = OpenRenderer();
    r->RenderFrame();
    EXPECT_GT(CountColor(*r, c.present), 0);
    EXPECT_EQ(CountColor(*r, c.absent1), 0);
    EXPECT_EQ(CountColor(*r, c.absent2), 0);
  }
}

TEST_F(RendererTest, CellsAppearOnceLoadedAndLoadingIsRecorded) {
  mapview::MapRenderer r;
  r.SetScreenSize(240, 160);
  r.Projection().SetView(CellCentre(), 16.0);
  ASSERT_TRUE(r.Database().Open());
  r.RenderFrame();
  EXPECT_EQ(r.Stats().cells, 0);
  EXPECT_EQ(CountColor(r, 0x30FF30), 0);
  EXPECT_EQ(CountColor(r, 0x31A2FF), 0);
  platform::ManualClock clock(5000, 0);
  platform::ScopedClock scoped(clock);
  LoadResult const first = r.LoadCells();
  EXPECT_EQ(first.loaded, 1);
  EXPECT_TRUE(first.complete);
  EXPECT_EQ(r.LastLoadTick(), 5000u);
  EXPECT_TRUE(r.LoadedSinceTick(5000));
  clock.Advance(std::chrono::milliseconds(300));
  LoadResult const again = r.LoadCells();
  EXPECT_EQ(again.loaded, 0);  // nothing new: the load time stays
  EXPECT_EQ(r.LastLoadTick(), 5000u);
  r.RenderFrame();
  EXPECT_EQ(r.Stats().cells, 1);
  EXPECT_GT(CountColor(r, 0x30FF30), 0);
  EXPECT_GT(CountColor(r, 0x31A2FF), 0);
}

TEST_F(RendererTest, NoAllocationOnceTheFirstFrameHasRun) {
  for (bool aa : {false, true}) {
    auto r = OpenRenderer(240, 160, 16.0, aa);
    r->RenderFrame();
    r->Projection().SetView(At(40, 30), 20.0);  // another view: same arrays
    r->RenderFrame();
    g_allocations = 0;
    g_counting = true;
    r->Projection().SetView(At(-40, 10), 16.0);
    r->RenderFrame();
    r->RenderFrame();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0) << "supersampling " << aa;
  }
}

TEST_F(RendererTest, MissingFontsLeaveTheMapWithoutText) {
  std::filesystem::remove_all(device.HostPath("Quilmar K7/res"));
  auto r = OpenRenderer();
  r->RenderFrame();
  EXPECT_GT(r->Stats().labels, 0);
  EXPECT_EQ(r->Stats().labelsPlaced, 0);
  EXPECT_GT(CountColor(*r, 0x30FF30), 0);
}

TEST_F(RendererTest, StartCaption) {
  mapview::MapRenderer r;
  r.SetScreenSize(240, 160);
  r.DrawStartCaption("Agqa", "a7");
  int const background = CountColor(r, kCaptionBackground);
  EXPECT_LT(background, 240 * 160);
  EXPECT_GT(background, 240 * 150);
  EXPECT_GT(CountColor(r, 0x000000), 0);  // the text
}

}  // namespace
}  // namespace mapview
