#pragma once
// Map directories for tests: ".multi" files of small cells written into a temporary device.

#include <filesystem>
#include <string>
#include <vector>

#include "mapdb/cell_key.hpp"
#include "mapdb/map_writer.hpp"
#include "support/temp_device.hpp"

namespace testing_support {

// The home directory of a TempDevice is "/Quilmar K7/"; its maps live in "VSDB/" below it.
inline std::string const kMapDirectory = "/Quilmar K7/VSDB/";

// A cell with a header only (or the given blocks) centred on its tile.
inline std::vector<std::byte> TileCell(int level, int fineLat, int fineLon,
                                       mapdb::CellData desc = {}) {
  mapdb::MapPoint const c = level == mapdb::kLevelOverview
                                ? mapdb::FineTileCenter(fineLat & ~7, fineLon & ~7)
                                : mapdb::FineTileCenter(fineLat, fineLon);
  desc.centerX = level == mapdb::kLevelOverview ? c.x + 0x70000 : c.x;
  desc.centerY = level == mapdb::kLevelOverview ? c.y + 0x70000 : c.y;
  desc.halfSize = level == mapdb::kLevelOverview ? 16 : 2;
  std::vector<std::byte> bytes;
  std::string error;
  mapdb::EncodeCell(desc, bytes, error);
  return bytes;
}

inline void WriteMapFile(TempDevice const & device, std::string const & name,
                         mapdb::MultiFileData const & desc) {
  std::filesystem::create_directories(device.HostPath("Quilmar K7/VSDB"));
  std::string error;
  int const rc = mapdb::WriteMultiFile(kMapDirectory + name, desc, error);
  if (rc != 0) throw std::runtime_error("writing " + name + ": " + error);
}

// Detailed cells on every fine tile of a block of rows x cols from (lat0, lon0), and overview
// cells on every degree tile touched by `overviewRows` x `overviewCols` degree tiles.
inline mapdb::MultiFileData GridFile(int lat0, int lon0, int rows, int cols, int overviewRows = 0,
                                     int overviewCols = 0) {
  mapdb::MultiFileData desc;
  desc.firstText = "Test map";
  desc.secondText = "generated";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      desc.cells.push_back({mapdb::kLevelDetailed, lat0 + r, lon0 + c,
                            TileCell(mapdb::kLevelDetailed, lat0 + r, lon0 + c)});
  for (int r = 0; r < overviewRows; ++r)
    for (int c = 0; c < overviewCols; ++c) {
      int const lat = (lat0 & ~7) + r * 8;
      int const lon = (lon0 & ~7) + c * 8;
      desc.cells.push_back({mapdb::kLevelOverview, lat, lon, TileCell(mapdb::kLevelOverview, lat, lon)});
    }
  return desc;
}

}  // namespace testing_support
