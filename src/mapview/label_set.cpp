/*
 * Collects one frame's labels and decides which of their boxes may be drawn. Texts are stored once
 * in a byte pool and looked up through an open-addressing hash, and labels refer to them by id.
 * Street labels keep their points in a shared array, indexed from the label. TryPlace checks a box
 * against the boxes already placed in its layer, first by coarse 8×8 screen cells and then by a
 * separating-edge test. Reset must start every frame, because ids, point indices and placed boxes
 * are only valid until the next Reset.
 */
#include "mapview/label_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapview {
namespace {

// Slots are masked with kHashSlots - 1. With at most 4096 texts the table is never more than half
// full, so a probe always reaches a free slot.
constexpr std::size_t kHashSlots = 8192;  // twice the text capacity, a power of two

std::int64_t Cross(draw::TextCorner o, draw::TextCorner a, draw::TextCorner b) {
  // 64-bit products keep the sign correct for any 16-bit corner values. The result is positive or
  // negative by the side of the line o-a on which b lies.
  return (std::int64_t{a.x} - o.x) * (std::int64_t{b.y} - o.y) -
         (std::int64_t{a.y} - o.y) * (std::int64_t{b.x} - o.x);
}

// True when an edge of `a` has every corner of `b` strictly outside.
bool SeparatedBy(Quad const & a, Quad const & b, std::uint32_t & edgeTests) {
  for (std::size_t i = 0; i < 4; ++i) {
    draw::TextCorner const p = a[i];
    draw::TextCorner const q = a[(i + 1) % 4];
    // Degenerate edges are skipped, and so are edges whose remaining corners are both on the edge
    // line. Only edges that are tested are counted.
    if (p == q) continue;
    // The inside is where the rest of `a` lies.
    std::int64_t inside = Cross(p, q, a[(i + 2) % 4]);
    if (inside == 0) inside = Cross(p, q, a[(i + 3) % 4]);
    if (inside == 0) continue;
    ++edgeTests;
    bool allOutside = true;
    for (auto const & c : b) {
      std::int64_t const s = Cross(p, q, c);
      // A corner exactly on the edge line is not outside, so quads that only touch count as
      // overlapping.
      if (!(inside > 0 ? s < 0 : s > 0)) {
        allOutside = false;
        break;
      }
    }
    if (allOutside) return true;
  }
  return false;
}

}  // namespace

bool QuadsOverlap(Quad const & a, Quad const & b, std::uint32_t & edgeTests) {
  // If `a` already separates, the edges of `b` are not tested or counted.
  return !SeparatedBy(a, b, edgeTests) && !SeparatedBy(b, a, edgeTests);
}

LabelSet::LabelSet()
    : m_labels(kMaxLabels),
      m_points(kMaxPoints),
      m_placed(kMaxPlaced),
      m_pool(kPoolBytes),
      m_texts(kMaxTexts),
      m_textHash(kHashSlots, 0) {}

// Scale 100 gives root 10 and reduction 15, so spacing 57. Scale 1300 gives 36 and reduction 54,
// so 20. Negative scales give 72.
int LabelSet::SpacingFor(double scale) {
  double const root = std::sqrt(std::max(scale, 0.0));
  int const m = std::min(static_cast<int>(root), 45);
  int const reduction = 3 * m / 2;
  return reduction > 52 ? 20 : 72 - reduction;
}

void LabelSet::Reset(int width, int height, int pixelShift, double scale) {
  m_width = width;
  m_height = height;
  m_pixelShift = pixelShift;
  m_scale = static_cast<int>(scale);
  m_spacing = SpacingFor(scale);
  m_labelCount = 0;
  m_pointCount = 0;
  m_placedCount = 0;
  m_poolUsed = 0;
  // The 8192-slot table is cleared only when the last frame stored any text.
  if (m_textCount > 0) std::fill(m_textHash.begin(), m_textHash.end(), 0);
  m_textCount = 0;
  m_edgeTests = 0;
}

std::uint32_t LabelSet::HashText(std::string_view text) const {
  std::uint32_t h = 2166136261u;
  // 32-bit FNV-1a over the bytes.
  for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h;
}

int LabelSet::AddText(std::string_view text, int charsetGroup) {
  // The length must fit the 16-bit length field.
  if (text.empty() || text.size() > 0xFFFF) return -1;
  std::size_t slot = HashText(text) & (kHashSlots - 1);
  for (;; slot = (slot + 1) & (kHashSlots - 1)) {
    int const id = m_textHash[slot] - 1;
    if (id < 0) break;
    // The same text in another charset group gets its own id.
    if (Text(id) == text && m_texts[static_cast<std::size_t>(id)].group == charsetGroup) return id;
  }
  // When the loop ends, `slot` is the free slot found by the probe and takes the new text. A full
  // list or pool returns -1 and inserts nothing.
  if (m_textCount >= kMaxTexts || m_poolUsed + text.size() > m_pool.size()) return -1;
  std::memcpy(m_pool.data() + m_poolUsed, text.data(), text.size());
  m_texts[m_textCount] = {static_cast<std::uint32_t>(m_poolUsed),
                          static_cast<std::uint16_t>(text.size()),
                          static_cast<std::uint8_t>(charsetGroup)};
  m_poolUsed += text.size();
  m_textHash[slot] = static_cast<std::int16_t>(m_textCount + 1);
  return static_cast<int>(m_textCount++);
}

