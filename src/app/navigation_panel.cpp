/*
 * Keeps a fixed table of at most 16 named boxes, each with a position, size, style and a short
 * text, and draws them onto a 16-bit surface. Add, Move, Resize and SetText find a box by its
 * name, and Draw shifts every box by the panel origin. Each box gets a translucent gradient fill,
 * a zero-valued right edge and bottom edge, and its text clipped to the box. FillGradient blends
 * the colour of each row over the pixels already on the target.
 */
#include "app/navigation_panel.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "draw/color.hpp"

namespace app {

bool NavigationPanel::Add(int x, int y, int width, int height, std::string_view name, int style) {
  // Duplicates are checked through Find, so a new name that matches an existing one in its first
  // kNameLength characters is also refused.
  if (m_count >= kMaxFields || name.empty() || Find(name) != nullptr) return false;
  // Fields are only ever appended, so the live ones are always the first m_count entries.
  Field & f = m_fields[m_count++];
  // The slot is reset first, so no text from an earlier use is left in it.
  f = Field{};
  // The coordinates are narrowed to 16 bits without any range check.
  f.x = static_cast<std::int16_t>(x);
  f.y = static_cast<std::int16_t>(y);
  f.width = static_cast<std::int16_t>(width);
  f.height = static_cast<std::int16_t>(height);
  f.style = static_cast<std::uint8_t>(style);
  core::CopyText(name, f.name.data(), f.name.size());
  return true;
}

NavigationPanel::Field const * NavigationPanel::Find(std::string_view name) const {
  for (int i = 0; i < m_count; ++i)
    if (std::string_view(m_fields[i].name.data()) == name.substr(0, kNameLength)) return &m_fields[i];
  return nullptr;
}

NavigationPanel::Field * NavigationPanel::FindMutable(std::string_view name) {
  // Casting away const is sound here because this method is non-const, so the field it returns
  // belongs to a mutable panel.
  return const_cast<Field *>(Find(name));
}

bool NavigationPanel::Move(std::string_view name, int x, int y) {
  Field * f = FindMutable(name);
  if (f == nullptr) return false;
  f->x = static_cast<std::int16_t>(x);
  f->y = static_cast<std::int16_t>(y);
  return true;
}

bool NavigationPanel::Resize(std::string_view name, int width, int height) {
  Field * f = FindMutable(name);
  if (f == nullptr) return false;
  f->width = static_cast<std::int16_t>(width);
  f->height = static_cast<std::int16_t>(height);
  return true;
}

bool NavigationPanel::SetText(std::string_view name, std::string_view text) {
  Field * f = FindMutable(name);
  if (f == nullptr) return false;
  core::CopyText(text, f->text.data(), f->text.size());
  return true;
}

void FillGradient(draw::DrawSurface & target, int x, int y, int width, int height, std::uint32_t top,
                  std::uint32_t bottom) {
  // Only 16-bit targets are drawn; any other depth, or a height of zero or less, draws nothing.
  if (target.BitsPerPixel() != 16 || height <= 0) return;
  for (int row = 0; row < height; ++row) {
    int const ty = y + row;
    if (ty < 0 || ty >= target.Height()) continue;
    auto lerp = [&](int shift) {
      int const a = static_cast<int>(top >> shift & 0xFF), b = static_cast<int>(bottom >> shift & 0xFF);
      // Each channel moves linearly from top to bottom as the row goes from 0 to height-1. For top
      // 0x20C0C0C0, bottom 0x20FFFFFF and height 21, red on row 10 is 192 + 63*10/20 = 223. The
      // max(1, ...) keeps a one-row box from dividing by zero.
      return static_cast<std::uint32_t>(a + (b - a) * row / std::max(1, height - 1));
    };
    std::uint32_t const colour = lerp(16) << 16 | lerp(8) << 8 | lerp(0);
    // The alpha byte counts transparency, so 0x20 becomes an opacity of 223, which is passed to
    // Mix565 against a full scale of 255.
    unsigned const opacity = 255 - lerp(24);  // the top byte is a transparency
    std::uint16_t const c = draw::Rgb565(colour);
    std::uint16_t * out = target.Row16(ty);
    // Columns are clipped to the target on both sides, just as rows are clipped above.
    for (int tx = std::max(x, 0); tx < std::min(x + width, static_cast<int>(target.Width())); ++tx)
      out[tx] = draw::Mix565(c, out[tx], opacity, 255);
  }
}

void NavigationPanel::Draw(draw::DrawSurface & target, draw::CFontDraw * font) const {
  if (target.BitsPerPixel() != 16) return;
  for (int i = 0; i < m_count; ++i) {
    Field const & f = m_fields[i];
    int const x = m_originX + f.x, y = m_originY + f.y;
    // Every box uses the same light grey to white gradient at the same transparency, whatever its
    // style.
    FillGradient(target, x, y, f.width, f.height, 0x20C0C0C0, 0x20FFFFFF);
    for (int row = std::max(y, 0); row < std::min(y + f.height, static_cast<int>(target.Height())); ++row)
      if (target.Contains(x + f.width - 1, row)) target.Row16(row)[x + f.width - 1] = 0;
    if (y + f.height - 1 >= 0 && y + f.height - 1 < target.Height())
      for (int col = std::max(x, 0); col < std::min(x + f.width, static_cast<int>(target.Width())); ++col)
        target.Row16(y + f.height - 1)[col] = 0;
    // The text is drawn only when a loaded font is given and the field has non-empty text.
    if (font != nullptr && font->IsLoaded() && f.text[0] != '\0') {
      std::string_view const text(f.text.data());
      int const h = font->TextHeight(text);
      font->Bind(target);
      font->SetClipRect(x, y, x + f.width - 1, y + f.height - 1);
      font->SetTextColor(0x000000);
      font->SetHalo(false);
      // The text is inset 5 pixels and centred vertically from the text height. For a 30-pixel box
      // and h = 14, it is drawn at y + 22 - 2 = y + 20.
      font->DrawText(x + 5, y + (f.height + h) / 2 - 2, text);
      // The clip rectangle is reset after each box so that it does not limit later drawing with
      // the same font.
      font->ResetClipRect();
    }
  }
}

}  // namespace app
