#pragma once
// A fresh device root in a temporary directory for one test: the process-wide device, registry,
// settings mirror and home directory all point at it while the object lives.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_fs.hpp"

namespace testing_support {

namespace fs = std::filesystem;

class TempDevice {
public:
  TempDevice();
  ~TempDevice();
  TempDevice(TempDevice const &) = delete;
  TempDevice & operator=(TempDevice const &) = delete;

  fs::path const & Root() const { return m_root; }
  // The working directory that "./" paths resolve against (inside the temporary directory).
  fs::path const & WorkingDirectory() const { return m_cwd; }
  // A Linux path below the device root for a device-style relative path ("Quilmar K7/x").
  fs::path HostPath(std::string_view relative) const { return m_root / relative; }

  void WriteFile(fs::path const & path, std::string_view content) const;
  std::string ReadFile(fs::path const & path) const;

  // Simulates a restart of the program: drops the in-memory registry and settings mirror.
  void Restart();

private:
  fs::path m_base;
  fs::path m_root;
  fs::path m_cwd;
  std::optional<platform::ScopedDeviceRoot> m_scope;
};

// The shared data folder (OpenStreetMap extracts, receiver logs); empty when it is absent.
std::optional<fs::path> SharedDir(std::string_view sub);

// Runs a command through the shell; returns its exit status and captures standard output.
int RunCommand(std::string const & command, std::string * output = nullptr);

// Path of the qk7 binary under test.
std::string Qk7Binary();

}  // namespace testing_support
