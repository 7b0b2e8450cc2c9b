/*
 * Keeps settings in two places, the registry under one key path and a text file of lines
 * "key"="value", and answers reads from the registry first. IniMirror holds one process-wide copy
 * of the file in a fixed buffer. EnsureLoaded reads that copy lazily and, when its CRC differs
 * from the one stored in the registry, copies every line into the registry. Set edits the buffer
 * and counts pending changes, and Flush writes the whole buffer back and stores the new CRC.
 * SettingsStore routes each get and set through the registry primitives and that shared mirror,
 * and fills the registry from the file when a key is missing there.
 */
#include "core/settings_store.hpp"

#include <algorithm>
#include <cstring>

#include "core/crc32.hpp"
#include "core/folding.hpp"
#include "core/message.hpp"
#include "core/text.hpp"
#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace core {
namespace {

constexpr std::string_view kHomedir = "homedir";

// Compared in folded form, so any spelling that folds to "homedir" uses the cache.
bool IsHomedir(std::string_view key) { return FoldedCentral(key) == kHomedir; }

// Every value that reaches the registry or the file from here is cut to 255 characters, the length
// SettingsStore promises.
std::string Truncated(std::string text) {
  if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
  return text;
}

// The key goes out folded and FindLine also compares in folded form, so a written line is found
// again; each line ends with CR LF and carries the escaped value.
std::string FormatLine(std::string_view key, std::string_view value) {
  std::string line = "\"";
  line += FoldedCentral(key);
  line += "\"=\"";
  line += EncodeSettingsValue(value);
  line += "\"\r\n";
  return line;
}

}  // namespace

std::string EncodeSettingsValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DecodeSettingsValue(std::string_view raw) {
  // TrimLine also cuts at the first CR or LF, which lets Find pass the whole rest of the buffer
  // and still decode just one line.
  raw = TrimLine(raw);
  if (!raw.empty() && raw.front() == '"') raw.remove_prefix(1);
  if (!raw.empty() && raw.back() == '"') {
    // A closing quote, unless it is escaped by an odd run of backslashes.
    std::size_t backslashes = 0;
    while (backslashes + 1 < raw.size() && raw[raw.size() - 2 - backslashes] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0) raw.remove_suffix(1);
  }
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    // A lone backslash at the very end is dropped.
    if (++i >= raw.size()) break;
    switch (raw[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\\': out += '\\'; break;
      default: break;  // an unknown escape drops both characters
    }
  }
  return out;
}

bool SplitSettingsLine(std::string_view line, std::string & key, std::string & value) {
  std::size_t const eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  // Quotes are removed anywhere in the key, not just at its ends.
  std::string_view rawKey = TrimLine(line.substr(0, eq));
  key.clear();
  for (char c : rawKey)
    if (c != '"') key += c;
  value = DecodeSettingsValue(line.substr(eq + 1));
  // A line with an empty value counts as unsplittable, so CopyFileIntoRegistry skips it and writes
  // no empty value.
  return !key.empty() && !value.empty();
}

// ---------------------------------------------------------------------------------------------

IniMirror & IniMirror::Instance() {
  // A function-local static, created on first use and shared by every SettingsStore.
  static IniMirror mirror;
  return mirror;
}

void IniMirror::Reset() {
  // homedirCache is cleared too, so a new device root looks homedir up afresh.
  m_buffer.fill('\0');
  m_length = 0;
  m_loaded = false;
  m_fileLargerThanBuffer = false;
  m_warnedLargeFile = false;
  m_pending = 0;
  m_path.clear();
  homedirCache.clear();
}

void IniMirror::SetPath(std::string path) {
  if (path == m_path) return;
  m_path = std::move(path);
  // With edits pending, the buffer and loaded state are kept, so the next Flush writes the
  // buffered text, edits included, to the new path.
  if (m_pending == 0) {
    // Not yet read, or read from another file with nothing to lose: read the new one.
    m_loaded = false;
    m_length = 0;
    m_fileLargerThanBuffer = false;
  }
}

void IniMirror::EnsureLoaded() {
  // Skipped while edits are pending, so a reload cannot overwrite unflushed changes in the buffer.
  if (m_loaded || m_pending > 0) return;
  m_loaded = true;
  m_length = 0;
  m_buffer.fill('\0');
  m_fileLargerThanBuffer = false;
  if (!m_path.empty()) {
    platform::File file = platform::File::Open(m_path, platform::OpenMode::Read);
    if (file.IsOpen()) {
      // At most kCapacity bytes are read; the buffer has one extra byte, so the terminator at
      // m_length always fits.
      std::int64_t const n = file.Read(m_buffer.data(), kCapacity);
      m_length = n > 0 ? static_cast<std::size_t>(n) : 0;
      // Remembered so that Flush refuses to write a truncated copy back.
      m_fileLargerThanBuffer = file.Size() > static_cast<std::int64_t>(kCapacity);
    }
  }
  m_buffer[m_length] = '\0';

  std::string_view const text(m_buffer.data());  // up to the first NUL, as the device reads it
  SettingsStore store;
  // A missing checksum counts as 0. When the CRC of the text differs from the stored one, every
  // line of the file is copied into the registry, overwriting values already there.
  auto const stored = store.ReadRegistryText(kChecksumValueName);
  std::uint32_t const expected = stored ? ParseHex(*stored) : 0;
  if (Crc32Mpeg2(text) != expected) CopyFileIntoRegistry();
}

