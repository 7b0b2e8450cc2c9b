#pragma once
// The loaded cells: a fixed array of cell records, a slot bitmap, and a key table sorted by
// CellKey. When full (or over its memory limit) the cell farthest from the view centre goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

inline constexpr std::size_t kDefaultCacheCells = 4096;
inline constexpr std::uint64_t kDefaultCacheMemoryLimit = 0x08000000;  // 128 MiB

class CellCache {
public:
  struct KeyEntry {
    std::uint32_t key = 0;
    std::uint32_t slotAndStamp = 0;  // 0-13 slot, 14-15 cleared, 16-31 use stamp
    std::uint16_t Slot() const { return slotAndStamp & 0x3FFF; }
    std::uint16_t Stamp() const { return static_cast<std::uint16_t>(slotAndStamp >> 16); }
  };

  CellCache() = default;
  ~CellCache();
  CellCache(CellCache const &) = delete;
  CellCache & operator=(CellCache const &) = delete;

  // Room for `requested` cells rounded up to a multiple of 32; false when it cannot be had.
  bool Allocate(std::size_t requested);
  // Unloads every cell and frees the arrays.
  void Release();
  // Unloads every cell (the arrays stay).
  void Clear();

  std::size_t Capacity() const { return m_capacity; }
  std::size_t CachedCount() const { return m_keys.size(); }
  std::size_t UsedSlots() const { return m_usedSlots; }
  QuilGridCell * Cell(std::uint16_t slot) {
    return slot < m_capacity ? &m_cells[slot] : nullptr;
  }

  // Slot of a cached key (stamp renewed), or -1.
  int Find(std::uint32_t key);
  // Makes room (farthest cells go) and reserves a slot for `key`; -1 when none is free.
  int Insert(std::uint32_t key);
  // Removes the cell farthest from the view centre; false when nothing is cached.
  bool EvictFarthest();
  void Remove(std::uint32_t key);

  std::uint64_t BytesInUse() const;
  void SetMemoryLimit(std::uint64_t bytes) { m_memoryLimit = bytes; }
  std::uint64_t MemoryLimit() const { return m_memoryLimit; }
  void SetViewCenterKey(std::uint32_t key) { m_viewCenterKey = key; }
  std::uint32_t ViewCenterKey() const { return m_viewCenterKey; }
  std::size_t & LoadedSinceSelect() { return m_loadedSinceSelect; }
  std::vector<KeyEntry> const & Keys() const { return m_keys; }
  std::uint16_t UseClock() const { return m_useClock; }

private:
  int TakeFreeSlot();
  void Stamp(KeyEntry & entry);
  std::size_t FarthestIndex() const;
  void RemoveAt(std::size_t index);

  std::size_t m_capacity = 0;
  std::unique_ptr<QuilGridCell[]> m_cells;
  std::vector<std::uint32_t> m_bitmap;
  std::size_t m_usedSlots = 0;
  std::vector<KeyEntry> m_keys;  // sorted by key, at most m_capacity
  std::uint64_t m_memoryLimit = kDefaultCacheMemoryLimit;
  std::uint16_t m_useClock = 0;
  std::uint32_t m_viewCenterKey = 0;
  std::size_t m_loadedSinceSelect = 0;
  int m_searchWord = -1;
  std::size_t m_lowestFreeWord = 0;
};

}  // namespace mapdb
