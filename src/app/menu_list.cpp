/*
 * Flattens the menu bar into one list and works it with the pen. Each popup becomes a group row
 * with parent 0, and each item becomes a leaf row whose parent is that group. Visible shows the
 * rows whose parent equals the open group, so group 0 lists the popup titles. PenDown notes
 * whether the press started on the open list or on the corner button. PenUp then opens the list,
 * enters a group, or returns a leaf's command. Layout sets the sizes that the hit tests and
 * drawing use.
 */
#include "app/menu_list.hpp"

#include <algorithm>

#include "app/commands.hpp"
#include "app/navigation_panel.hpp"
#include "platform/codepage.hpp"

namespace app {

void MenuList::Build(core::LanguageDatabase * language) {
  m_entries.clear();
  if (language != nullptr) language->SelectBlock("MENU");
  auto text = [&](std::string_view utf8) {
    std::string const key = platform::FromUtf8(utf8);
    // Without a loaded database the converted key itself is the text.
    std::string t(language != nullptr && language->IsLoaded() ? language->Lookup(key) : std::string_view(key));
    if (t.size() > kMaxText) t.resize(kMaxText);
    return t;
  };
  int k = 0;
  for (MenuPopup const & popup : MenuBar()) {
    // The third popup (k = 2) gets group 2000 + 100 × 2 = 2200.
    int const group = kGroupBase + kGroupStep * k++;
    m_entries.push_back({group, 0, text(popup.title), false});
    for (MenuEntry const & e : popup.entries)
      if (e.id != 0) m_entries.push_back({e.id, group, text(e.text), true});
  }
}

void MenuList::Layout(int width, int height, bool highResolution) {
  m_width = width;
  m_height = height;
  m_side = highResolution ? 80 : 40;
  m_rowHeight = highResolution ? 40 : 22;
}

bool MenuList::OnButton(int x, int y) const {
  // Bottom-left: the bottom-right corner belongs to the hand and zoom buttons.
  return x >= 0 && x < m_side && y >= m_height - m_side && y < m_height;
}

std::vector<MenuList::Entry const *> MenuList::Visible() const {
  std::vector<Entry const *> rows;
  for (Entry const & e : m_entries)
    if (e.parent == m_group) rows.push_back(&e);
  return rows;
}

// At low resolution (row height 22), y = 50 falls in row 2.
int MenuList::RowAt(int y) const { return y / m_rowHeight; }

bool MenuList::PenDown(int x, int y) {
  m_pressed = m_open || OnButton(x, y);
  return m_pressed;
}

bool MenuList::PenUp(int x, int y, int & command) {
  command = 0;
  // A release whose press the list did not take stays with the map.
  if (!m_pressed) return false;
  m_pressed = false;
  if (!m_open) {
    if (OnButton(x, y)) Open();
    return true;
  }
  auto const rows = Visible();
  int const row = RowAt(y);
  // A tap outside the listed rows closes the list and sends nothing.
  if (x < 0 || x >= m_width || row < 0 || row >= static_cast<int>(rows.size())) {
    Close();
    return true;
  }
  Entry const & e = *rows[row];
  if (e.leaf) {
    command = e.id;
    Close();
  } else {
    // Only group rows reach here, so the next PenUp sees that popup's items.
    m_group = e.id;
  }
  return true;
}

void MenuList::Draw(draw::DrawSurface & target, draw::CFontDraw * font) const {
  if (!m_open) {
    // Closed, the list draws only its "M" corner button.
    FillGradient(target, 0, m_height - m_side, m_side, m_side, 0x40203868, 0x40203868);
    if (font != nullptr && font->IsLoaded()) {
      font->Bind(target);
      font->SetTextColor(0xFFFFFF);
      font->SetHalo(false);
      font->DrawAligned(m_side / 2, m_height - m_side / 2 + font->TextHeight("M") / 2 - 2, "M", 3);
    }
    return;
  }
  auto const rows = Visible();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int const y = static_cast<int>(i) * m_rowHeight;
    FillGradient(target, 0, y, m_width, m_rowHeight - 1, 0x10FFFFD0, 0x10F0F0C0);
    if (font != nullptr && font->IsLoaded()) {
      font->Bind(target);
      font->SetTextColor(rows[i]->leaf ? 0x000000 : 0x203868);
      font->SetHalo(false);
      font->DrawText(8, y + (m_rowHeight + font->TextHeight(rows[i]->text)) / 2 - 2, rows[i]->text);
    }
  }
}

}  // namespace app
