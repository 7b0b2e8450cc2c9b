/*
 * Loads the user-interface texts from language files: registration reads each ".lang" file's
 * language section into a table of code, display name and file name, and loading feeds one file
 * line by line through Loader into a fresh pair of dictionaries whose keys link to text ids. Keys
 * are the block name, a hyphen and the key, so lookups depend on the block SelectBlock sets.
 * SelectLanguage only finds registered files, so registration must come first.
 */
#include "core/language_database.hpp"

#include <algorithm>

#include "core/dir_holder.hpp"
#include "core/home_directory.hpp"
#include "core/file_lib.hpp"
#include "core/line_reader.hpp"
#include "core/settings_store.hpp"
#include "core/text.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace core {
namespace {

constexpr std::string_view kLanguagesOpen = "<LANGUAGES>";
constexpr std::string_view kLanguagesClose = "</LANGUAGES>";
constexpr std::string_view kBlockOpen = "<BLOCK>";
constexpr std::string_view kBlockClose = "</BLOCK>";
constexpr std::string_view kDefaultBlock = "general";
constexpr std::string_view kDefaultCode = "HU";

std::string Cut(std::string_view text, std::size_t length) {
  return std::string(text.substr(0, std::min(text.size(), length)));
}

// Key and text of a text line after its code: ignored "text, "key", ignored, "text".
bool SplitTextLine(std::string_view rest, std::string_view & key, std::string_view & text) {
  // Four quotes are needed: the key lies between the first pair and the text between the second,
  // so for `="Hiba:" "Error:"` the key is Hiba: and the text Error:; fewer quotes mean no text
  // line.
  std::size_t q[4];
  std::size_t from = 0;
  for (std::size_t & pos : q) {
    pos = rest.find('"', from);
    if (pos == std::string_view::npos) return false;
    from = pos + 1;
  }
  key = rest.substr(q[0] + 1, q[1] - q[0] - 1);
  text = rest.substr(q[2] + 1, q[3] - q[2] - 1);
  return true;
}

// Parses one language file into fresh dictionaries.
class Loader {
public:
  Loader(std::string_view code, StringDictionary & keys, StringDictionary & texts)
      : m_code(code), m_keys(keys), m_texts(texts) {}

  // A state machine over the sections; lines outside any section are skipped, and lines starting
  // with ';' are skipped in every section.
  void Line(std::string_view raw) {
    std::string_view const line = TrimLine(raw);
    if (line.starts_with(';')) return;
    switch (m_section) {
      case Section::None:
        if (line.starts_with(kLanguagesOpen)) {
          m_section = Section::Languages;
        } else if (line.starts_with(kBlockOpen) && line != kBlockClose) {
          m_section = Section::Block;
        }
        return;
      case Section::Languages:
        if (line == kLanguagesClose) {
          m_section = Section::None;
        } else if (std::string_view value; MatchKeyLine(line, "lang", value)) {
          auto const fields = SplitFields(value, ',');
          if (fields[0] == m_code)
            loadedName = Cut(fields.size() > 1 ? fields[1] : std::string_view{},
                             LanguageDatabase::kDisplayNameLength);
        }
        return;
      case Section::Block:
        if (line == kBlockClose) {
          m_section = Section::None;
        } else if (std::string_view value; MatchKeyLine(line, "name", value)) {
          // The block name stays in force until the next name= line, also across later blocks, and
          // "general" applies before the first one.
          m_block = Cut(value, LanguageDatabase::kBlockNameLength);
          // Recording the block name as a key of its own is what lets SelectBlock tell whether the
          // loaded file has that block.
          m_keys.Insert("blockname:" + m_block, LanguageDatabase::kKeyType);
        } else if (!m_code.empty() && line.starts_with(m_code)) {
          AddText(line.substr(m_code.size()));
        }
        return;
    }
  }

  std::string loadedName;

private:
  enum class Section { None, Languages, Block };

  void AddText(std::string_view rest) {
    std::string_view key;
    std::string_view text;
    if (!SplitTextLine(rest, key, text)) return;  // not a text line of this format
    // The text is inserted before the key, so a full text pool leaves no key behind; a full key
    // pool leaves the text stored but unreachable.
    m_scratch.assign(text);
    m_scratch.resize(DecodeLanguageEscapes(m_scratch.data(), m_scratch.size()));
    int const textId = m_texts.Insert(m_scratch);
    if (textId < 0) return;  // full: the key stays untranslated
    // For block TRACKMANAGER and key Hiba: the stored key is TRACKMANAGER-Hiba:, the same form
    // Find builds.
    m_scratch.assign(m_block).append("-").append(key);
    int const keyId = m_keys.Insert(m_scratch, LanguageDatabase::kKeyType);
    if (keyId >= 0) m_keys.SetLink(keyId, static_cast<std::uint32_t>(textId));
  }

  std::string_view m_code;
  StringDictionary & m_keys;
  StringDictionary & m_texts;
  Section m_section = Section::None;
  std::string m_block{kDefaultBlock};
  std::string m_scratch;
};

}  // namespace

// The write index never passes the read index, so no byte is overwritten before it is read. For a,
// backslash, n, b (length 4) the result is a, 13, b with length 3.
std::size_t DecodeLanguageEscapes(char * text, std::size_t length) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < length; ++in) {
    char c = text[in];
    if (c == '\\' && in + 1 < length) {
      char const next = text[in + 1];
      char const decoded = next == 'n' ? '\r' : next == 'r' ? '\n' : next == 't' ? '\t' : 0;
      if (decoded != 0) {
        c = decoded;
        ++in;
      }
    }
    text[out++] = c;
  }
  return out;
}

