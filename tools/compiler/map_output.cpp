/*
 * Turns compiled `CellModel`s into the map writer's cell descriptions and writes all of them as
 * one file. For each cell, `CellEncoder` stores coordinates as steps around the tile centre and
 * builds the route, background and point blocks. While doing so it fills a `TextBuilder` with the
 * name tables and labels the records point to, so the text block is only taken after all three
 * blocks are built. `WriteMap` encodes each cell and retries a refused cell through
 * `EncodeReduced` with less content. It then builds the whole file in memory and writes it.
 */
#include "tools/compiler/map_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "mapdb/map_writer.hpp"
#include "platform/file.hpp"
#include "tools/compiler/geometry.hpp"
#include "tools/compiler/text_convert.hpp"

namespace compiler {
namespace {

// Default speed of each road class (km/h), the itinerary's travel-time table.
constexpr std::array<std::uint8_t, 32> kClassSpeeds = {
    120, 95, 75, 65, 90, 75, 55, 50, 75, 75, 32, 35, 75, 75, 35, 35,
    70,  60, 35, 30, 50, 50, 30, 30, 35, 35, 25, 20, 20, 10, 15, 5};

constexpr std::size_t kMaxAreaPoints = 1000;  // the renderer draws at most 1024 points
// The largest index each field can hold: 8191 labels, 1023 road-side names, 511 settlement names
// on points and 4095 border nodes.
constexpr std::uint16_t kMaxLabel = 0x1FFF;
constexpr std::uint16_t kMaxSegmentName = 0x3FF;
constexpr std::uint16_t kMaxPointIndex = 0x1FF;
constexpr std::size_t kMaxBorderNodes = 0xFFF;

using mapdb::kNoIndex;
using mapdb::StoredPoint;

// The cell's name classes and text tables, filled while the records are converted.
class TextBuilder {
public:
  // Counts names per language over roads, areas and points, then sorts by falling count. The sort
  // is stable, so ties keep ascending language order. The top eight become name classes 0..7:
  // counts {5: 3, 9: 7} give classes [9, 5]. A cell with no names gets one class with language 2.
  TextBuilder(CellModel const & cell, Summary & summary) : m_summary(summary) {
    std::map<std::uint8_t, std::size_t> count;
    auto see = [&](Names const & names) {
      for (auto const & n : names) ++count[n.language];
    };
    for (auto const & r : cell.roads) {
      see(r.street);
      see(r.left.settlement);
      see(r.right.settlement);
    }
    for (auto const & a : cell.areas) see(a.names);
    for (auto const & p : cell.points) see(p.names);
    std::vector<std::pair<std::size_t, std::uint8_t>> byCount;
    for (auto const & [lang, n] : count) byCount.emplace_back(n, lang);
    std::stable_sort(byCount.begin(), byCount.end(), [](auto const & l, auto const & r) { return l.first > r.first; });
    for (std::size_t i = 0; i < byCount.size() && i < 8; ++i)
      m_block.languages[i] = byCount[i].second;
    if (byCount.empty()) m_block.languages[0] = 2;
    m_classes = std::min<std::size_t>(std::max<std::size_t>(byCount.size(), 1), 8);
  }

  // Name class of a language: its own, else one of the same character-set group, else 0.
  std::uint8_t ClassOf(std::uint8_t language) const {
    // An exact language match is tried across all classes before any same-group match, so a
    // language's own class wins even when a same-group class comes earlier.
    for (std::size_t i = 0; i < m_classes; ++i)
      if (m_block.languages[i] == language) return static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < m_classes; ++i)
      if (CharsetGroup(m_block.languages[i]) == CharsetGroup(language)) return static_cast<std::uint8_t>(i);
    return 0;
  }

