#pragma once
// MenuList: an in-view copy of the menu bar, opened by the "M" button or the "list" button and
// worked with the pen.

#include <cstdint>
#include <string>
#include <vector>

#include "core/language_database.hpp"
#include "draw/draw_surface.hpp"
#include "draw/font_draw.hpp"

namespace app {

class MenuList {
 public:
  static constexpr int kGroupBase = 2000;
  static constexpr int kGroupStep = 100;
  static constexpr std::size_t kMaxText = 1024;

  struct Entry {
    int id = 0;      // command, or the group identifier 2000 + 100 k
    int parent = 0;  // group identifier of an item, 0 for a group
    std::string text;  // 8-bit interface text
    bool leaf = false;
  };

  // Copies the menu bar; texts are looked up in the block "MENU" of `language` (may be null).
  void Build(core::LanguageDatabase * language);
  std::vector<Entry> const & Entries() const { return m_entries; }

  void Layout(int width, int height, bool highResolution);
  bool IsOpen() const { return m_open; }
  void Open() { m_open = true; m_group = 0; }
  void Close() { m_open = false; m_group = 0; }
  int OpenGroup() const { return m_group; }
  // Pen input goes here before anything else on the map. PenDown/PenUp return true when the
  // list took the point; PenUp sets `command` to the item to send (0 for none).
  bool PenDown(int x, int y);
  bool PenUp(int x, int y, int & command);
  void Draw(draw::DrawSurface & target, draw::CFontDraw * font) const;
  int ButtonSide() const { return m_side; }

 private:
  std::vector<Entry const *> Visible() const;
  int RowAt(int y) const;
  bool OnButton(int x, int y) const;

  std::vector<Entry> m_entries;
  bool m_open = false;
  int m_group = 0;
  bool m_pressed = false;
  int m_width = 240, m_height = 320, m_side = 40, m_rowHeight = 24;
};

}  // namespace app
