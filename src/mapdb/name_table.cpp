/*
 * Reads names out of a loaded cell's text block, where each table entry is a 32-bit word holding
 * the name class (bits 0..2), kind (3..5), link (6..7), length (8..13) and pool offset (14 and
 * up). EntryText resolves a table entry and may follow its link to the neighbouring entry.
 * GetLabelText adds a label's companion and builds the combined string. ComputeNamePreferenceMask
 * fills the 64-bit mask that EntryText's preferred mode reads, one bit per pair of name classes.
 */
#include "mapdb/name_table.hpp"

#include "mapdb/byte_reader.hpp"

namespace mapdb {

// Listed single codes are checked before the ranges, and anything outside 0..127, including 255,
// gives 0. For example, 66 falls in 64..72 and gives 2, 79 is a single code that gives 2, and 25
// gives 0.
int CharsetGroup(int code) {
  if (code < 0 || code > 127) return 0;
  switch (code) {
    case 0: case 1: case 47: return 1;
    case 2: case 79: return 2;
    case 3: case 96: case 111: return 7;
    case 4: case 127: return 5;
    case 5: return 6;
    case 6: return 8;
    case 7: case 95: return 3;
    default: break;
  }
  if ((code >= 16 && code <= 24) || (code >= 26 && code <= 36)) return 1;
  if (code >= 64 && code <= 72) return 2;
  if (code >= 80 && code <= 82) return 3;
  if (code >= 112 && code <= 114) return 5;
  return 0;
}

namespace detail {

TableRef TableOf(QuilGridCell const & cell, int table) {
  switch (table) {
    case 1: return cell.textHeader.table1;
    case 2: return cell.textHeader.table2;
    case 3: return cell.textHeader.table3;
    case 4: return cell.textHeader.table4;
    // Numbers outside 1..4 give a default-constructed TableRef.
    default: return {};
  }
}

// Entries are 4-byte words counted from the table's word offset, so index 3 of a table at word
// offset 10 lies at byte 52. A cell without text, an index outside the count or a word past the
// text data gives an entry that is not ok.
RawEntry TableEntry(QuilGridCell const & cell, TableRef table, int index) {
  if (!cell.Has(cell_flags::kText) || index < 0 || index >= table.count) return {};
  std::size_t const at = (std::size_t{table.wordOffset} + static_cast<std::size_t>(index)) * 4;
  if (at + 4 > cell.text.size()) return {};
  return {true, LoadU32(cell.text.data() + at)};
}

// The byte offset counts from the pool start, not from the text start. The checks keep the pool
// start, the string start and the string end inside the text data, and an empty view comes back
// otherwise. The view points into cell.text.
std::string_view EntryString(QuilGridCell const & cell, std::uint32_t word) {
  std::size_t const length = (word >> 8) & 0x3F;
  std::size_t const pool = std::size_t{cell.textHeader.poolWordOffset} * 4;
  std::size_t const at = pool + (word >> 14);
  if (pool > cell.text.size() || at > cell.text.size() || length > cell.text.size() - at)
    return {};
  return {reinterpret_cast<char const *>(cell.text.data() + at), length};
}

}  // namespace detail

namespace {

NameText MakeName(QuilGridCell const & cell, std::uint32_t word) {
  NameText n;
  n.text = detail::EntryString(cell, word);
  n.nameClass = static_cast<int>(word & 7);
  n.kind = static_cast<int>((word >> 3) & 7);
  // The 3-bit class can only be 0..7, so it always indexes one of the eight language slots.
  n.languageCode = cell.textHeader.languages[n.nameClass];
  n.group = CharsetGroup(n.languageCode);
  return n;
}

}  // namespace

NameText EntryText(QuilGridCell const & cell, int table, int index, int mode) {
  TableRef const ref = detail::TableOf(cell, table);
  auto entry = detail::TableEntry(cell, ref, index);
  if (!entry.ok) return {};
  int const link = static_cast<int>((entry.word >> 6) & 3);
  // Link 1 names the next entry and link 2 the previous one; links 0 and 3 keep this entry.
  if (mode != kNameThisEntry && (link == 1 || link == 2)) {
    int const other = link == 1 ? index + 1 : index - 1;
    auto const linked = detail::TableEntry(cell, ref, other);
    if (linked.ok) {
      bool take = mode == kNameLinked;
      if (mode == kNamePreferred) {
        // Bit (this class * 8 + linked class) of the mask decides the switch; for example, classes
        // 2 and 5 read bit 21.
        unsigned const bit = (entry.word & 7) * 8 + (linked.word & 7);
        take = ((cell.namePreferenceMask >> bit) & 1) != 0;
      }
      if (take) entry = linked;
    }
  }
  return MakeName(cell, entry.word);
}

int LabelMode(QuilGridCell const & cell, int index) {
  auto const entry = detail::TableEntry(cell, cell.textHeader.labels, index);
  return entry.ok ? static_cast<int>((entry.word >> 3) & 0x1F) : -1;
}

LabelText GetLabelText(QuilGridCell const & cell, int index) {
  LabelText l;
  auto const entry = detail::TableEntry(cell, cell.textHeader.labels, index);
  if (!entry.ok) return l;
  NameText const base = MakeName(cell, entry.word);
  l.name = base.text;
  l.nameClass = base.nameClass;
  l.languageCode = base.languageCode;
  l.group = base.group;
  l.mode = static_cast<int>((entry.word >> 3) & 0x1F);
  // Modes below 28 index the companion table, and the companion's own bits 3..7 give the
  // combination.
  if (l.mode < 28) {
    // The companion table has no count: its entries lie between its offset and the string
    // pool, and inside the text data.
    TableRef companions{0, cell.textHeader.companionWordOffset};
    std::uint32_t const pool = cell.textHeader.poolWordOffset;
    if (pool > companions.wordOffset)
      companions.count = static_cast<std::uint16_t>(
          std::min<std::uint32_t>(pool - companions.wordOffset, 0xFFFF));
    auto const companion = detail::TableEntry(cell, companions, l.mode);
    if (companion.ok) {
      l.companion = detail::EntryString(cell, companion.word);
      l.combination = static_cast<int>((companion.word >> 3) & 0x1F);
    }
  } else {
    auto const bar = l.name.find('|');
    if (bar != std::string_view::npos) {
      l.companion = l.name.substr(bar + 1);
      l.name = l.name.substr(0, bar);
    }
    // Mode 28 gives -1, and modes 29..31 give combinations 0..2, with the companion taken after
    // the '|' in the name.
    l.combination = l.mode - 29;
  }
  // Combinations other than -1..2 leave combined empty.
  switch (l.combination) {
    case -1:
    case 0: l.combined.Assign(l.name); break;
    case 1:
      l.combined.Assign(l.companion);
      l.combined.Append(' ');
      l.combined.Append(l.name);
      break;
    case 2:
      l.combined.Assign(l.name);
      l.combined.Append(l.companion);
      break;
    default: break;
  }
  return l;
}

namespace {

// Which of two languages the preference list chooses.
int ChooseLanguage(int a, int b, std::span<LanguagePreference const> preferences) {
  // An exact code match returns at once, in preference order. The first group match seen is kept
  // only as a fallback.
  int const candidates[2] = {a, b};
  int byGroup = -1;
  for (LanguagePreference const & p : preferences) {
    // An entry with both code and group 255 ends the list.
    if (p.code == kNoLanguage && p.group == kNoLanguage) break;
    for (int c : candidates) {
      if (c == p.code) return c;
      if (byGroup < 0 && CharsetGroup(c) == p.group) byGroup = c;
    }
  }
  if (byGroup >= 0) return byGroup;
  return a;  // both groups above 4 or no match at all: the first candidate
}

}  // namespace

// Bit i*8+j is set when class j's language should replace class i's. It stays clear when both
// languages are equal or j has none. It is set when i has none or code 0, and clear when j has
// code 0. Otherwise ChooseLanguage decides, so the result depends on the order of `preferences`.
std::uint64_t ComputeNamePreferenceMask(QuilGridCell const & cell,
                                        std::span<LanguagePreference const> preferences) {
  std::uint64_t mask = 0;
  auto const & lang = cell.textHeader.languages;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      bool set = false;
      if (lang[i] == lang[j] || lang[j] == kNoLanguage) {
        set = false;
      } else if (lang[i] == kNoLanguage || lang[i] == 0) {
        set = true;
      } else if (lang[j] == 0) {
        set = false;
      } else {
        set = ChooseLanguage(lang[i], lang[j], preferences) == lang[j];
      }
      if (set) mask |= std::uint64_t{1} << (i * 8 + j);
    }
  }
  return mask;
}

}  // namespace mapdb
