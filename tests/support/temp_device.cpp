/*
 * Builds and tears down the per-test device. It makes a uniquely named temporary directory holding
 * a device root and a working directory, and a ScopedDeviceRoot points the program at them. The
 * settings mirror and home directory are reset on entry, on Restart and on exit. It also gives
 * file helpers and runs the qk7 binary through the shell.
 */
#include "support/temp_device.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "platform/registry.hpp"

namespace testing_support {

TempDevice::TempDevice() {
  std::random_device rd;
  m_base = fs::temp_directory_path() /
           ("qk7-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  m_root = m_base / "device";
  m_cwd = m_base / "cwd";
  fs::create_directories(m_root);
  fs::create_directories(m_cwd);
  m_scope.emplace(m_root, m_cwd);
  core::IniMirror::Instance().Reset();
  core::SetHomeDirectory(std::string(core::kDefaultHomeDirectory));
}

TempDevice::~TempDevice() {
  // The scope is released before the tree is removed. remove_all takes an error code, so a failed
  // cleanup does not throw from the destructor.
  m_scope.reset();
  core::IniMirror::Instance().Reset();
  core::SetHomeDirectory(std::string(core::kDefaultHomeDirectory));
  std::error_code ec;
  fs::remove_all(m_base, ec);
}

void TempDevice::WriteFile(fs::path const & path, std::string_view content) const {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDevice::ReadFile(fs::path const & path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDevice::Restart() {
  platform::ResetRegistry();
  core::IniMirror::Instance().Reset();
  core::SetHomeDirectory(std::string(core::kDefaultHomeDirectory));
}

std::optional<fs::path> SharedDir(std::string_view sub) {
  fs::path const dir = fs::path(QK7_SHARED_DIR) / sub;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

int RunCommand(std::string const & command, std::string * output) {
  FILE * pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  std::string text;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
  int const status = ::pclose(pipe);
  if (output != nullptr) *output = std::move(text);
  // Returns -1 both when popen fails and when the command did not exit normally, for example when
  // it was ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Qk7Binary() { return QK7_QK7_BINARY; }

}  // namespace testing_support
