#pragma once
// NavigationPanel: the boxes of road name, speed, arrival time, distance and next turn.

#include <array>
#include <cstdint>
#include <string_view>

#include "draw/draw_surface.hpp"
#include "draw/font_draw.hpp"

namespace app {

class NavigationPanel {
 public:
  static constexpr int kMaxFields = 16;
  static constexpr int kNameLength = 18;
  static constexpr int kTextLength = 63;
  static constexpr int kStyleWideText = 5;
  static constexpr int kStyleValueBox = 9;
  static constexpr int kStyleTurnBox = 12;

  struct Field {
    std::int16_t x = 0, y = 0, width = 0, height = 0;
    std::uint8_t style = 0;
    std::array<char, kNameLength + 1> name{};
    std::array<char, kTextLength + 1> text{};
  };

  // False for a 17th field or a name already in use.
  bool Add(int x, int y, int width, int height, std::string_view name, int style);
  bool Move(std::string_view name, int x, int y);
  bool Resize(std::string_view name, int width, int height);
  bool SetText(std::string_view name, std::string_view text);  // longer texts are cut
  Field const * Find(std::string_view name) const;
  int Count() const { return m_count; }
  void SetOrigin(int x, int y) { m_originX = x; m_originY = y; }
  void Draw(draw::DrawSurface & target, draw::CFontDraw * font) const;

 private:
  Field * FindMutable(std::string_view name);
  std::array<Field, kMaxFields> m_fields;
  int m_count = 0;
  int m_originX = 0, m_originY = 0;
};

// Fills a box with a vertical gradient of two 0xAARRGGBB colours (AA = transparency).
void FillGradient(draw::DrawSurface & target, int x, int y, int width, int height, std::uint32_t top,
                  std::uint32_t bottom);

}  // namespace app
