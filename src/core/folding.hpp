#pragma once
// Text folding: 256-entry tables that map a byte to its lower-case unaccented search form.
// The type number selects the character set: 1 Western (ISO 8859-1), 2 Central European
// (ISO 8859-2; settings keys, archive member names, skin names, search text), 3 Baltic
// (ISO 8859-4), 5 Cyrillic (ISO 8859-5), 7 Greek (ISO 8859-7).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kFoldCentralEuropean = 2;

// The table of a type number, or null for a type outside the set.
std::array<std::uint8_t, 256> const * FoldTable(int type);

// Fold in place; false (and nothing changed) for an unknown type.
bool FoldText(int type, std::span<char> text);
// Fold `in` into `out` (same length); false for an unknown type.
bool FoldText(int type, std::string_view in, std::span<char> out);
// Folded copy; the text unchanged for an unknown type.
std::string Folded(int type, std::string_view text);
inline std::string FoldedCentral(std::string_view text) {
  return Folded(kFoldCentralEuropean, text);
}

namespace detail {
extern std::array<std::uint8_t, 256> const kFoldTable1;
extern std::array<std::uint8_t, 256> const kFoldTable2;
extern std::array<std::uint8_t, 256> const kFoldTable3;
extern std::array<std::uint8_t, 256> const kFoldTable5;
extern std::array<std::uint8_t, 256> const kFoldTable7;
}  // namespace detail

}  // namespace core
