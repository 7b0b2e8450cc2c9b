/*
 * Catalogs a directory's ".multi" map files and picks the cells that cover a map area. Open reads
 * each file's header and level-one records into m_index, sorted by degree tile. Select or AddPoint
 * then fill the current visible set with each matching cell's file offset, key and flags, loading
 * a file's 256-byte level-two blocks only when a detailed cell needs them. Next sorts the set once
 * and hands the cells out in order, and OpenData positions the shared data file at a listed cell.
 * Two visible sets share one buffer, and SetSelector chooses which one every call works on.
 */
#include "mapdb/quil_grid_collection.hpp"

#include <algorithm>
#include <cstring>

#include "core/dir_holder.hpp"
#include "core/file_lib.hpp"
#include "core/message.hpp"
#include "mapdb/byte_reader.hpp"

namespace mapdb {

namespace {

// Stops at the first zero byte, the end of the span, or room - 1 bytes, whichever comes first:
// with room 48 at most 47 characters are kept.
std::string ZeroTerminated(std::span<std::byte const> bytes, std::size_t room) {
  std::size_t n = 0;
  while (n < bytes.size() && n + 1 < room && bytes[n] != std::byte{0}) ++n;
  return {reinterpret_cast<char const *>(bytes.data()), n};
}

// A short read counts as failure.
bool ReadExactly(core::FileLib & file, void * out, std::size_t length) {
  return file.Read(out, length) == length;
}

}  // namespace

// One file object reads headers and level-two blocks and the other reads cell data, so index reads
// leave the data file's position alone.
CQuilGridCollection::CQuilGridCollection()
    : m_indexFile(std::make_unique<core::FileLib>("L1NDX")),
      m_dataFile(std::make_unique<core::FileLib>("QGDB")) {
  Reset();
}

CQuilGridCollection::~CQuilGridCollection() = default;

void CQuilGridCollection::Reset() {
  m_files.clear();
  m_index.clear();
  m_blocks.clear();
  m_refusedEntries = m_refusedBlocks = m_refusedRecords = 0;
  // The buffer is allocated once and reused across resets.
  if (!m_visible) m_visible = std::make_unique<VisibleCell[]>(kVisibleEntries);
  // Set 1 uses the first 16 entries of the buffer, set 0 the rest.
  m_sets[1] = VisibleSet{m_visible.get(), 0, kVisibleSet1Entries};
  m_sets[0] = VisibleSet{m_visible.get() + kVisibleSet1Entries, 0,
                         kVisibleEntries - kVisibleSet1Entries};
  m_set = 0;
  m_dataFile->Close();
  // -1 makes the next OpenData reopen the data file.
  m_openDataFile = -1;
}

std::string CQuilGridCollection::FilePath(int fileIndex) const {
  // Out-of-range indices give an empty path.
  if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= m_files.size()) return {};
  MapFileRecord const & f = m_files[static_cast<std::size_t>(fileIndex)];
  return f.directory + f.name;
}

bool CQuilGridCollection::Open(std::string const & directory) {
  Reset();
  core::CDirHolder listing;
  listing.List(directory, ".multi", core::CDirHolder::Mode::Files);
  listing.ResetIteration();
  std::string dir;
  std::string name;
  // fileIndex counts every listed file, opened or not, so each record's index equals its place in
  // the listing and in m_files.
  for (int fileIndex = 0; listing.Next(dir, name); ++fileIndex) OpenFile(fileIndex, dir, name);
  // Stable, so entries of one tile keep file order; FindTile relies on this ordering by tile.
  std::stable_sort(m_index.begin(), m_index.end(),
                   [](TileIndexEntry const & a, TileIndexEntry const & b) { return a.tile < b.tile; });
  return true;
}

