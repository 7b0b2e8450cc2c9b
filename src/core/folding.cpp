/*
 * Maps each byte of a text through the 256-entry fold table its type number selects; all three
 * entry points go through FoldTable, so an unknown type is refused before any byte is written.
 */
#include "core/folding.hpp"

namespace core {

std::array<std::uint8_t, 256> const * FoldTable(int type) {
  switch (type) {
    case 1: return &detail::kFoldTable1;
    case 2: return &detail::kFoldTable2;
    case 3: return &detail::kFoldTable3;
    case 5: return &detail::kFoldTable5;
    case 7: return &detail::kFoldTable7;
    default: return nullptr;
  }
}

bool FoldText(int type, std::span<char> text) {
  auto const * table = FoldTable(type);
  if (table == nullptr) return false;
  // The cast through uint8_t makes bytes above 127 index 128 … 255 instead of going negative.
  for (char & c : text) c = static_cast<char>((*table)[static_cast<std::uint8_t>(c)]);
  return true;
}

bool FoldText(int type, std::string_view in, std::span<char> out) {
  auto const * table = FoldTable(type);
  if (table == nullptr || out.size() < in.size()) return false;
  for (std::size_t i = 0; i < in.size(); ++i)
    out[i] = static_cast<char>((*table)[static_cast<std::uint8_t>(in[i])]);
  return true;
}

std::string Folded(int type, std::string_view text) {
  std::string out(text);
  FoldText(type, std::span(out));
  return out;
}

}  // namespace core
