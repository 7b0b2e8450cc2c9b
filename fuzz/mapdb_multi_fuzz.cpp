// The ".multi" index reader: the input is one map file in a temporary map directory; the
// collection opens it, selects around the tiles it names and loads the listed cells.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "mapdb/grid_database.hpp"
#include "platform/device_fs.hpp"
#include "platform/message_box.hpp"

namespace {

struct Silent final : platform::MessageBoxService {
  int Show(platform::MessageBoxRecord const &) override { return platform::kIdOk; }
};

std::filesystem::path const & Root() {
  // Made once per process; the process id in the name keeps parallel runs apart, and the device
  // root is set before the first open.
  static std::filesystem::path const root = [] {
    auto const dir = std::filesystem::temp_directory_path() /
                     ("qk7-multi-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "VSDB");
    platform::SetDeviceRoot(dir);
    return dir;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  static Silent silent;
  static platform::ScopedMessageBoxService const scope(silent);
  {
    // Truncated so each input replaces the last one; the block closes the stream before the
    // directory is opened.
    std::ofstream out(Root() / "VSDB" / "a.multi", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const *>(data), static_cast<std::streamsize>(size));
  }
  static mapdb::GridDatabase db;
  // The database is reused across inputs, and clearing the cache stops cells of an earlier input
  // from being served.
  db.Cache().Clear();
  db.OpenDirectory("/VSDB/");
  auto const & index = db.Collection().Index();
  std::size_t tried = 0;
  for (auto const & entry : index) {
    if (++tried > 8) break;
    // Tile 725 gives lat 16 and lon 40, and the view spans fine tiles 16 to 23 by 40 to 47.
    int const lat = entry.tile / 360 * 8;
    int const lon = entry.tile % 360 * 8;
    mapdb::MapPoint const sw = mapdb::FineTileCenter(lat, lon);
    mapdb::MapPoint const ne = mapdb::FineTileCenter(lat + 7, lon + 7);
    for (auto mode : {mapdb::SelectMode::Automatic, mapdb::SelectMode::Detailed,
                      mapdb::SelectMode::Overview}) {
      db.SelectView({sw.x, sw.y, ne.x, ne.y}, mode);
      while (db.LoadNext() != nullptr) {}
      while (db.NextCachedCell() != nullptr) {}
    }
  }
  return 0;
}
