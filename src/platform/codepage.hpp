#pragma once
// Conversion between the system's 8-bit text and the Linux boundary (UTF-8) or the
// registry's UTF-16. Table driven, independent of the process locale.

#include <array>
#include <string>
#include <string_view>

namespace platform {

enum class CodePage {
  Windows1250,  // Hungarian and the system's own texts
  Windows1252,
  Iso8859_1,
  Iso8859_2,
  Iso8859_4,
  Iso8859_5,
  Iso8859_7,
};

// The code page whose letters a folding-table number (1, 2, 3, 5, 7) describes;
// Windows-1250 for anything else.
CodePage CodePageForCharsetGroup(int group);

std::u16string ToUtf16(std::string_view text, CodePage cp = CodePage::Windows1250);
// Characters the code page lacks become `replacement`.
std::string FromUtf16(std::u16string_view text, CodePage cp = CodePage::Windows1250,
                      char replacement = '.');

std::string ToUtf8(std::string_view text, CodePage cp = CodePage::Windows1250);
// Invalid UTF-8 sequences and characters the code page lacks become `replacement`.
std::string FromUtf8(std::string_view utf8, CodePage cp = CodePage::Windows1250,
                     char replacement = '.');

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

namespace detail {
extern std::array<char16_t, 256> const kWindows1250ToUnicode;
extern std::array<char16_t, 256> const kWindows1252ToUnicode;
extern std::array<char16_t, 256> const kIso8859_1ToUnicode;
extern std::array<char16_t, 256> const kIso8859_2ToUnicode;
extern std::array<char16_t, 256> const kIso8859_4ToUnicode;
extern std::array<char16_t, 256> const kIso8859_5ToUnicode;
extern std::array<char16_t, 256> const kIso8859_7ToUnicode;
}  // namespace detail

}  // namespace platform