  // Each call adds its conversion losses to the summary, including calls whose result later
  // matches an entry that already exists.
  std::string Convert(std::string_view utf8, std::uint8_t nameClass) {
    ConvertedText const c = ToCharsetGroup(utf8, CharsetGroup(m_block.languages[nameClass]));
    if (c.transliterated > 0) m_summary.Skip("characters transliterated", static_cast<std::uint64_t>(c.transliterated));
    if (c.lost > 0) m_summary.Skip("characters with no spelling in the code page (written as ?)", static_cast<std::uint64_t>(c.lost));
    if (c.truncated) m_summary.Skip("names cut to 63 bytes");
    return c.text;
  }

  // Entry of a name list in table 1..4 (the primary name, linked to one translation);
  // kNoIndex for an empty list.
  std::uint16_t Entry(int table, Names const & names, std::uint8_t kind = 0) {
    if (names.empty()) return kNoIndex;
    return NamedEntry(table, names, kind);
  }

  // An entry with no text: background names are delta-coded and can be set but not cleared, so
  // an unnamed area after a named one points here.
  std::uint16_t EmptyEntry(int table) {
    // Created once per table on first use. Slots 1..4 of `m_empty` follow the table numbers, and
    // slot 0 is unused.
    if (m_empty[table] == kNoIndex) {
      auto & entries = m_block.tables[static_cast<std::size_t>(table - 1)];
      m_empty[table] = static_cast<std::uint16_t>(entries.size());
      entries.push_back(mapdb::NameEntryData{});
    }
    return m_empty[table];
  }

private:
  // The primary name is converted in its own class. A translation is written right after it only
  // when its class differs, with link 1 on the primary and 2 on the translation. The key holds the
  // table, the primary text, the class, the kind and the kept translation, so equal name lists
  // share one index.
  std::uint16_t NamedEntry(int table, Names const & names, std::uint8_t kind) {
    std::uint8_t const cls = ClassOf(names[0].language);
    std::string const primary = Convert(names[0].text, cls);
    Name const * second = Translation(names);
    std::string secondText;
    std::uint8_t secondClass = 0;
    if (second != nullptr) {
      secondClass = ClassOf(second->language);
      secondText = Convert(second->text, secondClass);
      if (secondClass == cls) second = nullptr;
    }
    auto const key = std::make_tuple(table, primary, cls, kind, second ? secondText : std::string());
    if (auto it = m_entries.find(key); it != m_entries.end()) return it->second;
    auto & entries = m_block.tables[static_cast<std::size_t>(table - 1)];
    // Capped one below `kNoIndex`, so a written entry never reads as "no entry".
    auto const index = static_cast<std::uint16_t>(std::min<std::size_t>(entries.size(), kNoIndex - 1));
    entries.push_back(mapdb::NameEntryData{primary, cls, kind, static_cast<std::uint8_t>(second ? 1 : 0)});
    if (second != nullptr) entries.push_back(mapdb::NameEntryData{secondText, secondClass, kind, 2});
    m_entries.emplace(key, index);
    return index;
  }

public:
  // A copy of entry `index` of table 1 at an index of at least 2 (right-side names 0 and 1 mean
  // "as on the left").
  std::uint16_t RightSideEntry(std::uint16_t index) {
    // Indexes 2 and above, and `kNoIndex`, are valid on the right as they are. Only 0 and 1 need a
    // copy, and each gets at most one copy through `m_rightCopies`.
    if (index == kNoIndex || index >= 2) return index;
    auto & t = m_block.tables[0];
    if (auto it = m_rightCopies.find(index); it != m_rightCopies.end()) return it->second;
    while (t.size() < 2) t.push_back(t.front());
    mapdb::NameEntryData e = t[index];
    // The copy drops its link because its translation follows the original, not the copy.
    e.link = 0;
    t.push_back(e);
    auto const copy = static_cast<std::uint16_t>(t.size() - 1);
    m_rightCopies[index] = copy;
    return copy;
  }

