/*
 * Keeps loaded cells in a fixed array whose slots are tracked by a bitmap, with a key table kept
 * sorted for binary search. Insert evicts the cell farthest from the view centre until the table
 * has room and the loaded bytes fit the limit, then claims a free slot. RemoveAt clears the key,
 * the bit and the count, then unloads the cell. Each lookup renews a 16-bit use stamp.
 */
#include "mapdb/cell_cache.hpp"

#include <algorithm>
#include <bit>
#include <new>

#include "core/message.hpp"

namespace mapdb {

CellCache::~CellCache() { Release(); }

bool CellCache::Allocate(std::size_t requested) {
  Release();
  // A request for 33 cells gives 64, so the bitmap holds whole 32-bit words.
  std::size_t const capacity = (requested + 31) / 32 * 32;
  m_cells.reset(new (std::nothrow) QuilGridCell[capacity]);
  if (!m_cells) return false;
  m_capacity = capacity;
  m_bitmap.assign(capacity / 32, 0);
  m_keys.reserve(capacity);
  m_searchWord = -1;
  m_lowestFreeWord = 0;
  return true;
}

void CellCache::Clear() {
  while (!m_keys.empty()) RemoveAt(m_keys.size() - 1);
}

void CellCache::Release() {
  Clear();
  // A slot still counted after every key was removed was taken without a table entry.
  if (m_usedSlots != 0) core::Warning("Possible Cell Allocation Leak!", "Warning:");
  m_cells.reset();
  m_bitmap.clear();
  m_keys.clear();
  m_keys.shrink_to_fit();
  m_capacity = 0;
  m_usedSlots = 0;
}

void CellCache::Stamp(KeyEntry & entry) {
  // When the clock reaches 0xFFFF, it and every stamp are halved, which keeps their order while
  // making room to count on.
  if (++m_useClock == 0xFFFF) {
    m_useClock /= 2;
    for (KeyEntry & k : m_keys)
      k.slotAndStamp = (k.slotAndStamp & 0xFFFF) | static_cast<std::uint32_t>(k.Stamp() / 2) << 16;
  }
  // Bits 14-15 are cleared along with the old stamp.
  entry.slotAndStamp = (entry.slotAndStamp & 0x3FFF) | static_cast<std::uint32_t>(m_useClock) << 16;
}

int CellCache::Find(std::uint32_t key) {
  auto const it = std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                   [](KeyEntry const & e, std::uint32_t k) { return e.key < k; });
  if (it == m_keys.end() || it->key != key) return -1;
  Stamp(*it);
  return it->Slot();
}

std::uint64_t CellCache::BytesInUse() const {
  std::uint64_t total = 0;
  for (KeyEntry const & k : m_keys) total += static_cast<std::uint64_t>(std::max(0, m_cells[k.Slot()].bytesAllocated));
  return total;
}

std::size_t CellCache::FarthestIndex() const {
  // Distance is the squared difference of the fine-tile rows and columns taken from the keys; file
  // and level bits play no part. With the centre at (720, 1440), a key at (722, 1443) scores 13.
  // Ties keep the lower index.
  int const lat = static_cast<int>(m_viewCenterKey >> 21);
  int const lon = static_cast<int>((m_viewCenterKey >> 9) & 0xFFF);
  std::size_t best = 0;
  long long bestDistance = -1;
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    long long const dLat = static_cast<long long>(m_keys[i].key >> 21) - lat;
    long long const dLon = static_cast<long long>((m_keys[i].key >> 9) & 0xFFF) - lon;
    long long const d = dLat * dLat + dLon * dLon;
    if (d > bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void CellCache::RemoveAt(std::size_t index) {
  std::uint16_t const slot = m_keys[index].Slot();
  m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
  std::size_t const word = slot / 32;
  m_bitmap[word] &= ~(1u << (slot % 32));
  --m_usedSlots;
  // The next slot search starts at the freed word.
  m_searchWord = static_cast<int>(word);
  m_lowestFreeWord = std::min(m_lowestFreeWord, word);
  UnloadCell(m_cells[slot]);
}

bool CellCache::EvictFarthest() {
  if (m_keys.empty()) return false;
  RemoveAt(FarthestIndex());
  return true;
}

void CellCache::Remove(std::uint32_t key) {
  auto const it = std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                   [](KeyEntry const & e, std::uint32_t k) { return e.key < k; });
  if (it != m_keys.end() && it->key == key) RemoveAt(static_cast<std::size_t>(it - m_keys.begin()));
}

int CellCache::TakeFreeSlot() {
  std::size_t const words = m_bitmap.size();
  auto scan = [&](std::size_t from) -> int {
    for (std::size_t w = from; w < words; ++w) {
      if (m_bitmap[w] == 0xFFFFFFFFu) continue;  // full words are skipped whole
      // The count of trailing ones is the lowest clear bit, so a word of 0b0111 gives bit 3.
      int const bit = std::countr_one(m_bitmap[w]);
      m_searchWord = static_cast<int>(w);
      return static_cast<int>(w * 32) + bit;
    }
    return -1;
  };
  int slot = m_searchWord >= 0 ? scan(static_cast<std::size_t>(m_searchWord)) : -1;
  if (slot < 0) slot = scan(m_lowestFreeWord);
  if (slot < 0) return -1;
  m_bitmap[static_cast<std::size_t>(slot) / 32] |= 1u << (slot % 32);
  ++m_usedSlots;
  while (m_lowestFreeWord < words && m_bitmap[m_lowestFreeWord] == 0xFFFFFFFFu) ++m_lowestFreeWord;
  return slot;
}

int CellCache::Insert(std::uint32_t key) {
  if (m_capacity == 0) return -1;
  // Evicting when one entry short of capacity keeps at most capacity - 1 keys.
  if (m_keys.size() + 1 >= m_capacity) EvictFarthest();
  while (!m_keys.empty() && m_memoryLimit < BytesInUse()) EvictFarthest();
  int const slot = TakeFreeSlot();
  if (slot < 0) return -1;
  auto const it = std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                   [](KeyEntry const & e, std::uint32_t k) { return e.key < k; });
  KeyEntry & entry = *m_keys.insert(it, KeyEntry{key, static_cast<std::uint32_t>(slot)});
  Stamp(entry);
  return slot;
}

}  // namespace mapdb
