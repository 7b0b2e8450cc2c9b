#pragma once
// Map names from UTF-8 to the 8-bit code page of their language's character-set group. A
// character the code page lacks is transliterated (accents dropped, Cyrillic and Greek spelt in
// Latin letters); only what has no spelling at all becomes "?", and the caller counts it.

#include <string>
#include <string_view>

namespace compiler {

struct ConvertedText {
  std::string text;          // 8-bit, at most `maxBytes` bytes
  int transliterated = 0;    // characters spelt differently
  int lost = 0;              // characters that became "?"
  bool truncated = false;    // cut to fit
};

ConvertedText ToCharsetGroup(std::string_view utf8, int group, std::size_t maxBytes = 63);
// True when every character of `utf8` exists in the code page of `group`; with
// `lettersOnly` typographic punctuation (quotes, dashes: they have ASCII spellings) is not
// looked at.
bool FitsGroup(std::string_view utf8, int group, bool lettersOnly = false);

}  // namespace compiler
