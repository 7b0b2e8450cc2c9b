#pragma once
// CQuilGridCollection: the ".multi" files of the map directory, their level-one indexes merged
// into one index sorted by degree tile, level-two blocks loaded on demand, and the two visible
// lists of cells that cover a selected rectangle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mapdb/cell_key.hpp"
#include "mapdb/map_point.hpp"

namespace core {
class FileLib;
}

namespace mapdb {

inline constexpr std::size_t kMultiHeaderBytes = 184;
inline constexpr std::uint32_t kMultiFileVersion = 0x00020005;
inline constexpr std::uint8_t kFileTypeLevelTwo = 3;
inline constexpr std::size_t kMaxIndexEntries = 32768;
inline constexpr std::size_t kMaxLevelTwoBlocks = 2048;
inline constexpr std::size_t kVisibleEntries = 4096;  // 49152 bytes of 12-byte entries
inline constexpr std::size_t kVisibleSet1Entries = 16;
inline constexpr std::uint16_t kUnknownSlot = 0x3FFF;
inline constexpr std::uint16_t kBlockNotLoaded = 0xFFFF;
inline constexpr int kIndexGranularity = 939;
inline constexpr int kDataGranularity = 32768;

enum class SelectMode { Automatic = 0, Detailed = 2, Overview = 3 };

struct MapFileRecord {
  bool present = false;  // header read and version accepted
  bool headerRead = false;
  std::uint32_t level2Offset = 0;
  std::uint16_t typeAndIndex = 0;  // bits 0-2 file type, 3-11 file index
  std::string firstText;           // header offset 116, at most 47 bytes
  std::string secondText;          // header offset 52, at most 63 bytes
  std::uint32_t headerValue24 = 0;
  std::uint16_t value180 = 0;      // low 4 bits
  std::uint32_t version = 0;
  std::uint16_t levelOneEntries = 0;
  std::string directory;
  std::string name;

  int FileType() const { return typeAndIndex & 7; }
  int FileIndex() const { return (typeAndIndex >> 3) & 0x1FF; }
};

struct TileIndexEntry {
  std::uint16_t tile = 0;
  std::uint16_t fileLevel = 0;   // bits 0-2 level code, 3-11 file index
  std::uint32_t overview = 0;    // level >= 3: overview cell offset (bits 0-29)
  std::uint16_t block = 0;       // level 2: level-two block number
  std::uint16_t slot = kBlockNotLoaded;  // level 2: loaded block
  int Level() const { return fileLevel & 7; }
  int FileIndex() const { return (fileLevel >> 3) & 0x1FF; }
};

struct VisibleCell {
  std::uint32_t offset = 0;
  std::uint32_t key = 0;
  std::uint32_t flags = 0;  // 0-13 cache slot, 14 skip, 15-23 file index, 24-26 level
  std::uint16_t Slot() const { return flags & 0x3FFF; }
  bool Skip() const { return (flags & 0x4000) != 0; }
  int FileIndex() const { return (flags >> 15) & 0x1FF; }
  int Level() const { return (flags >> 24) & 7; }
};

struct ListedCell {
  std::uint32_t key = 0;
  std::uint16_t slot = kUnknownSlot;
  std::uint32_t offset = 0;
  int fileIndex = 0;
  int level = 0;
};

class CQuilGridCollection {
public:
  CQuilGridCollection();
  ~CQuilGridCollection();
  CQuilGridCollection(CQuilGridCollection const &) = delete;
  CQuilGridCollection & operator=(CQuilGridCollection const &) = delete;

  // Scans `directory` (a device path ending with "/") for ".multi" files and merges their
  // level-one indexes. Returns true (an empty directory gives an empty index).
  bool Open(std::string const & directory);
  // Drops the visible lists, the index and the level-two blocks.
  void Reset();

  void Select(MapRect const & rect, SelectMode mode);
  // Adds the cell of one position at one level; without `append` the list is emptied first.
  void AddPoint(MapPoint position, int level, bool append);
  std::optional<ListedCell> Next();
  void SetSlot(std::uint32_t key, std::uint16_t slot);
  // The data file positioned at the listed cell, or null.
  core::FileLib * OpenData(std::uint32_t key);
  // For an overview cell: a bit per sub-tile whose detailed cell is in the visible list.
  std::uint64_t DetailMask(std::uint32_t key) const;
  // Switches the visible list in use (0 view, 1 searches); returns the previous one.
  int SetSelector(int set);
  int Selector() const { return m_set; }
  void RewindList() { CurrentSet().cursor = 0; }

  std::vector<MapFileRecord> const & Files() const { return m_files; }
  std::vector<TileIndexEntry> const & Index() const { return m_index; }
  std::span<VisibleCell const> Visible() const;
  std::size_t LevelTwoBlocks() const { return m_blocks.size(); }
  // Entries and blocks refused because their store was full, and level-one entries refused
  // because they point outside their file or would be read as what they are not.
  std::size_t RefusedEntries() const { return m_refusedEntries; }
  std::size_t RefusedBlocks() const { return m_refusedBlocks; }
  std::size_t RefusedRecords() const { return m_refusedRecords; }
  // The path of a file index ("" when unknown).
  std::string FilePath(int fileIndex) const;

private:
  struct VisibleSet {
    VisibleCell * entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::size_t cursor = 0;
    int lastFile = -1;
    int sorted = 0;  // 2 = sorted since the last selection
    std::size_t lastReturned = SIZE_MAX;
  };
  VisibleSet & CurrentSet() { return m_sets[static_cast<std::size_t>(m_set)]; }
  VisibleSet const & CurrentSet() const { return m_sets[static_cast<std::size_t>(m_set)]; }
  void OpenFile(int fileIndex, std::string const & directory, std::string const & name);
  // First entry and count of a degree tile in the merged index.
  std::pair<std::size_t, std::size_t> FindTile(std::uint16_t tile) const;
  void AddCell(int fineLatitude, int fineLongitude, int level);
  std::uint32_t LevelTwoOffset(TileIndexEntry & entry, int subTile);
  VisibleCell * FindListed(std::uint32_t key);
  void Clear();

  std::vector<MapFileRecord> m_files;  // by file index
  std::vector<TileIndexEntry> m_index;
  std::vector<std::array<std::uint32_t, 64>> m_blocks;
  std::unique_ptr<VisibleCell[]> m_visible;
  std::array<VisibleSet, 2> m_sets;
  int m_set = 0;
  std::unique_ptr<core::FileLib> m_indexFile;
  std::unique_ptr<core::FileLib> m_dataFile;
  int m_openDataFile = -1;  // the file the data reader has open, whichever set opened it
  std::size_t m_refusedEntries = 0;
  std::size_t m_refusedBlocks = 0;
  std::size_t m_refusedRecords = 0;
};

}  // namespace mapdb
