/*
 * Builds the settings page from fixed list descriptions, a language database and the settings
 * store. Open looks up every label and entry in the "SETTINGS" block and sets each list's
 * selection from the stored setting, while the language list is filled from the languages in the
 * database. Select records changes. Close asks whether to save and, on yes, Save writes each
 * list's position as decimal text and switches the interface language.
 */
#include "app/settings_page.hpp"

#include "core/text.hpp"
#include "platform/codepage.hpp"

namespace app {
namespace {

struct ListSpec {
  char const * label;
  char const * setting;
  std::vector<char const *> entries;
  // The position to use when the setting is not stored at all.
  int missing;
};

// Labels and entries are keys of the "SETTINGS" block (UTF-8 here, 8-bit in the files).
std::array<ListSpec, SettingsPage::kLists> const & Specs() {
  // Their order sets the list indices, so the language entry must stay at kLanguageList (6).
  static std::array<ListSpec, SettingsPage::kLists> const specs = {{
      {"usetollroad", "cfgRouteTollRoad", {"Tiltva", "Engedélyezve"}, 1},
      {"useferry", "cfgRouteFerry", {"Tiltva", "Engedélyezve"}, 0},
      {"Képminőség:", "cfgDisplayMode", {"Normál", "FSAA"}, 0},
      {"Domborzat:", "cfgElevation", {"Nem látszik", "Látható"}, 0},
      {"Nyomvonal mentés:", "cfgAutoSaveTrack", {"Tiltva", "Engedélyezve", "Precíziós"}, 0},
      {"Éjjeli szín:", "cfgNightColor", {"c:red", "c:green", "c:blue", "c:amber", "c:magenta"}, 0},
      {"Nyelv:", "LANG", {}, 0},
      {"Navigation mode:", "cfgNavMode", {"Base", "Tracking", "Rotate", "3D", "Compass"}, 0},
  }};
  return specs;
}

}  // namespace

SettingsPage::SettingsPage(core::LanguageDatabase * language, core::SettingsStore & settings)
    : m_language(language), m_settings(settings) {}

bool SettingsPage::Open() {
  // The flags are reset on every Open, so a reopened page starts with nothing changed.
  m_changed = false;
  m_saved = false;
  if (m_language == nullptr || !m_language->IsLoaded() || !m_language->SelectBlock("SETTINGS")) return false;
  // The keys are written here in UTF-8 and converted to the 8-bit form of the files before the
  // lookup.
  auto text = [&](char const * utf8) { return std::string(m_language->Lookup(platform::FromUtf8(utf8))); };
  m_title = text("Quilmar beállítások:");
  m_saveText = text("Tárol");
  m_discardText = text("Elvet");
  for (int i = 0; i < kLists; ++i) {
    ListSpec const & spec = Specs()[i];
    List & list = m_lists[i];
    list = List{};
    list.label = text(spec.label);
    list.setting = spec.setting;
    if (i == kLanguageList) {
      for (auto const & lang : m_language->Languages()) {
        // When no language has the current code, the selection stays at 0.
        if (lang.code == m_language->CurrentCode()) list.selected = static_cast<int>(list.entries.size());
        list.entries.push_back(lang.displayName);
      }
      continue;
    }
    for (char const * entry : spec.entries) list.entries.push_back(text(entry));
    auto const stored = m_settings.GetText(spec.setting);
    int const position = stored ? core::ParseDecimal(*stored) : spec.missing;
    // A stored position out of range falls back to 0. For example, cfgAutoSaveTrack stored as "5",
    // which has three entries, becomes 0, and a missing cfgRouteTollRoad becomes 1.
    list.selected = position >= 0 && position < static_cast<int>(list.entries.size()) ? position : 0;
  }
  return true;
}

int SettingsPage::ListOf(std::string_view setting) const {
  for (int i = 0; i < kLists; ++i)
    if (m_lists[i].setting == setting) return i;
  return -1;
}

void SettingsPage::Select(int list, int position) {
  if (list < 0 || list >= kLists) return;
  List & l = m_lists[list];
  // Positions outside the list are ignored; picking the position already selected still counts as
  // a change.
  if (position < 0 || position >= static_cast<int>(l.entries.size())) return;
  l.selected = position;
  m_changed = true;
}

bool SettingsPage::Close(std::function<bool(std::string const &, std::string const &)> const & ask) {
  if (!m_changed) return false;
  // The block is selected again because the lookups below read whichever block the database has
  // selected.
  m_language->SelectBlock("SETTINGS");
  std::string const question(m_language->Lookup("mentsem?"));
  std::string const caption(m_language->Lookup(platform::FromUtf8("Beállítások:")));
  // A "no" answer returns false, and nothing is written.
  if (!ask(question, caption)) return false;
  Save();
  return true;
}

void SettingsPage::Save() {
  auto store = [&](char const * setting) {
    int const i = ListOf(setting);
    m_settings.SetText(setting, std::to_string(m_lists[i].selected));
  };
  for (char const * s : {"cfgRouteTollRoad", "cfgRouteFerry", "cfgDisplayMode", "cfgElevation", "cfgAutoSaveTrack"})
    store(s);
  List const & languages = m_lists[kLanguageList];
  // The language list stores display names, so its code is found by matching the name; the first
  // language with that name wins.
  if (languages.selected >= 0 && languages.selected < static_cast<int>(languages.entries.size())) {
    std::string const & chosen = languages.entries[languages.selected];
    for (auto const & lang : m_language->Languages())
      if (lang.displayName == chosen) {
        m_settings.SetText("LANG", lang.code);
        // Switching the language comes after the first five settings are written and before the
        // last two.
        m_language->SelectLanguage(lang.code);
        break;
      }
  }
  store("cfgNightColor");
  store("cfgNavMode");
  m_saved = true;
}

}  // namespace app