  std::uint16_t Label(std::string_view utf8, std::uint8_t language, bool roadNumber) {
    if (utf8.empty()) return kNoIndex;
    std::uint8_t const cls = ClassOf(language);
    std::string text = Convert(utf8, cls);
    std::replace(text.begin(), text.end(), '|', '/');  // "|" separates a companion
    auto const key = std::make_pair(text, roadNumber);
    if (auto it = m_labels.find(key); it != m_labels.end()) return it->second;
    // A new label is refused once 8192 exist, so the last index handed out is 8191. Labels already
    // present are still found above.
    if (m_block.labels.size() > kMaxLabel) {
      m_summary.Skip("street names left out of full cells");
      return kNoIndex;
    }
    auto const index = static_cast<std::uint16_t>(m_block.labels.size());
    // Road numbers are mode 28; street names mode 29, the text alone.
    m_block.labels.push_back(mapdb::LabelData{text, cls, static_cast<std::uint8_t>(roadNumber ? 28 : 29)});
    m_labels.emplace(key, index);
    return index;
  }

  mapdb::TextBlockData const & Block() const { return m_block; }

private:
  // The translation kept beside the primary name: Hungarian, else English, else the first.
  static Name const * Translation(Names const & names) {
    // Never picks the primary `names[0]`. A list with one name has no translation.
    if (names.size() < 2) return nullptr;
    for (std::uint8_t want : {std::uint8_t{67}, std::uint8_t{21}})
      for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i].language == want) return &names[i];
    return &names[1];
  }

  Summary & m_summary;
  mapdb::TextBlockData m_block;
  std::size_t m_classes = 1;
  // Keys for shared table entries, as built in `NamedEntry`.
  std::map<std::tuple<int, std::string, std::uint8_t, std::uint8_t, std::string>, std::uint16_t> m_entries;
  // Maps label text and road-number flag to its label index, so the same text can be both a street
  // name and a road number.
  std::map<std::pair<std::string, bool>, std::uint16_t> m_labels;
  std::map<std::uint16_t, std::uint16_t> m_rightCopies;
  std::array<std::uint16_t, 5> m_empty{kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex};
};

// Encodes one cell. It borrows the cell and the summary, and its `TextBuilder` collects text
// across all blocks, so each encoder is used for a single `Encode`.
class CellEncoder {
public:
  CellEncoder(CellModel const & cell, Summary & summary)
      : m_cell(cell), m_summary(summary), m_text(cell, summary), m_centre(cell.tile.Centre()),
        m_step(cell.Step()) {}

  bool Encode(std::vector<std::byte> & out, std::string & error) {
    mapdb::CellData desc;
    desc.centerX = m_centre.x;
    desc.centerY = m_centre.y;
    // The half size 16 or 2 is also how `map_input`'s `Decode` tells the tile level back.
    desc.halfSize = static_cast<std::uint8_t>(m_cell.tile.level == kLevelOverview ? 16 : 2);
    desc.step = static_cast<std::uint8_t>(m_step);
    // Blocks are built only for non-empty record lists. The text block comes last because building
    // the blocks adds the entries and labels it holds.
    if (!m_cell.roads.empty()) desc.route = Route();
    if (!m_cell.areas.empty()) desc.background = Background();
    if (!m_cell.points.empty()) desc.points = Points();
    desc.text = m_text.Block();
    return mapdb::EncodeCell(desc, out, error);
  }

private:
  // The offset from the centre is divided by the step and rounded to nearest, with halves away
  // from zero. With step 4, centre+10 gives 3 and centre-10 gives -3.
  StoredPoint Store(MapPoint p) const {
    auto div = [&](std::int64_t v) {
      return static_cast<std::int32_t>(std::llround(static_cast<double>(v) / m_step));
    };
    return StoredPoint{div(std::int64_t{p.x} - m_centre.x), div(std::int64_t{p.y} - m_centre.y)};
  }

  // Stored points with no two consecutive equal and no step longer than a signed 16-bit delta.
  static void AppendDense(std::vector<StoredPoint> & out, StoredPoint p) {
    if (!out.empty()) {
      StoredPoint const a = out.back();
      if (a == p) return;
      std::int64_t const dx = std::int64_t{p.x} - a.x;
      std::int64_t const dy = std::int64_t{p.y} - a.y;
      std::int64_t const parts = std::max(std::abs(dx), std::abs(dy)) / 30000 + 1;
      for (std::int64_t k = 1; k < parts; ++k)
        out.push_back(StoredPoint{static_cast<std::int32_t>(a.x + dx * k / parts),
                                  static_cast<std::int32_t>(a.y + dy * k / parts)});
    }
    out.push_back(p);
  }