// Failures return early and leave the record with what was read so far. Possible outcomes are no
// header, a header with a version that does not match (headerRead set, present clear), or present
// set once the level-one records have been read.
void CQuilGridCollection::OpenFile(int fileIndex, std::string const & directory,
                                   std::string const & name) {
  // Called with consecutive indices, so back() is record fileIndex.
  m_files.resize(static_cast<std::size_t>(fileIndex) + 1);
  MapFileRecord & record = m_files.back();
  record.directory = directory;
  record.name = name;
  core::FileLib & file = *m_indexFile;
  if (file.OpenPlain(directory + name, kIndexGranularity) != 0) return;
  // Closes the index file on every return path.
  struct Closer {
    core::FileLib & f;
    ~Closer() { f.Close(); }
  } const closer{file};

  std::array<std::byte, kMultiHeaderBytes> header{};
  if (!ReadExactly(file, header.data(), header.size())) return;
  auto at = [&](std::size_t offset) { return detail::ByteReader(header, offset); };
  std::uint32_t const version = at(20).U32();
  record.headerRead = true;
  record.version = version;
  // The low 3 bits hold the file type from header byte 182, and bits 3 to 11 the file index: type
  // 2 in file 5 gives 2 | 40 = 42.
  record.typeAndIndex =
      static_cast<std::uint16_t>((static_cast<int>(header[182]) & 7) | (fileIndex & 0x1FF) << 3);
  if (version != kMultiFileVersion) return;
  std::uint32_t const value24 = at(24).U32();
  std::uint32_t const levelOne = at(32).U32();
  std::uint16_t const value180 = at(180).U16();
  int const fileType = static_cast<int>(header[182]) & 7;

  // The level-one preamble is an unread 16-bit word, the record count and the level-two block
  // base.
  std::array<std::byte, 8> preamble{};
  if (file.Seek(levelOne, core::SeekMode::Begin) != levelOne ||
      !ReadExactly(file, preamble.data(), preamble.size()))
    return;
  detail::ByteReader p(preamble);
  p.U16();
  std::uint16_t const count = p.U16();
  std::uint32_t const level2 = p.U32();
  std::vector<std::byte> records(std::size_t{count} * 8);
  if (!ReadExactly(file, records.data(), records.size())) return;

  record.present = true;
  record.version = version;
  record.level2Offset = level2;
  record.typeAndIndex = static_cast<std::uint16_t>(fileType | (fileIndex & 0x1FF) << 3);
  record.firstText = ZeroTerminated(std::span(header).subspan(116, 64), 48);
  record.secondText = ZeroTerminated(std::span(header).subspan(52, 64), 64);
  record.headerValue24 = value24;
  record.value180 = value180 & 15;
  record.levelOneEntries = count;

  std::uint16_t const fileLevel = static_cast<std::uint16_t>((fileIndex & 0x1FF) << 3);
  std::int64_t const size = file.Size();
  detail::ByteReader r(records);
  // Each 8-byte record is tile, flags and a 32-bit value; one record can yield both a level-two
  // entry and an overview entry.
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t const tile = r.U16();
    std::uint16_t const flags = r.U16();
    std::uint32_t const value = r.U32();
    auto add = [&](TileIndexEntry const & e) {
      if (m_index.size() >= kMaxIndexEntries) {
        ++m_refusedEntries;  // a full index refuses further entries: those cells stay unlisted
        return;
      }
      m_index.push_back(e);
    };
    if (flags & 0x1000) {
      std::uint16_t const block = flags & 0x0FFF;
      // A block outside the file would end the program when first read: leave it unindexed.
      if (std::uint64_t{level2} + (std::uint64_t{block} + 1) * 256 > static_cast<std::uint64_t>(size)) {
        ++m_refusedRecords;
      } else {
        // Blocks in a level-two file are indexed as detailed entries; in other files they get
        // level 0.
        int const level = fileType == kFileTypeLevelTwo ? kLevelDetailed : 0;
        add({tile, static_cast<std::uint16_t>(fileLevel | level), 0, block, kBlockNotLoaded});
      }
    }
    // The low 30 bits of the value are the cell's offset in the file, and the level is the file
    // type.
    if (flags & 0x2000) {
      // In a file of type 2 this entry would pass for a level-two entry and its cell offset
      // for a block number, read unchecked: such entries are left out.
      if (fileType == kLevelDetailed)
        ++m_refusedRecords;
      else
        add({tile, static_cast<std::uint16_t>(fileLevel | fileType), value & 0x3FFFFFFF, 0,
             kBlockNotLoaded});
    }
  }
}

