/*
 * Keeps the open map collection and the cell cache, and turns the collection's list of visible
 * cell keys into cached cells. SelectView sets that list for a rectangle. The three Next methods
 * then walk it, resolving each listed key through the cache's key table and, when allowed, reading
 * the cell from its data file into a newly inserted slot. Each cell handed out has its slot
 * written back into the collection, so a later walk can tell it is already cached.
 */
#include "mapdb/grid_database.hpp"

#include "core/file_lib.hpp"
#include "core/home_directory.hpp"
#include "core/message.hpp"

namespace mapdb {

GridDatabase::GridDatabase() {
  // A failed allocation only warns; construction goes on.
  if (!m_cache.Allocate(kDefaultCacheCells)) core::Warning("Can not allocat main arrays!", "QGDB:");
  // Entries 0 to 4 take these five codes, each paired with its charset group; entry 5 holds
  // kNoLanguage in both fields.
  std::uint8_t const codes[] = {34, 67, 21, 20, 36};
  for (std::size_t i = 0; i < std::size(codes); ++i)
    m_preferences[i] = {codes[i], static_cast<std::uint8_t>(CharsetGroup(codes[i]))};
  m_preferences[5] = {kNoLanguage, kNoLanguage};
}

GridDatabase::~GridDatabase() {
  m_router.reset();
  m_itinerary.reset();
  m_cache.Release();
  m_workBuffer.reset();
  m_collection.Reset();
}

bool GridDatabase::Open() { return OpenDirectory(core::HomeDirectory() + "VSDB/"); }

bool GridDatabase::OpenDirectory(std::string const & directory) {
  return m_collection.Open(directory);
}

void GridDatabase::SelectView(MapRect const & rect, SelectMode mode) {
  m_collection.Select(rect, mode);
  m_cache.LoadedSinceSelect() = 0;
  // The sum is taken in 64 bits. With minX 2,000,000,000 and maxX 2,100,000,000 the sum would
  // overflow 32 bits, while the halved result, 2,050,000,000, fits again.
  std::int64_t const cx = (std::int64_t{rect.minX} + rect.maxX) / 2;
  std::int64_t const cy = (std::int64_t{rect.minY} + rect.maxY) / 2;
  m_cache.SetViewCenterKey(MakeCellKey(0, 0, FineLatitudeIndex(static_cast<std::int32_t>(cy)),
                                       FineLongitudeIndex(static_cast<std::int32_t>(cx))));
}

void GridDatabase::AddPoint(MapPoint position) {
  m_collection.AddPoint(position, kLevelDetailed, true);
}

std::span<std::byte> GridDatabase::WorkBuffer() {
  if (!m_workBuffer) m_workBuffer = std::make_unique<std::byte[]>(kWorkBufferBytes);
  return {m_workBuffer.get(), kWorkBufferBytes};
}

QuilGridCell * GridDatabase::Find(std::uint32_t key, int slotHint) {
  // A negative hint skips the direct check. The hinted slot counts only while it still holds this
  // key with its header flag set; otherwise the key table decides.
  if (slotHint >= 0) {
    QuilGridCell * hinted = m_cache.Cell(static_cast<std::uint16_t>(slotHint));
    if (hinted != nullptr && hinted->key == key && hinted->Has(cell_flags::kHeader)) return hinted;
  }
  int const slot = m_cache.Find(key);
  return slot < 0 ? nullptr : m_cache.Cell(static_cast<std::uint16_t>(slot));
}

QuilGridCell * GridDatabase::HandOut(std::uint32_t key, std::uint16_t slot) {
  // Recording the slot lets Resolve recognise this cell on the next walk of the list.
  m_collection.SetSlot(key, slot);
  QuilGridCell * cell = m_cache.Cell(slot);
  if (cell != nullptr && KeyLevel(key) >= kLevelOverview) cell->detailMask = m_collection.DetailMask(key);
  return cell;
}

QuilGridCell * GridDatabase::Load(std::uint32_t key) {
  core::FileLib * file = m_collection.OpenData(key);
  if (file == nullptr) return nullptr;
  int const slot = m_cache.Insert(key);
  if (slot < 0) return nullptr;
  QuilGridCell & cell = *m_cache.Cell(static_cast<std::uint16_t>(slot));
  // Counts every insert since the last SelectView, whether or not the read below succeeds.
  ++m_cache.LoadedSinceSelect();
  FileLibCellSource source(*file);
  // A cell whose header does not read keeps its slot: it is not read again while cached.
  if (ReadCell(source, cell)) {
    cell.namePreferenceMask = ComputeNamePreferenceMask(cell, m_preferences);
    cell.key = key;
  }
  return HandOut(key, static_cast<std::uint16_t>(slot));
}

// A slot recorded in the visible list is trusted only while the key table still maps the key
// to it: loading other cells may have evicted it and given the slot to another cell.
QuilGridCell * GridDatabase::Resolve(ListedCell listed, bool load, bool skipKnown) {
  int const slot = m_cache.Find(listed.key);
  // Take a listed key K recorded with slot 5. If the table maps K to 5, the cell is already known.
  // If it maps K to 9, the cell is handed out from slot 9 and 9 is recorded. If K is absent, the
  // cell is loaded or skipped.
  if (listed.slot != kUnknownSlot && slot == listed.slot)
    return skipKnown ? nullptr : m_cache.Cell(listed.slot);
  if (slot >= 0) return HandOut(listed.key, static_cast<std::uint16_t>(slot));
  return load ? Load(listed.key) : nullptr;
}

QuilGridCell * GridDatabase::NextCachedCell() {
  while (auto listed = m_collection.Next()) {
    if (QuilGridCell * cell = Resolve(*listed, false, false)) return cell;
  }
  m_collection.RewindList();
  return nullptr;
}

QuilGridCell * GridDatabase::NextCellLoading() {
  while (auto listed = m_collection.Next()) {
    if (QuilGridCell * cell = Resolve(*listed, true, true)) return cell;
  }
  return nullptr;
}

QuilGridCell * GridDatabase::LoadNext() {
  while (auto listed = m_collection.Next()) {
    if (QuilGridCell * cell = Resolve(*listed, true, false)) return cell;
  }
  return nullptr;
}

}  // namespace mapdb