  mapdb::RouteBlockData Route() {
    mapdb::RouteBlockData route;
    // Node positions are cast straight to 16 bits, with no splitting.
    for (auto const & n : m_cell.nodes) {
      StoredPoint const s = Store(n);
      route.nodes.push_back(mapdb::NodeXY{static_cast<std::int16_t>(s.x), static_cast<std::int16_t>(s.y)});
    }
    route.classSpeeds = kClassSpeeds;
    // In overview cells, each of 64 sub-tiles records its first road. The loop runs backwards so
    // the lowest index is written last and wins, and sub-tiles without roads stay -1.
    if (m_cell.tile.level == kLevelOverview) {
      std::array<std::int16_t, 64> first;
      first.fill(-1);
      for (std::size_t i = m_cell.roads.size(); i-- > 0;)
        first[static_cast<std::size_t>(m_cell.roads[i].subTile & 63)] = static_cast<std::int16_t>(i);
      route.firstRoadOfSubTile = first;
    }
    // `Road` reads `route.nodes`, so the nodes must be stored first.
    for (auto const & r : m_cell.roads) route.roads.push_back(Road(r, route.nodes));
    mapdb::ExtraRouteData extra;
    if (m_cell.borderNodes > kMaxBorderNodes) m_summary.Skip("border nodes beyond the joinable 4095");
    extra.borderNodes = static_cast<std::uint16_t>(std::min(m_cell.borderNodes, kMaxBorderNodes));
    for (auto const & rule : m_cell.rules) extra.rules.push_back(mapdb::TurnRule{rule.a, rule.b, rule.c});
    // Only the first 4095 rules are kept, and the overflow is counted.
    if (extra.rules.size() > 0xFFF) {
      m_summary.Skip("turn rules beyond 4095 in a cell", extra.rules.size() - 0xFFF);
      extra.rules.resize(0xFFF);
    }
    // The extra block is written only when it carries something.
    if (extra.borderNodes > 0 || !extra.rules.empty()) route.extra = extra;
    return route;
  }

  static std::vector<mapdb::HouseNumber> HouseNumbers(RoadSide const & side) {
    std::vector<mapdb::HouseNumber> out;
    // Each range writes two values. If either end is 0, both are written as no-number markers,
    // which keeps first/last pairs aligned.
    std::uint8_t const tag = side.stepOne ? 4 : 2;
    for (auto const & r : side.numbers) {
      if (r.first == 0 || r.last == 0) {
        out.push_back({0, mapdb::kTagNoNumbers});
        out.push_back({0, mapdb::kTagNoNumbers});
      } else {
        out.push_back({static_cast<std::int32_t>(r.first), tag});
        out.push_back({static_cast<std::int32_t>(r.last), tag});
      }
    }
    return out;
  }

  std::uint16_t SegmentName(std::uint16_t index) {
    if (index != kNoIndex && index > kMaxSegmentName) {
      m_summary.Skip("road-side names beyond table index 1023");
      return kNoIndex;
    }
    return index;
  }