// m_index must be sorted by tile. Returns the first position and the number of entries for that
// tile, or a count of 0 with the insertion point when the tile is absent.
std::pair<std::size_t, std::size_t> CQuilGridCollection::FindTile(std::uint16_t tile) const {
  auto const lo = std::lower_bound(m_index.begin(), m_index.end(), tile,
                                   [](TileIndexEntry const & e, std::uint16_t t) { return e.tile < t; });
  auto hi = lo;
  while (hi != m_index.end() && hi->tile == tile) ++hi;
  return {static_cast<std::size_t>(lo - m_index.begin()), static_cast<std::size_t>(hi - lo)};
}

// A detailed entry's 256-byte block is read on first use and kept in m_blocks as 64 words, with
// entry.slot remembering its place; later calls only index it. The low 30 bits of the subTile-th
// word are the cell offset, and 0 means no cell.
std::uint32_t CQuilGridCollection::LevelTwoOffset(TileIndexEntry & entry, int subTile) {
  if (entry.slot == kBlockNotLoaded) {
    // Returning 0 makes AddCell skip the cell.
    if (m_blocks.size() >= kMaxLevelTwoBlocks) {
      ++m_refusedBlocks;  // the block store is full: the cell is not listed
      return 0;
    }
    std::string const path = FilePath(entry.FileIndex());
    core::FileLib & file = *m_indexFile;
    // Open or read failures end the program; the index file is closed after each block.
    if (file.OpenPlain(path, kIndexGranularity) != 0)
      core::FatalError(path, "Can not open file for L2NDX read");
    std::uint64_t const at = std::uint64_t{m_files[entry.FileIndex()].level2Offset} +
                             std::uint64_t{entry.block} * 256;
    std::array<std::byte, 256> raw{};
    bool const ok = file.Seek(static_cast<std::int64_t>(at), core::SeekMode::Begin) ==
                        static_cast<std::int64_t>(at) &&
                    ReadExactly(file, raw.data(), raw.size());
    file.Close();
    if (!ok) core::FatalError("hibás a beolvasott bájtok száma", "Fatal error:");
    std::array<std::uint32_t, 64> block{};
    for (std::size_t i = 0; i < 64; ++i) block[i] = detail::LoadU32(raw.data() + i * 4);
    entry.slot = static_cast<std::uint16_t>(m_blocks.size());
    m_blocks.push_back(block);
  }
  return m_blocks[entry.slot][static_cast<std::size_t>(subTile)] & 0x3FFFFFFF;
}

void CQuilGridCollection::AddCell(int fineLatitude, int fineLongitude, int level) {
  std::uint16_t const tile = DegreeTile(fineLatitude, fineLongitude);
  if (!m_index.empty() && m_index.data() == nullptr) core::FatalError("LEVEL1 uninitialized");
  auto const [first, count] = FindTile(tile);
  VisibleSet & set = CurrentSet();
  // An overview entry is used for any request at overview level or above, and a detailed entry
  // only for a detailed request; other pairings yield no offset.
  for (std::size_t i = first; i < first + count; ++i) {
    TileIndexEntry & entry = m_index[i];
    std::uint32_t offset = 0;
    if (entry.Level() >= kLevelOverview && level >= kLevelOverview)
      offset = entry.overview;
    else if (entry.Level() == kLevelDetailed && level == kLevelDetailed)
      offset = LevelTwoOffset(entry, SubTile(fineLatitude, fineLongitude));
    if (offset == 0) continue;
    std::uint32_t const key = MakeCellKey(entry.FileIndex(), entry.Level(), fineLatitude, fineLongitude);
    // Keys already listed in the set are not added twice.
    if (FindListed(key) != nullptr) continue;
    if (set.count + 1 >= set.capacity) return;  // at most capacity - 1 entries
    // Flags pack kUnknownSlot with the file index from bit 15 and the level from bit 24; SetSlot
    // later replaces the low 14 bits.
    set.entries[set.count++] = {offset, key,
                                kUnknownSlot | static_cast<std::uint32_t>(entry.FileIndex()) << 15 |
                                    static_cast<std::uint32_t>(entry.Level()) << 24};
  }
}

