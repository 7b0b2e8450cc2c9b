#pragma once
// GridDatabase: the map as the renderer and the router see it. Owns the collection of map
// files, the cell cache and the name-language preferences, and hands out loaded cells for the
// selected rectangle. Messages carry the caption "QGDB:".

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mapdb/cell_cache.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/quil_grid_collection.hpp"

namespace mapdb {

inline constexpr std::size_t kWorkBufferBytes = 65536;

// The router and the itinerary of the routing subsystem attach here: they are created with the
// database, read cells through it, and are deleted before its cells are unloaded.
class DatabaseClient {
public:
  virtual ~DatabaseClient() = default;
};

class GridDatabase {
public:
  GridDatabase();
  ~GridDatabase();
  GridDatabase(GridDatabase const &) = delete;
  GridDatabase & operator=(GridDatabase const &) = delete;

  // The map directory "<home>VSDB/".
  bool Open();
  bool OpenDirectory(std::string const & directory);

  void SelectView(MapRect const & rect, SelectMode mode);
  // Adds the detailed cell of one position to the visible list.
  void AddPoint(MapPoint position);
  // The next listed cell that is already cached; never reads a file. Null at the end of the
  // list (the list then starts over).
  QuilGridCell * NextCachedCell();
  // The next listed cell not yet handed out, loaded now when it is not cached. Null at the end.
  QuilGridCell * NextCellLoading();
  // The next listed cell, loaded when needed. Null at the end.
  QuilGridCell * LoadNext();
  // The cached cell with this key (the slot hint is checked first), or null.
  QuilGridCell * Find(std::uint32_t key, int slotHint = -1);

  CQuilGridCollection & Collection() { return m_collection; }
  CellCache & Cache() { return m_cache; }
  std::span<LanguagePreference const> Preferences() const { return m_preferences; }
  // The 64 KB buffer of nearest-road searches, allocated on first use.
  std::span<std::byte> WorkBuffer();

  void AttachRouter(std::unique_ptr<DatabaseClient> router) { m_router = std::move(router); }
  void AttachItinerary(std::unique_ptr<DatabaseClient> itinerary) { m_itinerary = std::move(itinerary); }
  DatabaseClient * Router() { return m_router.get(); }
  DatabaseClient * Itinerary() { return m_itinerary.get(); }

private:
  // The cell of a listed key: cached, or loaded now when `load`.
  QuilGridCell * Resolve(ListedCell listed, bool load, bool skipKnown);
  QuilGridCell * Load(std::uint32_t key);
  QuilGridCell * HandOut(std::uint32_t key, std::uint16_t slot);

  CQuilGridCollection m_collection;
  CellCache m_cache;
  std::array<LanguagePreference, 6> m_preferences{};
  std::unique_ptr<std::byte[]> m_workBuffer;
  std::unique_ptr<DatabaseClient> m_router;
  std::unique_ptr<DatabaseClient> m_itinerary;
};

}  // namespace mapdb
