#pragma once
// The settings page: eight drop-down lists bound to settings, stored as list positions, and the
// interface language. The page's logic; the window draws it.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/language_database.hpp"
#include "core/settings_store.hpp"

namespace app {

class SettingsPage {
 public:
  static constexpr int kLists = 8;
  static constexpr int kLanguageList = 6;

  struct List {
    std::string label;                  // 8-bit interface text
    std::string setting;
    std::vector<std::string> entries;   // 8-bit interface texts
    int selected = 0;
  };

  SettingsPage(core::LanguageDatabase * language, core::SettingsStore & settings);

  // False when there is no language database or no "SETTINGS" block: the page closes at once.
  bool Open();
  std::string const & Title() const { return m_title; }
  std::string const & SaveText() const { return m_saveText; }
  std::string const & DiscardText() const { return m_discardText; }
  std::array<List, kLists> const & Lists() const { return m_lists; }
  // A selection change (index of list, position).
  void Select(int list, int position);
  // Index of the list bound to `setting`, -1 when none.
  int ListOf(std::string_view setting) const;
  bool Changed() const { return m_changed; }
  // Closing by either button: when something changed, `ask` gets the question (text, caption)
  // and returns true for yes, which saves. Returns true when the page saved.
  bool Close(std::function<bool(std::string const &, std::string const &)> const & ask);
  void Save();
  bool Saved() const { return m_saved; }

 private:
  core::LanguageDatabase * m_language;
  core::SettingsStore & m_settings;
  std::array<List, kLists> m_lists;
  std::string m_title, m_saveText, m_discardText;
  bool m_changed = false;
  bool m_saved = false;
};

}  // namespace app