void CQuilGridCollection::Clear() {
  VisibleSet & set = CurrentSet();
  set.count = 0;
  set.cursor = 0;
  set.sorted = 0;
  // SIZE_MAX never matches a filled index, so FindListed's fast path misses until Next returns a
  // cell.
  set.lastReturned = SIZE_MAX;
}

void CQuilGridCollection::AddPoint(MapPoint position, int level, bool append) {
  if (!append) Clear();
  // Cleared so that Next sorts again with the new cell.
  CurrentSet().sorted = 0;
  AddCell(FineLatitudeIndex(position.y), FineLongitudeIndex(position.x), level);
}

void CQuilGridCollection::Select(MapRect const & rect, SelectMode mode) {
  // min/max lets a rectangle with swapped corners select the same tiles.
  int const lat0 = FineLatitudeIndex(std::min(rect.minY, rect.maxY));
  int const lat1 = FineLatitudeIndex(std::max(rect.minY, rect.maxY));
  int const lon0 = FineLongitudeIndex(std::min(rect.minX, rect.maxX));
  int const lon1 = FineLongitudeIndex(std::max(rect.minX, rect.maxX));
  Clear();
  auto detailed = [&](int la0, int la1, int lo0, int lo1) {
    // Fine indices are clamped to the grid, so tiles out of range are skipped.
    for (int lat = std::max(la0, 0); lat <= std::min(la1, kFineLatitudes - 1); ++lat)
      for (int lon = std::max(lo0, 0); lon <= std::min(lo1, kFineLongitudes - 1); ++lon)
        AddCell(lat, lon, kLevelDetailed);
  };
  auto overview = [&] {
    // One overview cell per block of 8 x 8 fine tiles, asked for at the block's first fine tile.
    for (int row = lat0 >> 3; row <= lat1 >> 3; ++row)
      for (int col = lon0 >> 3; col <= lon1 >> 3; ++col) AddCell(row * 8, col * 8, kLevelOverview);
  };
  if (mode == SelectMode::Detailed) {
    detailed(lat0, lat1, lon0, lon1);
    return;
  }
  if (mode == SelectMode::Overview) {
    overview();
    return;
  }
  // Automatic mode counts fine tiles: up to 144, for example 12 x 12, are listed in detail.
  long const tiles = static_cast<long>(lat1 - lat0 + 1) * (lon1 - lon0 + 1);
  if (tiles <= 144) {
    detailed(lat0, lat1, lon0, lon1);
    if (CurrentSet().count == 0) overview();  // sea or no detailed cells: overview cells
  } else if (tiles < 2000) {
    // Between 144 and 2000 tiles, only a 4 x 6 detailed window around the centre is listed, with
    // overview cells after it. With lat0 10 and lat1 30, r is 20 and rows 18 to 21 are used.
    int const c = (lon0 + lon1) >> 1;
    int const r = (lat0 + lat1) >> 1;
    detailed(r - 2, r + 1, c - 2, c + 3);
    overview();
  } else {
    // At 2000 tiles or more, only overview cells are listed.
    overview();
  }
}

