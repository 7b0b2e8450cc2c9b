#pragma once
// Names of a cell's text block: the four name tables, the labels with their companions, the
// language of each name class and the preferred-language switch between linked names.

#include <cstdint>
#include <span>
#include <string_view>

#include "mapdb/fixed_text.hpp"
#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

inline constexpr std::uint8_t kNoLanguage = 255;

// Character-set group of a language code (codes above 127 give 0).
int CharsetGroup(int languageCode);

struct LanguagePreference {
  std::uint8_t code = kNoLanguage;
  std::uint8_t group = kNoLanguage;
};

enum class NameTableId { Table1 = 1, Table2 = 2, Table3 = 3, Table4 = 4 };

// Look-up modes.
inline constexpr int kNamePreferred = 0;   // switch to the linked entry when preferred
inline constexpr int kNameThisEntry = 16;  // this entry only
inline constexpr int kNameLinked = 32;     // the linked entry when there is one

struct NameText {
  std::string_view text;  // 8-bit, in the code page of its language; points into the cell
  int kind = 0;
  int nameClass = 0;
  int languageCode = kNoLanguage;
  int group = 0;
};

// An index outside the table, a missing text block or a text outside the string pool give an
// empty text.
NameText EntryText(QuilGridCell const & cell, int table, int index, int mode = kNamePreferred);

struct LabelText {
  std::string_view name;
  std::string_view companion;
  FixedText<160> combined;
  int mode = 0;             // the label's 5-bit combination mode
  int combination = 0;      // 1 companion before, 2 after, 0 name alone, -1 none (28)
  int nameClass = 0;
  int languageCode = kNoLanguage;
  int group = 0;
};
LabelText GetLabelText(QuilGridCell const & cell, int index);
// The label's 5-bit mode (28 marks a road number), or -1 outside the table.
int LabelMode(QuilGridCell const & cell, int index);

// Computes the name preference mask of a loaded text block; `preferences` ends at the first
// entry with code 255.
std::uint64_t ComputeNamePreferenceMask(QuilGridCell const & cell,
                                        std::span<LanguagePreference const> preferences);

namespace detail {
struct RawEntry {
  bool ok = false;
  std::uint32_t word = 0;
};
RawEntry TableEntry(QuilGridCell const & cell, TableRef table, int index);
TableRef TableOf(QuilGridCell const & cell, int table);
std::string_view EntryString(QuilGridCell const & cell, std::uint32_t word);
}  // namespace detail

}  // namespace mapdb