  mapdb::RoadData Road(RoadRecord const & r, std::vector<mapdb::NodeXY> const & nodes) {
    mapdb::RoadData road;
    road.direction = r.direction;
    // Clamped to 1..31, so class 0 is stored as 1.
    road.roadClass = std::clamp<int>(r.roadClass, 1, 31);
    road.roadWordD = static_cast<std::uint16_t>(r.roadWord & 0x3FF);
    road.streetLabel = r.street.empty() ? kNoIndex : m_text.Label(r.street[0].text, r.street[0].language, false);
    road.nodes = r.nodes;
    std::uint16_t const number = m_text.Label(r.ref, 2, true);
    std::uint16_t const left = SegmentName(m_text.Entry(1, r.left.settlement, 1));
    std::uint16_t right = SegmentName(m_text.Entry(1, r.right.settlement, 1));
    // The right side is marked the same when it matches the left or is missing. Otherwise it is
    // moved to an index of 2 or more, because right-side 0 and 1 mean "as on the left".
    bool const same = right == left || right == kNoIndex;
    if (!same) right = SegmentName(m_text.RightSideEntry(right));
    Names const leftZip = r.left.postcode.empty() ? Names{} : Names{Name{r.left.postcode, 0}};
    Names const rightZip = r.right.postcode.empty() ? Names{} : Names{Name{r.right.postcode, 0}};
    std::uint16_t const lz = SegmentName(m_text.Entry(3, leftZip));
    std::uint16_t const rz = SegmentName(m_text.Entry(3, rightZip));
    for (std::size_t i = 0; i + 1 < r.nodes.size(); ++i) {
      mapdb::SegmentData s;
      s.leftSettlement = left;
      // `right` can still be `kNoIndex` here if `SegmentName` refused the copy, and then the
      // segment counts as same-as-left.
      s.rightSameAsLeft = same || right == kNoIndex;
      s.rightSettlement = s.rightSameAsLeft ? kNoIndex : right;
      s.leftZip = lz;
      s.rightZip = rz;
      s.roadNumber = number;
      s.f = r.raised ? 1 : 0;
      s.speedKmh = static_cast<std::uint16_t>(r.speedTens * 10);
      // The shape starts at the start node's stored position so that `AppendDense` also splits the
      // first step. That start point is removed at assignment, because the node already stores it.
      std::vector<StoredPoint> line{StoredPoint{nodes[r.nodes[i]].x, nodes[r.nodes[i]].y}};
      if (i < r.shape.size())
        for (auto const & p : r.shape[i]) AppendDense(line, Store(p));
      StoredPoint const next{nodes[r.nodes[i + 1]].x, nodes[r.nodes[i + 1]].y};
      // The end node is not appended. A last shape point equal to it is dropped, and `size() > 1`
      // keeps the start point in place.
      if (!line.empty() && line.back() == next && line.size() > 1) line.pop_back();
      s.shape.assign(line.begin() + 1, line.end());
      road.segments.push_back(std::move(s));
    }
    if (!r.left.numbers.empty()) road.left = HouseNumbers(r.left);
    if (!r.right.numbers.empty()) road.right = HouseNumbers(r.right);
    return road;
  }

  std::vector<mapdb::AreaData> Background() {
    std::vector<mapdb::AreaData> out;
    bool namedBefore = false;
    for (auto const & a : m_cell.areas) {
      std::vector<MapPoint> pts = a.points;
      if (!a.isLine) {
        // Rings over 1000 points are simplified with a tolerance starting at 8 steps and doubling
        // until the ring fits (32, 64, 128... units at step 4). The ring is closed first so that
        // the closing edge counts, then reopened.
        for (double tol = 8 * m_step; pts.size() > kMaxAreaPoints; tol *= 2) {
          pts.push_back(pts.front());
          pts = Simplify(pts, tol);
          pts.pop_back();
        }
      }
      // Once any area in the cell is named, later unnamed areas point at the empty entry instead
      // of `kNoIndex`.
      std::uint16_t name = m_text.Entry(4, a.names);
      if (name == kNoIndex && namedBefore) name = m_text.EmptyEntry(4);
      namedBefore = namedBefore || name != kNoIndex;
      // The loop runs once even for a single point. Lines are cut into pieces of up to 1000
      // points, each starting at the last point of the previous piece: 2500 points give [0,1000),
      // [999,1999) and [1998,2500).
      for (std::size_t from = 0; from + 1 < pts.size() || (from == 0 && !pts.empty());) {
        // Lines longer than the renderer's capacity go out in pieces that share their ends.
        std::size_t const to = a.isLine ? std::min(pts.size(), from + kMaxAreaPoints) : pts.size();
        mapdb::AreaData desc;
        desc.featureClass = a.featureClass;
        desc.names[0] = name;
        for (std::size_t i = from; i < to; ++i) AppendDense(desc.points, Store(pts[i]));
        // Rings stay open: the closing edge is implied and stored nowhere.
        if (!a.isLine && desc.points.size() > 1 && desc.points.back() == desc.points.front())
          desc.points.pop_back();
        if (desc.points.size() >= (a.isLine ? 2u : 3u)) out.push_back(std::move(desc));
        if (to >= pts.size()) break;
        from = to - 1;
      }
    }
    // Records past the limit are dropped from the end, so areas later in the cell are lost first.
    if (out.size() > kMaxBackgroundRecords) {
      m_summary.Skip("background records left out of full cells", out.size() - kMaxBackgroundRecords);
      out.resize(kMaxBackgroundRecords);
    }
    return out;
  }