std::optional<ListedCell> CQuilGridCollection::Next() {
  VisibleSet & set = CurrentSet();
  // Sorted once per fill: higher levels first, then by file index, then by ascending offset so
  // reads in each file move forward.
  if (set.sorted != 2) {
    std::sort(set.entries, set.entries + set.count, [](VisibleCell const & a, VisibleCell const & b) {
      if (a.Level() != b.Level()) return a.Level() > b.Level();
      if (a.FileIndex() != b.FileIndex()) return a.FileIndex() < b.FileIndex();
      return a.offset < b.offset;
    });
    set.sorted = 2;
    set.cursor = 0;
    set.lastFile = -1;
  }
  while (set.cursor < set.count) {
    std::size_t const i = set.cursor++;
    // Entries whose Skip() is true are passed over.
    if (set.entries[i].Skip()) continue;
    // Remembered so that FindListed finds this key without a scan.
    set.lastReturned = i;
    VisibleCell const & e = set.entries[i];
    return ListedCell{e.key, e.Slot(), e.offset, e.FileIndex(), e.Level()};
  }
  // Once the set is exhausted, every call returns nullopt until the set is refilled.
  return std::nullopt;
}

VisibleCell * CQuilGridCollection::FindListed(std::uint32_t key) {
  VisibleSet & set = CurrentSet();
  // The last cell handed out by Next is checked first, then the set is scanned linearly.
  if (set.lastReturned < set.count && set.entries[set.lastReturned].key == key)
    return &set.entries[set.lastReturned];
  for (std::size_t i = 0; i < set.count; ++i)
    if (set.entries[i].key == key) return &set.entries[i];
  return nullptr;
}

void CQuilGridCollection::SetSlot(std::uint32_t key, std::uint16_t slot) {
  // Only the low 14 bits change, so the file index and level bits stay. A slot of 0x4005 is stored
  // as 5.
  if (VisibleCell * e = FindListed(key)) e->flags = (e->flags & ~0x3FFFu) | (slot & 0x3FFFu);
}

core::FileLib * CQuilGridCollection::OpenData(std::uint32_t key) {
  VisibleCell const * e = FindListed(key);
  if (e == nullptr) return nullptr;
  VisibleSet & set = CurrentSet();
  int const fileIndex = e->FileIndex();
  // One data file stays open; it is reopened only when the cell lies in another file or the file
  // was closed.
  if (fileIndex != m_openDataFile || !m_dataFile->IsOpen()) {
    std::string const path = FilePath(fileIndex);
    if (m_dataFile->OpenPlain(path, kDataGranularity) != 0)
      core::FatalError(path, "Can not open file for data read");
    m_openDataFile = fileIndex;
  }
  set.lastFile = fileIndex;
  // A cell offset beyond the end of the file leaves the cell unloaded.
  if (m_dataFile->Seek(e->offset, core::SeekMode::Begin) != e->offset) return nullptr;
  // The returned object is shared: a later OpenData may move or reopen it.
  return m_dataFile.get();
}

std::uint64_t CQuilGridCollection::DetailMask(std::uint32_t key) const {
  // Only overview cells get a mask.
  if (KeyLevel(key) < kLevelOverview) return 0;
  std::uint64_t mask = 0;
  VisibleSet const & set = CurrentSet();
  std::uint16_t const tile = KeyDegreeTile(key);
  // Sets one bit per sub-tile of the same degree tile that has a detailed cell in the set:
  // detailed cells in sub-tiles 0 and 9 give 0x201.
  for (std::size_t i = 0; i < set.count; ++i) {
    VisibleCell const & e = set.entries[i];
    if (e.Level() == kLevelDetailed && KeyDegreeTile(e.key) == tile)
      mask |= std::uint64_t{1} << KeySubTile(e.key);
  }
  return mask;
}

int CQuilGridCollection::SetSelector(int set) {
  int const previous = m_set;
  // Any value other than 1 selects set 0; the previous selector is returned so the caller can
  // restore it.
  m_set = set == 1 ? 1 : 0;
  return previous;
}

std::span<VisibleCell const> CQuilGridCollection::Visible() const {
  VisibleSet const & set = CurrentSet();
  // Covers only the filled entries, in whatever order the last sort left them.
  return {set.entries, set.count};
}

}  // namespace mapdb