LanguageDatabase::LanguageDatabase() = default;
LanguageDatabase::~LanguageDatabase() = default;

void LanguageDatabase::SetHome(std::string_view home) {
  m_home = Cut(home, kHomeLength);
  // An empty home becomes "/"; the separator is added after the cut, so the result can reach 256
  // characters.
  if (m_home.empty() || (m_home.back() != '/' && m_home.back() != '\\')) m_home += '/';
}

void LanguageDatabase::ReadHomeSetting() {
  auto const home = SettingsStore().GetText("homedir");
  SetHome(home && !home->empty() ? *home : std::string(kDefaultHomeDirectory));
}

void LanguageDatabase::Create() {
  ReadHomeSetting();
  RegisterLanguages();
  SettingsStore settings;

  if (auto const lang = settings.GetText("LANG")) {
    m_code = Cut(*lang, kCodeLength);
  } else {
    m_code = kDefaultCode;
    settings.SetText("LANG", m_code);
  }

  // An installer chooses the first language by leaving its code in "deflang.dat".
  std::string const deflang = m_home + "/" + "deflang.dat";
  platform::File file = platform::File::Open(deflang, platform::OpenMode::Read);
  if (file.IsOpen()) {
    char code[2] = {};
    // Only a file with both bytes readable is used and deleted; the code ends at the first NUL, so
    // a one-letter code padded with 0 stays one letter.
    if (file.Read(code, sizeof code) == static_cast<std::int64_t>(sizeof code)) {
      m_code = Cut(std::string_view(code, 2).substr(0, std::string_view(code, 2).find('\0')),
                   kCodeLength);
      settings.SetText("LANG", m_code);
      file.Close();
      platform::Device().Remove(deflang);
    }
  }
  // A copy is passed because SelectLanguage assigns m_code from its argument, which a view of
  // m_code itself would alias.
  SelectLanguage(std::string(m_code));
}

void LanguageDatabase::RegisterLanguages() {
  m_languages.clear();
  CDirHolder list;
  list.List(m_home + "LANG/", ".lang");
  std::string directory;
  std::string name;
  while (list.Next(directory, name)) RegisterFile(directory + name, name);
}

// Only the first <LANGUAGES> section of a file is read; the scan returns at its closing line, and
// each lang= line in it adds one table entry.
void LanguageDatabase::RegisterFile(std::string const & path, std::string_view fileName) {
  FileLib file("lang");
  if (file.Open(path) < 0) return;
  LineReader reader(file);
  bool inSection = false;
  std::string_view raw;
  while (reader.Next(raw)) {
    std::string_view const line = TrimLine(raw);
    if (!inSection) {
      inSection = line.starts_with(kLanguagesOpen);
      continue;
    }
    if (line == kLanguagesClose) return;
    std::string_view value;
    if (line.starts_with(';') || !MatchKeyLine(line, "lang", value)) continue;
    if (m_languages.size() == kMaxLanguages) return;  // the table is full: later ones are left out
    auto const fields = SplitFields(value, ',');
    m_languages.push_back(Language{
        Cut(fields.size() > 1 ? fields[1] : std::string_view{}, kDisplayNameLength),
        Cut(fields[0], kEntryCodeLength), Cut(fileName, kFileNameLength)});
  }
}

bool LanguageDatabase::SelectLanguage(std::string_view code) {
  m_code = Cut(code, kCodeLength);
  for (Language const & language : m_languages)
    if (language.code == m_code) return Load(language.fileName, m_code);
  return false;
}

bool LanguageDatabase::Load(std::string_view fileName, std::string_view code) {
  FileLib file("lang");
  if (file.Open(m_home + "LANG/" + std::string(fileName)) < 0) return false;
  auto keys = std::make_unique<StringDictionary>();
  auto texts = std::make_unique<StringDictionary>();
  if (!keys->Create(static_cast<int>(kKeyEntries), kKeyPoolBytes) ||
      !texts->Create(static_cast<int>(kTextEntries), kTextPoolBytes))
    return false;
  // The text dictionary is set unsorted and not de-duplicating, so each text keeps the id its key
  // link was given.
  texts->SetSorted(false);
  texts->SetDeduplicateLast(false);

  std::string const wanted(code);
  Loader loader(wanted, *keys, *texts);
  LineReader reader(file);
  std::string_view line;
  while (reader.Next(line)) loader.Line(line);
  if (reader.Failed()) return false;  // a damaged file never replaces working texts

  // The new dictionaries replace the old ones only after the whole file was read, so any failure
  // before this point keeps the previous texts and name; the current block is not reset.
  m_keys = std::move(keys);
  m_texts = std::move(texts);
  m_loadedName = std::move(loader.loadedName);
  return true;
}

bool LanguageDatabase::SelectBlock(std::string_view name) {
  if (!m_keys) return false;
  m_lookupKey.assign("blockname:").append(name);
  if (!m_keys->Find(m_lookupKey).found) return false;
  m_block = Cut(name, kBlockNameLength);
  return true;
}

std::optional<std::string_view> LanguageDatabase::Find(std::string_view key) const {
  if (!m_keys) return std::nullopt;
  // The lookup key is rebuilt from the current block on each call, so the same key can give
  // different texts after SelectBlock.
  m_lookupKey.assign(m_block).append("-").append(key);
  auto const id = m_keys->IdOf(m_lookupKey);
  std::uint32_t link = 0;
  if (!id || !m_keys->GetLink(*id, link)) return std::nullopt;
  return m_texts->StringOf(static_cast<int>(link));
}

std::string_view LanguageDatabase::Lookup(std::string_view key) const {
  return Find(key).value_or(key);
}

}  // namespace core