void IniMirror::CopyFileIntoRegistry() {
  SettingsStore store;
  ForEachLine([&store](std::string_view line) {
    std::string key;
    std::string value;
    // Each value is truncated like every other registry write.
    if (SplitSettingsLine(line, key, value)) store.WriteRegistryText(key, Truncated(value));
  });
}

std::optional<std::size_t> IniMirror::FindLine(std::string_view key) const {
  std::string needle;
  needle.reserve(key.size() + 3);
  // The needle is "key"= in folded form; the buffer is folded on the fly through the same table,
  // so keys match whatever spelling folds alike.
  needle.append(1, '"').append(key).append("\"=");
  FoldText(kFoldCentralEuropean, std::span(needle));
  std::string_view const text(m_buffer.data());
  auto const * table = FoldTable(kFoldCentralEuropean);
  auto const it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                              [table](char a, char b) {
                                // Only the buffer character a goes through the table; b comes from
                                // the needle, which is already folded.
                                return (*table)[static_cast<std::uint8_t>(a)] ==
                                       static_cast<std::uint8_t>(b);
                              });
  if (it == text.end()) return std::nullopt;
  // The offset points at the opening quote of the key, which is why Find adds the key length plus
  // 3 for two quotes and '='.
  return static_cast<std::size_t>(it - text.begin());
}

std::optional<std::string> IniMirror::Find(std::string_view key) {
  EnsureLoaded();
  auto const pos = FindLine(key);
  if (!pos) return std::nullopt;
  std::string_view const text(m_buffer.data());
  // Example: key ab (2 characters) on the line "ab"="x1" starting at offset 40 gives valueStart
  // 45, the value's opening quote, and decodes to x1; folding maps byte to byte, so the key length
  // is unchanged.
  std::size_t const valueStart = *pos + key.size() + 3;
  return Truncated(DecodeSettingsValue(text.substr(valueStart)));
}

bool IniMirror::Set(std::string_view key, std::string_view value) {
  EnsureLoaded();
  std::string const line = FormatLine(key, value);
  // The edit is built on a copy, so a result that does not fit leaves the buffer as it was.
  std::string updated(m_buffer.data(), m_length);
  if (auto const pos = FindLine(key)) {
    // The replaced range runs to the line end and takes one CR LF, CR or LF with it, since
    // FormatLine supplies its own CR LF.
    std::size_t end = updated.find_first_of("\r\n", *pos);
    if (end == std::string::npos) end = updated.size();
    else if (updated[end] == '\r' && end + 1 < updated.size() && updated[end + 1] == '\n')
      end += 2;
    else
      end += 1;
    updated.replace(*pos, end - *pos, line);
  } else {
    // A last line without a line break gets one, so the new line does not join it.
    if (!updated.empty() && updated.back() != '\r' && updated.back() != '\n') updated += "\r\n";
    updated += line;
  }
  // A refused edit leaves m_pending unchanged; SetText still writes the value to the registry.
  if (updated.size() >= kCapacity) return false;  // the file must stay below 8192 bytes
  std::memcpy(m_buffer.data(), updated.data(), updated.size());
  m_length = updated.size();
  // The rest of the buffer is zeroed, so text that shrank leaves no old bytes after the new end.
  std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_length), m_buffer.end(), '\0');
  // Counts edits, not keys; any nonzero count makes Flush write and keeps EnsureLoaded from
  // reloading.
  ++m_pending;
  return true;
}

bool IniMirror::Flush() {
  if (m_pending == 0) return true;
  if (m_fileLargerThanBuffer) {
    // Only the first 8192 bytes were read: writing now would cut the user's file short.
    if (!m_warnedLargeFile) {
      m_warnedLargeFile = true;
      Warning("The settings file " + m_path +
                  " is larger than 8192 bytes; changed settings are kept in the registry only.",
              "SettingsStore:");
    }
    return false;
  }
  if (m_path.empty()) return false;
  // slash > 0 skips creating a directory when the only separator is the path's first character.
  std::size_t const slash = m_path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0)
    platform::Device().CreateDirectories(m_path.substr(0, slash));
  // Only the first m_length bytes go to disk.
  int const error = platform::WriteFileAtomically(
      m_path, std::as_bytes(std::span(m_buffer.data(), m_length)));
  // On a failed write the changes stay pending for a later Flush.
  if (error != 0) return false;
  m_pending = 0;
  SettingsStore store;
  // The CRC covers the text up to the first NUL, as in EnsureLoaded, so the next load of this file
  // matches it and is not copied into the registry again.
  store.WriteRegistryText(kChecksumValueName,
                          FormatHex(Crc32Mpeg2(std::string_view(m_buffer.data())), 8));
  return true;
}

