/*
 * Converts UTF-8 text to one of nine single-byte charset groups, using reverse tables built once
 * from the platform's code pages. ToCharsetGroup writes a byte for each code point the group
 * holds. For any other code point it asks Spell for a replacement, and each character of that
 * replacement is looked up in turn or reduced to its base letter, else written as '?'. FitsGroup
 * tells whether text needs none of this fallback.
 */
#include "tools/compiler/text_convert.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/codepage.hpp"

namespace compiler {
namespace {

using ReverseTable = std::unordered_map<char32_t, unsigned char>;

ReverseTable const & Reverse(int group) {
  static std::array<ReverseTable, 9> tables;
  static std::once_flag once;
  // The nine tables are built once under call_once by decoding each byte from 1 to 255 in its
  // group's code page. Bytes that decode to several units or to U+FFFD are left out. When two
  // bytes decode to the same code point, emplace keeps the lower byte.
  std::call_once(once, [] {
    for (int g = 0; g < 9; ++g) {
      auto const cp = platform::CodePageForCharsetGroup(g);
      for (int b = 1; b < 256; ++b) {
        std::u16string const u = platform::ToUtf16(std::string(1, static_cast<char>(b)), cp);
        if (u.size() == 1 && u[0] != 0xFFFD) tables[g].emplace(u[0], static_cast<unsigned char>(b));
      }
    }
  });
  // A group outside 0..8 uses group 0's table.
  return tables[static_cast<std::size_t>(group >= 0 && group < 9 ? group : 0)];
}

// Next code point of `s` from `i`; invalid bytes give U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view s, std::size_t & i) {
  auto const b = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
  // continuation byte or other invalid lead gives 0.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // 0x7F >> len keeps the lead byte's payload bits; for len 2 the mask is 0x1F, which keeps five
  // bits.
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto const c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      // Only one byte is consumed, so the bad continuation byte is looked at again as a possible
      // lead.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// Base letters of U+00C0..U+017F; the multi-letter spellings below are tried first.
constexpr char kLatinBase[] =
    "AAAAAAACEEEEIIII" "DNOOOOOxOUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiJjJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";

struct Spelling {
  char32_t cp;
  char const * text;
};
// Tried before the base letter: the nearest letters other code pages have, then multi-letter
// spellings.
constexpr std::array kSpellings = {
    Spelling{0x0150, "\xC3\x96"}, Spelling{0x0151, "\xC3\xB6"},   // Ő ő -> Ö ö
    Spelling{0x0170, "\xC3\x9C"}, Spelling{0x0171, "\xC3\xBC"},   // Ű ű -> Ü ü
    Spelling{0x00DF, "ss"}, Spelling{0x00C6, "AE"}, Spelling{0x00E6, "ae"},
    Spelling{0x0152, "OE"}, Spelling{0x0153, "oe"}, Spelling{0x00DE, "Th"},
    Spelling{0x00FE, "th"}, Spelling{0x2018, "'"}, Spelling{0x2019, "'"}, Spelling{0x201A, "'"},
    Spelling{0x201C, "\""}, Spelling{0x201D, "\""}, Spelling{0x201E, "\""},
    Spelling{0x2013, "-"}, Spelling{0x2014, "-"}, Spelling{0x2026, "..."},
    Spelling{0x00A0, " "}, Spelling{0x00AB, "\""}, Spelling{0x00BB, "\""},
    Spelling{0x00B7, "."}, Spelling{0x2010, "-"}, Spelling{0x2011, "-"}};

constexpr std::array<char const *, 64> kCyrillic = {
    "A", "B", "V", "G", "D", "E", "Zh", "Z", "I", "Y", "K", "L", "M", "N", "O", "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "", "Y", "", "E", "Yu", "Ya",
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};

constexpr std::array<char const *, 25> kGreekUpper = {
    "A", "V", "G", "D", "E", "Z", "I", "Th", "I", "K", "L", "M", "N",
    "X", "O", "P", "R", "", "S", "T", "Y", "F", "Ch", "Ps", "O"};

// The spelling of `cp` in other characters, or nullptr.
std::string Spell(char32_t cp) {
  for (auto const & s : kSpellings)
    if (s.cp == cp) return s.text;
  // One ASCII base character per code point, indexed by cp - 0xC0.
  if (cp >= 0xC0 && cp <= 0x17F) return std::string(1, kLatinBase[cp - 0xC0]);
  if (cp >= 0x410 && cp <= 0x44F) return kCyrillic[cp - 0x410];
  if (cp == 0x401) return "Yo";
  if (cp == 0x451) return "yo";
  if (cp >= 0x391 && cp <= 0x3A9) return kGreekUpper[cp - 0x391];
  if (cp == 0x3C2) return "s";  // final sigma
  // Lowercase Greek reuses the uppercase table at the same offset, so U+03B1 reads entry 0 like
  // U+0391, and the result is lowercased.
  if (cp >= 0x3B1 && cp <= 0x3C9) {
    std::string s(kGreekUpper[cp - 0x3B1]);
    for (auto & c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  if (cp >= 0x386 && cp <= 0x38F) return "A";  // accented capitals, rare in names
  if (cp >= 0x3AC && cp <= 0x3CE) return "e";
  return {};
}

}  // namespace

ConvertedText ToCharsetGroup(std::string_view utf8, int group, std::size_t maxBytes) {
  ReverseTable const & table = Reverse(group);
  ConvertedText out;
  auto emit = [&](char c) {
    // Characters past maxBytes are dropped and only set truncated, so a spelling can be cut
    // partway through.
    if (out.text.size() < maxBytes) out.text += c;
    else out.truncated = true;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t const cp = NextCodePoint(utf8, i);
    // NUL code points are dropped and not counted.
    if (cp == 0) continue;
    if (auto const it = table.find(cp); it != table.end()) {
      emit(static_cast<char>(it->second));
      continue;
    }
    std::string const spelt = Spell(cp);
    if (spelt.empty()) {
      emit('?');
      // A code point with neither a byte nor a spelling becomes '?' and is counted as lost.
      ++out.lost;
      continue;
    }
    ++out.transliterated;
    // A spelling may itself need the base letter (Ő -> Ö in a page without Ö -> O).
    for (std::size_t k = 0; k < spelt.size();) {
      char32_t const c2 = NextCodePoint(spelt, k);
      if (auto const it = table.find(c2); it != table.end()) {
        emit(static_cast<char>(it->second));
      } else {
        std::string const base = Spell(c2);
        // The fallback goes only one level deep: a base that is not a single ASCII character
        // becomes '?', which is not counted as lost.
        emit(base.size() == 1 && static_cast<unsigned char>(base[0]) < 0x80 ? base[0] : '?');
      }
    }
  }
  // Never cut inside a word's multi-letter spelling silently: the flag tells the caller.
  return out;
}

bool FitsGroup(std::string_view utf8, int group, bool lettersOnly) {
  ReverseTable const & table = Reverse(group);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t const cp = NextCodePoint(utf8, i);
    // The general punctuation block, the no-break space and the two guillemets may be passed over
    // when only letters matter.
    bool const punctuation = (cp >= 0x2000 && cp <= 0x206F) || cp == 0xA0 || cp == 0xAB || cp == 0xBB;
    if (lettersOnly && punctuation) continue;
    // ASCII always fits. Invalid bytes decode to U+FFFD and fit only if the table holds that code
    // point.
    if (cp >= 0x80 && !table.contains(cp)) return false;
  }
  return true;
}

}  // namespace compiler