std::string_view LabelSet::Text(int id) const {
  // Unknown ids give an empty view. A view's bytes are overwritten by texts added after the next
  // Reset.
  if (id < 0 || static_cast<std::size_t>(id) >= m_textCount) return {};
  TextEntry const & e = m_texts[static_cast<std::size_t>(id)];
  return {m_pool.data() + e.offset, e.length};
}

int LabelSet::TextGroup(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= m_textCount) return 0;
  return m_texts[static_cast<std::size_t>(id)].group;
}

bool LabelSet::Add(LabelKind kind, int sizeClass, int textId, int x, int y) {
  if (textId < 0 || m_labelCount >= m_labels.size()) return false;
  Label & l = m_labels[m_labelCount++];
  l.textId = static_cast<std::uint16_t>(textId);
  // The kind fills bits 0-1, and the size class is cut to 2 bits.
  l.flags = static_cast<std::uint16_t>(static_cast<int>(kind) | (sizeClass & 3) << 2);
  l.x = static_cast<std::int16_t>(std::clamp(x, -32768, 32767));
  l.y = static_cast<std::int16_t>(std::clamp(y, -32768, 32767));
  return true;
}

bool LabelSet::AddStreet(int sizeClass, int textId, std::span<LabelPoint const> points) {
  // The 2..255 points must fit bits 8-15 of flags. The first point index goes in x, where indices
  // below 16384 fit.
  if (textId < 0 || points.size() < 2 || points.size() > 255 || m_labelCount >= m_labels.size() ||
      m_pointCount + points.size() > m_points.size())
    return false;
  Label & l = m_labels[m_labelCount++];
  l.textId = static_cast<std::uint16_t>(textId);
  l.flags = static_cast<std::uint16_t>(static_cast<int>(LabelKind::StreetName) |
                                       (sizeClass & 3) << 2 | points.size() << 8);
  l.x = static_cast<std::int16_t>(m_pointCount);
  l.y = 0;
  std::copy(points.begin(), points.end(), m_points.begin() + static_cast<std::ptrdiff_t>(m_pointCount));
  m_pointCount += points.size();
  return true;
}

void LabelSet::Sort() {
  // Street labels keep their point index in x and are ordered by it as the others by x. The
  // further keys make the order total, so it does not depend on the sort (which allocates
  // nothing, unlike a stable one).
  std::sort(m_labels.begin(), m_labels.begin() + static_cast<std::ptrdiff_t>(m_labelCount),
                   [](Label const & a, Label const & b) {
                     if (a.Kind() != b.Kind()) return a.Kind() < b.Kind();
                     if (a.SizeClass() != b.SizeClass()) return a.SizeClass() > b.SizeClass();
                     if (a.x != b.x) return a.x > b.x;
                     if (a.y != b.y) return a.y > b.y;
                     return a.textId < b.textId;
                   });
}

std::uint16_t LabelSet::BucketMask(Quad const & q) const {
  int minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
  for (auto const & c : q) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  // Each cell is width/8 by height/8 and at least 1 px. Parts of a box beyond the screen fall in
  // the edge cells. For example, at width 640 the span x = 150..250 covers columns 1..3, so the
  // low byte is 0x0E.
  int const cw = std::max(1, m_width / 8);
  int const rh = std::max(1, m_height / 8);
  int const c0 = std::clamp(minX / cw, 0, 7), c1 = std::clamp(maxX / cw, 0, 7);
  int const r0 = std::clamp(minY / rh, 0, 7), r1 = std::clamp(maxY / rh, 0, 7);
  std::uint16_t mask = 0;
  for (int c = c0; c <= c1; ++c) mask = static_cast<std::uint16_t>(mask | 1u << c);
  for (int r = r0; r <= r1; ++r) mask = static_cast<std::uint16_t>(mask | 1u << (8 + r));
  return mask;
}

bool LabelSet::TryPlace(Quad const & box, int layer, bool place) {
  // The box must meet the screen widened by the margin.
  int minX = box[0].x, maxX = box[0].x, minY = box[0].y, maxY = box[0].y;
  for (auto const & c : box) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  // Only boxes entirely beyond the 100-px margin are rejected.
  if (maxX < -kScreenMargin || minX >= m_width + kScreenMargin || maxY < -kScreenMargin ||
      minY >= m_height + kScreenMargin)
    return false;
  std::uint16_t const mask = BucketMask(box);
  // The code matches bits 1-2 of PlacedBox::flags, so only boxes of the same layer compete.
  std::uint8_t const code = static_cast<std::uint8_t>((layer & 3) << 1);
  for (std::size_t i = 0; i < m_placedCount; ++i) {
    PlacedBox const & p = m_placed[i];
    if ((p.flags & 6) != code) continue;
    // Boxes that share no column cell or no row cell cannot overlap, so the exact test is skipped
    // for them.
    if ((p.buckets & mask & 0xFF) == 0 || (p.buckets & mask & 0xFF00) == 0) continue;
    if (QuadsOverlap(p.corners, box, m_edgeTests)) return false;
  }
  // When the placed list is full a free box still returns true but is not recorded. With `place`
  // false the box is only tested.
  if (place && m_placedCount < m_placed.size()) m_placed[m_placedCount++] = {box, mask, code};
  return true;
}

}  // namespace mapview
