/*
 * Keeps up to 64 on-map buttons in a fixed array. Each button has a rectangle, a name, a command
 * and a visibility flag, and each is drawn from the bound skin by its name. Buttons are added in
 * order and looked up by name. Drawing and hit testing both go in index order, so a later button
 * covers an earlier one and also wins the hit. A press is a pair of calls: PenDown remembers the
 * hit index, and PenUp fires that button's command only when the pen is lifted over the same
 * button.
 */
#include "app/hud_button_bar.hpp"

#include "core/text.hpp"

namespace app {

// With a null skin manager nothing is loaded, Draw does nothing and Add falls back to 32 x 32.
void HudButtonBar::Bind(draw::CControlDraw * skins, std::string_view home, bool highResolution) {
  m_skins = skins;
  m_highResolution = highResolution;
  if (m_skins != nullptr) m_skins->LoadSkinFile(draw::SkinFilePath(home, "hud", highResolution));
}

int HudButtonBar::Add(int x, int y, int width, int height, std::string_view name, int command, int value) {
  if (m_count >= kMaxButtons) return -1;
  if (width == 0 || height == 0) {
    // The natural size of the "hud"/"home" control; a non-positive width or height in it falls
    // back to kDefaultSide on that side only.
    auto const size = m_skins != nullptr ? m_skins->NaturalSize("hud", "home") : draw::CControlDraw::Size{};
    width = size.width > 0 ? size.width : kDefaultSide;
    height = size.height > 0 ? size.height : kDefaultSide;
  }
  Button & b = m_buttons[m_count];
  // The slot is reset first, so a reused slot starts visible and with no leftover name bytes.
  b = Button{};
  // Coordinates and sizes are stored as 16-bit values.
  b.x = static_cast<std::int16_t>(x);
  b.y = static_cast<std::int16_t>(y);
  b.width = static_cast<std::int16_t>(width);
  b.height = static_cast<std::int16_t>(height);
  core::CopyText(name, b.name.data(), b.name.size());
  b.command = command;
  b.value = value;
  return m_count++;
}

int HudButtonBar::Find(std::string_view name) const {
  // Returns the first match, so with duplicate names Move and Show only ever reach the earliest
  // button.
  for (int i = 0; i < m_count; ++i)
    if (std::string_view(m_buttons[i].name.data()) == name) return i;
  return -1;
}

void HudButtonBar::Move(std::string_view name, int x, int y) {
  int const i = Find(name);
  if (i < 0) return;
  m_buttons[i].x = static_cast<std::int16_t>(x);
  m_buttons[i].y = static_cast<std::int16_t>(y);
}

void HudButtonBar::Show(std::string_view name, bool visible) {
  int const i = Find(name);
  if (i >= 0) m_buttons[i].visible = visible;
}

int HudButtonBar::HitTest(int x, int y) const {
  int hit = -1;
  for (int i = 0; i < m_count; ++i) {
    Button const & b = m_buttons[i];
    // Ranges are half-open: a button at x 10 with width 20 takes x 10 to 29. Later matches
    // overwrite hit, so the topmost drawn button wins.
    if (b.visible && b.x <= x && x < b.x + b.width && b.y <= y && y < b.y + b.height) hit = i;
  }
  return hit;
}

void HudButtonBar::Draw(draw::DrawSurface & target) {
  if (m_skins == nullptr) return;
  for (int i = 0; i < m_count; ++i) {
    Button const & b = m_buttons[i];
    // Drawn in index order, the same order HitTest uses, so what is seen on top is what is hit.
    if (b.visible) m_skins->Draw(b.x, b.y, b.width, b.height, "hud", b.name.data(), 100, &target, true);
  }
}

bool HudButtonBar::PenDown(int x, int y) {
  m_pressed = HitTest(x, y);
  return m_pressed >= 0;
}

int HudButtonBar::PenUp(int x, int y) {
  // The pressed index is cleared before returning, so a second PenUp without a PenDown gives -1.
  int const pressed = m_pressed;
  m_pressed = -1;
  if (pressed < 0) return -1;
  // Lifting over another button or over empty map gives 0: the bar took the press but fires
  // nothing.
  return HitTest(x, y) == pressed ? m_buttons[pressed].command : 0;
}

}  // namespace app
