#pragma once
// HudButtonBar: the on-map buttons, drawn with the skin controls of the "hud" skin file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "draw/control_draw.hpp"

namespace app {

class HudButtonBar {
 public:
  static constexpr int kMaxButtons = 64;
  static constexpr int kDefaultSide = 32;

  struct Button {
    std::int16_t x = 0, y = 0;
    std::int16_t width = 0, height = 0;
    std::array<char, 16> name{};
    int command = 0;
    int value = 0;
    bool visible = true;
  };

  // Binds the bar to the skin manager and loads the "hud" skin for the resolution.
  void Bind(draw::CControlDraw * skins, std::string_view home, bool highResolution);
  // Index of the new button, -1 when 64 exist. A width or height of 0 takes the size of the
  // skin control "hud"/"home" (32 x 32 without one).
  int Add(int x, int y, int width, int height, std::string_view name, int command, int value = 0);
  int Find(std::string_view name) const;
  void Move(std::string_view name, int x, int y);
  void Show(std::string_view name, bool visible);
  // The last visible button under (x, y); -1 for none.
  int HitTest(int x, int y) const;
  void Draw(draw::DrawSurface & target);

  // Pen handling: a button fires when the pen is lifted over the button it went down on.
  bool PenDown(int x, int y);
  int PenUp(int x, int y);  // the command to fire, 0 for none, -1 when the bar did not take it
  int Count() const { return m_count; }
  Button const & At(int i) const { return m_buttons[i]; }

 private:
  std::array<Button, kMaxButtons> m_buttons;
  int m_count = 0;
  int m_pressed = -1;
  draw::CControlDraw * m_skins = nullptr;
  bool m_highResolution = false;
};

}  // namespace app
