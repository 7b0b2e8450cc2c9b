#pragma once
// The labels of one frame: collected while the map is drawn (settlement names, road numbers,
// street names), drawn afterwards in order of importance wherever their box is still free.
// Fixed capacities: nothing is allocated once the set has been constructed.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "draw/font_draw.hpp"

namespace mapview {

enum class LabelKind : std::uint8_t { Settlement = 1, RoadNumber = 2, StreetName = 3 };

struct Label {
  std::uint16_t textId = 0;
  std::uint16_t flags = 0;  // bits 0-1 kind, 2-3 size class, 8-15 point count of a street label
  std::int16_t x = 0;       // pixels; a street label's first point index in x
  std::int16_t y = 0;

  LabelKind Kind() const { return static_cast<LabelKind>(flags & 3); }
  int SizeClass() const { return (flags >> 2) & 3; }
  int PointCount() const { return flags >> 8; }
};
static_assert(sizeof(Label) == 8);

struct LabelPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

using Quad = draw::TextBox;

struct PlacedBox {
  Quad corners{};
  std::uint16_t buckets = 0;  // low byte columns 0..7, high byte rows 0..7
  std::uint8_t flags = 0;     // bits 1-2 layer code
};

// Whether two quadrilaterals overlap: they do unless an edge of one has all four corners of the
// other strictly on its outer side. `edgeTests` counts the edges examined.
bool QuadsOverlap(Quad const & a, Quad const & b, std::uint32_t & edgeTests);

class LabelSet {
public:
  static constexpr int kMaxLabels = 4096;
  static constexpr int kMaxPoints = 16384;
  static constexpr int kMaxPlaced = 2048;
  static constexpr int kMaxTexts = 4096;
  static constexpr std::size_t kPoolBytes = 128 * 1024;
  static constexpr int kScreenMargin = 100;

  LabelSet();

  // A new frame: buffer size (pixels of the picture labels are drawn on), pixel shift (2, or 3
  // with supersampling) and the scale.
  void Reset(int width, int height, int pixelShift, double scale);

  // The text's id (stored once per frame); -1 when the pool is full or the text is empty.
  int AddText(std::string_view text, int charsetGroup);
  std::string_view Text(int id) const;
  int TextGroup(int id) const;

  bool Add(LabelKind kind, int sizeClass, int textId, int x, int y);
  // A street label over `points` (pixels); false when the lists are full.
  bool AddStreet(int sizeClass, int textId, std::span<LabelPoint const> points);

  // Kind ascending, size class descending, x descending.
  void Sort();

  // Whether the box is free (on the screen and meeting no placed box of its layer); a free box
  // is placed when `place`.
  bool TryPlace(Quad const & box, int layer, bool place = true);

  std::span<Label const> Labels() const { return {m_labels.data(), m_labelCount}; }
  std::span<LabelPoint const> Points() const { return {m_points.data(), m_pointCount}; }
  std::span<PlacedBox const> Placed() const { return {m_placed.data(), m_placedCount}; }
  std::uint32_t EdgeTests() const { return m_edgeTests; }
  int PixelShift() const { return m_pixelShift; }
  int WholeScale() const { return m_scale; }
  int Spacing() const { return m_spacing; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Street-label spacing for a scale: 72 - 3/2 min(trunc(sqrt(scale)), 45), 20 when
  // 3/2 of that minimum exceeds 52.
  static int SpacingFor(double scale);

private:
  std::uint16_t BucketMask(Quad const & q) const;
  std::uint32_t HashText(std::string_view text) const;

  struct TextEntry {
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    std::uint8_t group = 0;
  };

  std::vector<Label> m_labels;
  std::size_t m_labelCount = 0;
  std::vector<LabelPoint> m_points;
  std::size_t m_pointCount = 0;
  std::vector<PlacedBox> m_placed;
  std::size_t m_placedCount = 0;
  std::vector<char> m_pool;
  std::size_t m_poolUsed = 0;
  std::vector<TextEntry> m_texts;
  std::size_t m_textCount = 0;
  std::vector<std::int16_t> m_textHash;  // open addressing: text id + 1, 0 = free
  int m_width = 0;
  int m_height = 0;
  int m_pixelShift = 2;
  int m_scale = 0;
  int m_spacing = 0;
  std::uint32_t m_edgeTests = 0;
};

}  // namespace mapview
