/*
 * Converts 8-bit text of seven code pages to and from UTF-8 and UTF-16 through 256-entry
 * byte-to-Unicode tables. Decoding indexes the table once per byte. Encoding searches a
 * ReverseTable that is built once per code page from the upper half of the same table. The UTF-8
 * and UTF-16 readers yield whole code points and flag bad input as kInvalid, which each public
 * function turns into the caller's replacement byte or into U+FFFD.
 */
#include "platform/codepage.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::array<char16_t, 256> const & TableFor(CodePage cp) {
  switch (cp) {
    case CodePage::Windows1250: return detail::kWindows1250ToUnicode;
    case CodePage::Windows1252: return detail::kWindows1252ToUnicode;
    case CodePage::Iso8859_1: return detail::kIso8859_1ToUnicode;
    case CodePage::Iso8859_2: return detail::kIso8859_2ToUnicode;
    case CodePage::Iso8859_4: return detail::kIso8859_4ToUnicode;
    case CodePage::Iso8859_5: return detail::kIso8859_5ToUnicode;
    case CodePage::Iso8859_7: return detail::kIso8859_7ToUnicode;
  }
  // Reached only for a value outside the enumerators, which falls back to Windows-1250.
  return detail::kWindows1250ToUnicode;
}

// Sorted (unicode, byte) pairs of the upper half for the reverse look-up.
class ReverseTable {
public:
  explicit ReverseTable(std::array<char16_t, 256> const & forward) {
    // Bytes the table maps to U+FFFD are left out, so no character encodes to them.
    for (int b = 0x80; b < 256; ++b)
      if (forward[b] != 0xFFFD) m_pairs.emplace_back(forward[b], static_cast<unsigned char>(b));
    // Pairs sort by character, then by byte, so when two bytes map to one character lower_bound
    // finds the lower byte.
    std::sort(m_pairs.begin(), m_pairs.end());
  }
  int Find(char32_t c) const {
    // The lower half maps to itself without consulting the table.
    if (c < 0x80) return static_cast<int>(c);
    auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(),
                               std::pair<char16_t, unsigned char>(static_cast<char16_t>(c), 0));
    // The search key was truncated to 16 bits, so a code point above U+FFFF is rejected here even
    // if its low bits matched an entry.
    if (c > 0xFFFF || it == m_pairs.end() || it->first != c) return -1;
    return it->second;
  }

private:
  std::vector<std::pair<char16_t, unsigned char>> m_pairs;
};

ReverseTable const & ReverseFor(CodePage cp) {
  // Indexed by enumerator value, so this order must follow the declaration order of CodePage.
  static ReverseTable const tables[] = {
      ReverseTable(detail::kWindows1250ToUnicode), ReverseTable(detail::kWindows1252ToUnicode),
      ReverseTable(detail::kIso8859_1ToUnicode),   ReverseTable(detail::kIso8859_2ToUnicode),
      ReverseTable(detail::kIso8859_4ToUnicode),   ReverseTable(detail::kIso8859_5ToUnicode),
      ReverseTable(detail::kIso8859_7ToUnicode)};
  return tables[static_cast<int>(cp)];
}

void AppendUtf8(std::string & out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes cover U+0080 to U+07FF; for example, U+00E9 gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `pos`, advancing it; kInvalid for a malformed one.
char32_t NextUtf8(std::string_view s, std::size_t & pos) {
  // pos must be below s.size() on entry. A lead byte that is a continuation byte or above 0xF7
  // consumes one byte and is invalid.
  auto const lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return kInvalid;
  }
  for (int i = 0; i < extra; ++i) {
    // On a truncated or broken sequence, pos stays at the offending byte so that it is read again
    // as a new lead: E2 82 41 yields one invalid code point, then 'A'.
    if (pos >= s.size()) return kInvalid;
    auto const b = static_cast<unsigned char>(s[pos]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (b & 0x3F);
    ++pos;
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF, and
  // surrogate code points.
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kInvalid;
  return c;
}

template <class Sink> void ForEachUtf16(std::u16string_view text, Sink && sink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a valid pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone high or low surrogate becomes one kInvalid per code unit.
      c = kInvalid;
    }
    sink(c);
  }
}

void AppendUtf16(std::u16string & out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

CodePage CodePageForCharsetGroup(int group) {
  switch (group) {
    case 1: return CodePage::Iso8859_1;
    case 2: return CodePage::Iso8859_2;
    case 3: return CodePage::Iso8859_4;
    case 5: return CodePage::Iso8859_5;
    case 7: return CodePage::Iso8859_7;
    // Groups 4, 6 and any other number fall back to Windows-1250.
    default: return CodePage::Windows1250;
  }
}

std::u16string ToUtf16(std::string_view text, CodePage cp) {
  auto const & table = TableFor(cp);
  std::u16string out;
  out.reserve(text.size());
  // Produces one code unit per byte, so the result has exactly text.size() units.
  for (char ch : text) out += table[static_cast<unsigned char>(ch)];
  return out;
}

std::string FromUtf16(std::u16string_view text, CodePage cp, char replacement) {
  auto const & reverse = ReverseFor(cp);
  std::string out;
  out.reserve(text.size());
  ForEachUtf16(text, [&](char32_t c) {
    int const b = c == kInvalid ? -1 : reverse.Find(c);
    // Produces one byte per code point, so a surrogate pair yields a single byte or replacement.
    out += b < 0 ? replacement : static_cast<char>(b);
  });
  return out;
}

std::string ToUtf8(std::string_view text, CodePage cp) {
  auto const & table = TableFor(cp);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) AppendUtf8(out, table[static_cast<unsigned char>(ch)]);
  return out;
}

std::string FromUtf8(std::string_view utf8, CodePage cp, char replacement) {
  auto const & reverse = ReverseFor(cp);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t const c = NextUtf8(utf8, pos);
    int const b = c == kInvalid ? -1 : reverse.Find(c);
    out += b < 0 ? replacement : static_cast<char>(b);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachUtf16(text, [&](char32_t c) { AppendUtf8(out, c == kInvalid ? 0xFFFD : c); });
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t const c = NextUtf8(utf8, pos);
    AppendUtf16(out, c == kInvalid ? 0xFFFD : c);
  }
  return out;
}

}  // namespace platform