  // "+CC AA NNNN" with the groups as given; none when the number is written otherwise.
  static bool PackPhone(std::string const & text, mapdb::PhoneData & out) {
    std::vector<std::string> groups;
    std::string cur;
    bool plus = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char const c = text[i];
      if (c == '+' && i == 0) plus = true;
      else if (c >= '0' && c <= '9') cur += c;
      else if (c == ' ' || c == '-' || c == '/') {
        if (!cur.empty()) groups.push_back(cur);
        cur.clear();
      } else {
        return false;
      }
    }
    if (!cur.empty()) groups.push_back(cur);
    // A leading plus and at least three groups are needed, so "+36 12345" stays text.
    if (!plus || groups.size() < 3) return false;
    std::size_t const country = groups[0].size();
    std::size_t const area = groups[1].size();
    if (country < 1 || country > 5 || area > 5) return false;
    std::string digits;
    for (auto const & g : groups) digits += g;
    if (digits.size() > 31) return false;
    out.plus = true;
    out.layout = static_cast<int>((country - 1) * 6 + area + 1);
    out.digits = digits;
    return true;
  }

  mapdb::PointBlockData Points() {
    mapdb::PointBlockData block;
    std::vector<PointRecord const *> order;
    for (auto const & p : m_cell.points)
      if (p.valueP == 2) order.push_back(&p);
    // Settlements (`valueP` 2) come first, and `part1Count` tells how many there are.
    block.part1Count = order.size();
    for (auto const & p : m_cell.points)
      if (p.valueP != 2) order.push_back(&p);
    for (auto const * p : order) {
      mapdb::PointData s;
      s.position = Store(p->position);
      s.p = p->valueP;
      s.type = p->type == 0 ? kNoIndex : p->type;
      if (p->valueP == 2) {
        // The kind stored in the entry is the settlement kind. An index above 511 leaves the point
        // unnamed and is counted. Kind 1 fills `settlement`, and any other kind fills `part`.
        std::uint16_t const e = m_text.Entry(1, p->names, static_cast<std::uint8_t>(p->settlementKind));
        if (e != kNoIndex && e > kMaxPointIndex) {
          m_summary.Skip("settlement names beyond table index 511");
        } else {
          (p->settlementKind == 1 ? s.settlement : s.part) = e;
        }
      } else if (!p->names.empty()) {
        // Other points keep only their first name, as text code 0 in its language's class.
        std::uint8_t const cls = m_text.ClassOf(p->names[0].language);
        s.texts.push_back(mapdb::PointTextData{0, cls, m_text.Convert(p->names[0].text, cls)});
      }
      auto text = [&](int code, std::string const & utf8) {
        if (utf8.empty()) return;
        // The class comes from the script of the text itself, since these fields carry no
        // language.
        std::uint8_t const cls = m_text.ClassOf(ScriptLanguage(utf8));
        s.texts.push_back(mapdb::PointTextData{code, cls, m_text.Convert(utf8, cls)});
      };
      text(8, p->street);
      text(7, p->postcode);
      if (!p->houseNumber.empty()) {
        // Stored as a number only when it is all digits, at most 4 characters, at most 2047 and
        // has no leading zero. "123" becomes a value, while "0", "012", "12a" and "2048" become
        // text.
        bool const digits = p->houseNumber.find_first_not_of("0123456789") == std::string::npos;
        int const n = digits && p->houseNumber.size() <= 4 ? std::atoi(p->houseNumber.c_str()) : -1;
        if (n >= 0 && n <= 0x7FF && p->houseNumber[0] != '0') s.houseNumberValue = n;
        else text(6, p->houseNumber);
      }
      if (!p->phone.empty()) {
        mapdb::PhoneData phone;
        if (PackPhone(p->phone, phone)) s.phones.push_back(phone);
        else text(4, p->phone);
      }
      block.points.push_back(std::move(s));
    }
    return block;
  }

  CellModel const & m_cell;
  Summary & m_summary;
  // Declared after `m_cell` and `m_summary`, and built from the same constructor arguments.
  TextBuilder m_text;
  MapPoint m_centre;
  int m_step;
};

