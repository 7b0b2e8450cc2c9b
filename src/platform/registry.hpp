#pragma once
// The device registry: a persistent hierarchical store of keys, sub-keys, text and DWORD
// values under two roots. It lives in one UTF-8 text file of the device root, ".registry", so
// one directory is one device. Key and value names are case-insensitive and keep the spelling
// first written. Every change rewrites the file completely (temporary file, flush, rename).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot : std::uint32_t {
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
};

class Registry {
public:
  // Loads `file`; a file that cannot be parsed is renamed to "<file>.corrupt-<time>" (never
  // deleted), the registry starts empty and one warning box says so.
  explicit Registry(std::filesystem::path file);
  ~Registry();
  Registry(Registry const &) = delete;
  Registry & operator=(Registry const &) = delete;

  // Names and key paths are UTF-8; key paths use "\" between keys.
  std::optional<std::u16string> ReadString(RegistryRoot root, std::string_view keyPath,
                                           std::string_view name) const;
  std::optional<std::uint32_t> ReadDword(RegistryRoot root, std::string_view keyPath,
                                         std::string_view name) const;
  // Create the key when missing. False when the file could not be written (the value is
  // kept in memory all the same).
  bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view name,
                   std::u16string_view value);
  bool WriteDword(RegistryRoot root, std::string_view keyPath, std::string_view name,
                  std::uint32_t value);
  bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name);

  bool KeyExists(RegistryRoot root, std::string_view keyPath) const;
  bool CreateKey(RegistryRoot root, std::string_view keyPath);
  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view keyPath) const;
  std::vector<std::string> ValueNames(RegistryRoot root, std::string_view keyPath) const;

  std::filesystem::path const & FilePath() const { return m_file; }

  struct Key;  // the tree, defined in registry.cpp

private:
  Key * RootKey(RegistryRoot root) const {
    return root == RegistryRoot::LocalMachine ? m_localMachine.get() : m_currentUser.get();
  }
  bool Save();
  void Load();

  std::filesystem::path m_file;
  mutable std::mutex m_mutex;
  std::unique_ptr<Key> m_currentUser;
  std::unique_ptr<Key> m_localMachine;
};

// The registry of the current device root (its ".registry" file), opened on first use.
Registry & GetRegistry();
// Drops the open registry; the next GetRegistry() opens the one of the current device root.
void ResetRegistry();

}  // namespace platform