// ---------------------------------------------------------------------------------------------

SettingsStore::SettingsStore(std::string keyPath, platform::RegistryRoot root)
    : m_keyPath(platform::ToUtf8(keyPath)), m_root(root) {}

std::optional<std::string> SettingsStore::ReadRegistryText(std::string_view name) const {
  auto const value =
      platform::GetRegistry().ReadString(m_root, m_keyPath, platform::ToUtf8(name));
  if (!value) return std::nullopt;
  // The value is cut at its first NUL and to 255 UTF-16 units before conversion to 8-bit text.
  std::u16string text = value->substr(0, value->find(u'\0'));
  if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
  return platform::FromUtf16(text);
}

bool SettingsStore::WriteRegistryText(std::string_view name, std::string_view value) const {
  return platform::GetRegistry().WriteString(m_root, m_keyPath, platform::ToUtf8(name),
                                             platform::ToUtf16(value));
}

std::optional<std::uint32_t> SettingsStore::ReadRegistryDword(std::string_view name) const {
  return platform::GetRegistry().ReadDword(m_root, m_keyPath, platform::ToUtf8(name));
}

bool SettingsStore::WriteRegistryDword(std::string_view name, std::uint32_t value) const {
  return platform::GetRegistry().WriteDword(m_root, m_keyPath, platform::ToUtf8(name), value);
}

std::optional<std::string> SettingsStore::GetText(std::string_view key, bool registryOnly) const {
  IniMirror & mirror = IniMirror::Instance();
  bool const homedir = IsHomedir(key);
  // A non-empty cache answers without touching the registry; an empty homedir value is never
  // cached, so it is looked up each time.
  if (homedir && !mirror.homedirCache.empty()) return mirror.homedirCache;
  if (auto value = ReadRegistryText(key)) {
    if (homedir) mirror.homedirCache = *value;
    return value;
  }
  if (registryOnly) return std::nullopt;
  // Find loads the file on first use, which may copy the whole file into the registry before this
  // key is looked up.
  auto value = mirror.Find(key);
  if (!value) return std::nullopt;
  WriteRegistryText(key, *value);  // the registry is complete afterwards
  if (homedir) mirror.homedirCache = *value;
  return value;
}

void SettingsStore::SetText(std::string_view key, std::string_view value, bool registryOnly) {
  std::string const text = Truncated(std::string(value));
  IniMirror & mirror = IniMirror::Instance();
  if (IsHomedir(key)) mirror.homedirCache = text;
  // The file buffer is updated before the registry; with registryOnly only the registry and the
  // homedir cache change.
  if (!registryOnly) mirror.Set(key, text);  // a change that does not fit is dropped
  WriteRegistryText(key, text);
}

std::optional<std::int32_t> SettingsStore::GetNumber(std::string_view key,
                                                     bool registryOnly) const {
  // A DWORD already in the registry wins, even when a text value of the key says otherwise.
  if (auto const dword = ReadRegistryDword(key)) return static_cast<std::int32_t>(*dword);
  if (registryOnly) return std::nullopt;
  auto const text = GetText(key, false);
  if (!text) return std::nullopt;
  // Example: the text -5 parses to -5 and is stored as DWORD 0xFFFFFFFB, which the cast above
  // turns back into -5 on the next read.
  std::int32_t const value = ParseDecimal(*text);
  WriteRegistryDword(key, static_cast<std::uint32_t>(value));
  return value;
}

void SettingsStore::SetNumber(std::string_view key, std::int32_t value, bool registryOnly) {
  if (!registryOnly) {
    // The number is kept as decimal text in the file and in the registry text value, plus the
    // DWORD that GetNumber reads first.
    std::string const text = std::to_string(value);
    IniMirror::Instance().Set(key, text);
    WriteRegistryText(key, text);
  }
  WriteRegistryDword(key, static_cast<std::uint32_t>(value));
}

// Writes the shared file, whichever SettingsStore calls it.
bool SettingsStore::Flush() { return IniMirror::Instance().Flush(); }

std::string SettingsStore::GetTextOrDefault(std::string_view key) {
  if (auto value = GetText(key)) return *value;
  auto const entry = FindSettingKey(key);
  // A key missing from the table gives empty text and writes nothing.
  if (!entry) return {};
  if (entry->storeDefault) SetText(key, entry->defaultText);
  return std::string(entry->defaultText);
}

std::int32_t SettingsStore::GetNumberOrDefault(std::string_view key) {
  if (auto value = GetNumber(key)) return *value;
  auto const entry = FindSettingKey(key);
  if (!entry) return 0;
  // The default is stored as text; a later GetNumber finds no DWORD, parses the text and then
  // caches the DWORD.
  if (entry->storeDefault) SetText(key, entry->defaultText);
  return ParseDecimal(entry->defaultText);
}

}  // namespace core