// A cell the format cannot hold (a name pool past 256 KiB, too many labels...) is written
// without its least important content, step by step: buildings, then other points of interest
// than settlements, then the names of areas.
bool EncodeReduced(CellModel const & cell, std::vector<std::byte> & out, Summary & summary,
                   std::string & error) {
  // The stages build on each other because `reduced` keeps every earlier removal. Each attempt
  // uses a scratch summary, and only one line naming the last stage reached is added to the real
  // summary.
  CellModel reduced = cell;
  for (int stage = 0; stage < 3; ++stage) {
    if (stage == 0) {
      std::erase_if(reduced.areas, [](AreaRecord const & a) { return a.featureClass == 170; });
    } else if (stage == 1) {
      std::erase_if(reduced.points, [](PointRecord const & p) { return p.valueP != 2; });
    } else {
      for (auto & a : reduced.areas) a.names.clear();
    }
    Summary scratch;
    if (EncodeCellModel(reduced, out, scratch, error)) {
      char const * what[] = {"buildings", "points of interest", "area names"};
      summary.Skip(std::string("cells written without their ") + what[stage] + " to fit the format");
      return true;
    }
  }
  return false;
}

}  // namespace

bool EncodeCellModel(CellModel const & cell, std::vector<std::byte> & out, Summary & summary,
                     std::string & error) {
  // A fresh encoder per cell, so text tables never carry over between cells.
  CellEncoder encoder(cell, summary);
  return encoder.Encode(out, error);
}

bool WriteMap(CellMap const & cells, std::string const & hostPath, std::string const & title,
              Summary & summary, std::string & error, ProgressFn const & progress) {
  mapdb::MultiFileData desc;
  // The title is cut to 63 bytes.
  desc.firstText = title.substr(0, 63);
  desc.secondText = "qk7 compile";
  std::size_t done = 0;
  for (auto const & [tile, cell] : cells) {
    mapdb::MultiCellData c;
    c.level = tile.level;
    c.fineLatitude = tile.row;
    c.fineLongitude = tile.column;
    std::string cellError;
    // The full cell is tried first, then the reduced stages. A cell refused by both is left out,
    // and the last error is counted.
    if (!EncodeCellModel(cell, c.cell, summary, cellError) &&
        !EncodeReduced(cell, c.cell, summary, cellError)) {
      summary.Skip("cells that could not be encoded (" + cellError + ")");
      continue;
    }
    desc.cells.push_back(std::move(c));
    // The percentage counts encoded cells against all cells.
    if (progress) progress("writing", static_cast<int>(++done * 100 / cells.size()));
  }
  std::vector<std::byte> bytes;
  // The whole file is built in memory, and its size is recorded before writing.
  if (!mapdb::BuildMultiFile(desc, bytes, error)) return false;
  summary.bytes = bytes.size();
  // A non-zero result is an error number, turned into text through `strerror`.
  int const rc = platform::WriteHostFileAtomically(hostPath, bytes);
  if (rc != 0) {
    error = std::string("cannot write ") + hostPath + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace compiler
