/*
 * Builds the ordered name list of an object from one primary tag and its language-suffixed
 * variants. The primary name gets its language from the first suffixed tag that repeats it.
 * Failing that, it takes the default language when that language's charset group can hold the
 * text, else the language its script suggests. Translations then follow in table order until
 * kMaxNames entries are kept.
 */
#include <array>
#include <string>

#include "tools/compiler/osm_data.hpp"
#include "tools/compiler/text_convert.hpp"

namespace compiler {
namespace {
// Languages looked for in "name:xx" tags, in the order they are kept after the primary name.
constexpr std::array<char const *, 39> kNameLanguages = {
    "hu", "en", "de", "fr", "it", "es", "ca", "pt", "nl", "da", "fi", "sv", "no",
    "is", "ga", "eu", "gl", "lb", "rm", "oc", "br", "la", "pl", "cs", "sk", "sl",
    "hr", "ro", "bs", "sq", "sr-Latn", "et", "lv", "lt", "el", "ru", "uk", "bg", "sr"};
constexpr std::size_t kMaxNames = 4;  // primary and three translations
}  // namespace

Names NamesFromTags(Tags const & tags, std::uint8_t defaultLanguage, char const * key) {
  Names names;
  char const * primary = tags.Get(key);
  // Without a non-empty primary tag the result is empty, even when translations exist.
  if (primary == nullptr || *primary == '\0') return names;
  std::string const base(key);
  std::uint8_t primaryLanguage = 0;
  for (char const * lang : kNameLanguages) {
    char const * v = tags.Get((base + ":" + lang).c_str());
    // The first language in table order whose tag equals the primary text decides its language.
    if (v != nullptr && std::string_view(v) == primary) {
      primaryLanguage = LanguageCode(lang);
      break;
    }
  }
  if (primaryLanguage == 0 && defaultLanguage != 0 && FitsGroup(primary, CharsetGroup(defaultLanguage)))
    primaryLanguage = defaultLanguage;
  if (primaryLanguage == 0) primaryLanguage = ScriptLanguage(primary);
  names.push_back(Name{primary, primaryLanguage});
  for (char const * lang : kNameLanguages) {
    if (names.size() >= kMaxNames) break;
    char const * v = tags.Get((base + ":" + lang).c_str());
    std::uint8_t const code = LanguageCode(lang);
    // A translation is skipped when it shares the primary's language code or repeats the primary
    // text, so the list holds no duplicates.
    if (v == nullptr || *v == '\0' || code == primaryLanguage) continue;
    if (std::string_view(v) == primary) continue;
    names.push_back(Name{v, code});
  }
  return names;
}

}  // namespace compiler
