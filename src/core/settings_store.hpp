#pragma once
// Settings: named text values kept both in the registry and in the settings file
// "quilmar_k7.ini" of the home directory, so they survive a registry reset and can be edited on
// a desktop. Reads come from the registry first and fall back to the file; writes go to both,
// the file lazily (at Flush). A CRC of the file kept in the registry ("_rivutilccd_") tells when
// the file changed outside the program; then its whole content is copied into the registry.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace core {

inline constexpr std::string_view kSettingsFileName = "quilmar_k7.ini";
inline constexpr std::string_view kDefaultKeyPath = "Software\\QuilmarK7";
inline constexpr std::string_view kChecksumValueName = "_rivutilccd_";
inline constexpr std::size_t kMaxValueLength = 255;

// The process-wide copy of the settings file that every SettingsStore shares.
class IniMirror {
public:
  static constexpr std::size_t kCapacity = 8192;

  static IniMirror & Instance();

  // Forgets everything (new device root, tests).
  void Reset();
  // The settings file (a device path); set by home-directory resolution.
  void SetPath(std::string path);
  std::string const & Path() const { return m_path; }

  std::optional<std::string> Find(std::string_view key);
  // Replaces or appends the line of `key`; false when the file would reach kCapacity bytes.
  bool Set(std::string_view key, std::string_view value);
  // Writes the file when changes are pending. False when it could not be written.
  bool Flush();

  std::size_t PendingChanges() const { return m_pending; }
  std::string_view Text() const { return {m_buffer.data(), m_length}; }
  // Every key=value of the file, in file order (for listing).
  template <class Fn> void ForEachLine(Fn && fn);

  // "homedir" is asked for often: its value is cached for the life of the process.
  std::string homedirCache;

private:
  void EnsureLoaded();
  void CopyFileIntoRegistry();
  // Offset of the line holding `"key"=`, in the searchable text (up to the first NUL).
  std::optional<std::size_t> FindLine(std::string_view key) const;

  std::array<char, kCapacity + 1> m_buffer{};
  std::size_t m_length = 0;
  bool m_loaded = false;
  bool m_fileLargerThanBuffer = false;  // flushing would cut the user's file: refused
  bool m_warnedLargeFile = false;
  std::size_t m_pending = 0;
  std::string m_path;
};

class SettingsStore {
public:
  explicit SettingsStore(std::string keyPath = std::string(kDefaultKeyPath),
                         platform::RegistryRoot root = platform::RegistryRoot::CurrentUser);

  // Keys and values are the system's 8-bit text; values are at most 255 characters.
  std::optional<std::string> GetText(std::string_view key, bool registryOnly = false) const;
  void SetText(std::string_view key, std::string_view value, bool registryOnly = false);
  std::optional<std::int32_t> GetNumber(std::string_view key, bool registryOnly = false) const;
  void SetNumber(std::string_view key, std::int32_t value, bool registryOnly = false);
  bool Flush();

  // Reads a key of the settings table, storing its default when the table says so and the key
  // is missing; the default text when missing.
  std::string GetTextOrDefault(std::string_view key);
  std::int32_t GetNumberOrDefault(std::string_view key);

  // The registry primitives below the store.
  std::optional<std::string> ReadRegistryText(std::string_view name) const;
  bool WriteRegistryText(std::string_view name, std::string_view value) const;
  std::optional<std::uint32_t> ReadRegistryDword(std::string_view name) const;
  bool WriteRegistryDword(std::string_view name, std::uint32_t value) const;

private:
  std::string m_keyPath;  // UTF-8 at the registry boundary
  platform::RegistryRoot m_root;
};

// One entry of the settings-key table: the default, and whether it is written back when the key
// is found missing.
struct SettingKey {
  std::string_view key;
  std::string_view defaultText;
  bool storeDefault;
};
std::optional<SettingKey> FindSettingKey(std::string_view key);

template <class Fn> void IniMirror::ForEachLine(Fn && fn) {
  EnsureLoaded();
  std::string_view text(m_buffer.data(), m_length);
  text = text.substr(0, text.find('\0'));
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    fn(line);
  }
}

// The unescaped value and the key of one settings-file line, as the registry copy splits it.
bool SplitSettingsLine(std::string_view line, std::string & key, std::string & value);
// The value text of a line (after "=") with blanks, quotes and escapes resolved.
std::string DecodeSettingsValue(std::string_view raw);
std::string EncodeSettingsValue(std::string_view value);

}  // namespace core
