#pragma once
// LanguageDatabase: every text the user interface shows is looked up by block and key; the key
// itself is the text when no translation exists. Translations live in ".lang" files in the
// "LANG/" directory of the home directory, one or more languages per file:
//
//   <LANGUAGES>
//   lang=EN,English
//   </LANGUAGES>
//   <BLOCK>
//   name=TRACKMANAGER
//   EN="Hiba:" "Error:"
//   </BLOCK>
//
// A text's "\n" becomes CR (13) and "\r" LF (10) – that way round – and "\t" a tab. Texts are
// the system's 8-bit text (Windows-1250).

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_dictionary.hpp"

namespace core {

class LanguageDatabase {
public:
  static constexpr std::size_t kMaxLanguages = 16;
  static constexpr std::size_t kKeyEntries = 1024;
  static constexpr std::size_t kKeyPoolBytes = 16384;
  static constexpr std::size_t kTextEntries = 1024;
  static constexpr std::size_t kTextPoolBytes = 32768;
  // Text fields keep at most this many characters.
  static constexpr std::size_t kBlockNameLength = 63;
  static constexpr std::size_t kCodeLength = 2;
  static constexpr std::size_t kEntryCodeLength = 3;
  static constexpr std::size_t kDisplayNameLength = 31;
  static constexpr std::size_t kFileNameLength = 63;
  static constexpr std::size_t kHomeLength = 255;
  static constexpr std::uint8_t kKeyType = 2;

  struct Language {
    std::string displayName;
    std::string code;
    std::string fileName;  // without directory
  };

  LanguageDatabase();
  ~LanguageDatabase();
  LanguageDatabase(LanguageDatabase const &) = delete;
  LanguageDatabase & operator=(LanguageDatabase const &) = delete;

  // Start-up: home directory from the setting "homedir", registration of the language files,
  // the language from the setting "LANG" (or "HU", stored) or from a "deflang.dat" an installer
  // left in the home directory (used once, then deleted), and loading its texts.
  void Create();
  // The first two steps of Create on their own (listing tools): the home directory from the
  // setting "homedir", then the table of languages the ".lang" files provide.
  void ReadHomeSetting();
  void RegisterLanguages();

  // Makes `code` current and loads the first registered file that provides it. False (previous
  // texts kept) when no registered file provides it or it cannot be loaded.
  bool SelectLanguage(std::string_view code);
  // Loads the texts of `code` from "LANG/<fileName>" in the home directory. False, with the
  // previous texts kept, when the file cannot be opened or read.
  bool Load(std::string_view fileName, std::string_view code);

  // Makes `name` the current block when the loaded file has it.
  bool SelectBlock(std::string_view name);
  // The text of `key` in the current block, or `key` itself. Valid until the next load.
  std::string_view Lookup(std::string_view key) const;
  // The text of `key` in the current block, nothing when the loaded file has none.
  std::optional<std::string_view> Find(std::string_view key) const;

  bool IsLoaded() const { return m_keys != nullptr; }
  std::vector<Language> const & Languages() const { return m_languages; }
  std::string const & CurrentCode() const { return m_code; }
  std::string const & CurrentBlock() const { return m_block; }
  std::string const & LoadedName() const { return m_loadedName; }
  std::string const & Status() const { return m_status; }
  std::string const & Home() const { return m_home; }
  // Sets the home directory without reading the setting (tools, tests).
  void SetHome(std::string_view home);

private:
  void RegisterFile(std::string const & path, std::string_view fileName);

  std::unique_ptr<StringDictionary> m_keys;   // sorted, de-duplicating
  std::unique_ptr<StringDictionary> m_texts;  // file order, duplicates kept
  std::string m_block;
  std::string m_code;
  std::vector<Language> m_languages;
  std::string m_status = "n/a";
  std::string m_loadedName;
  std::string m_home;
  mutable std::string m_lookupKey;  // reused, so a look-up allocates nothing once warm
};

// Marks a text literal as a language key where it is not passed to Lookup directly (tables of
// keys). The check of the shipped language files collects the literals passed to Lookup and
// LangKey (and the blocks passed to SelectBlock) from the sources.
constexpr std::string_view LangKey(std::string_view key) { return key; }

// Decodes the escapes of a language text in place: "\n" → 13, "\r" → 10, "\t" → 9; any other
// backslash stays as it is. Returns the new length.
std::size_t DecodeLanguageEscapes(char * text, std::size_t length);

}  // namespace core
