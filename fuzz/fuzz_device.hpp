#pragma once
// A scratch device root for fuzz targets: a fresh directory in /dev/shm (disk-backed /tmp is
// far slower), removed at exit. Returns its path; aborts when it cannot be made.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device_fs.hpp"

inline std::string const & MakeFuzzDevice(char const * tag) {
  static std::string root;
  std::string pattern = std::string("/dev/shm/qk7-fuzz-") + tag + "-XXXXXX";
  char * dir = mkdtemp(pattern.data());
  if (dir == nullptr) abort();
  root = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  platform::SetDeviceRoot(root);
  return root;
}
