/*
 * Reads an OpenStreetMap file with libosmium into OsmData, in two passes over the same objects.
 * The first pass gives relations to RelationHandler, which keeps car turn restrictions and the
 * lowest admin level of each border way, and also to the multipolygon manager and a counter. The
 * second pass fills node locations into ways. ObjectHandler then turns nodes into places, points
 * of interest and addresses, and ways into roads, lines and interpolated addresses, and it
 * receives assembled areas through the manager's callback. Every skipped item is tallied by reason
 * in Summary.
 */
#include "tools/compiler/osm_import.hpp"

// GCC's object-size analysis misreads libosmium's inlined tag builder (a false positive in its
// header at -O2); nothing of ours is affected.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

namespace compiler {
namespace {

// Holds a reference to the osmium tag list, so it must not outlive the object whose tags it reads.
class OsmTags : public Tags {
public:
  explicit OsmTags(osmium::TagList const & tags) : m_tags(tags) {}
  char const * Get(char const * key) const override { return m_tags.get_value_by_key(key); }

private:
  osmium::TagList const & m_tags;
};

MapPoint ToMapPoint(osmium::Location const & loc) {
  // Osmium keeps coordinates as integers at coordinate_precision steps per degree. This factor
  // rescales them to kUnitsPerDegree steps per degree, rounding to the nearest step.
  auto const scale = static_cast<double>(kUnitsPerDegree) / static_cast<double>(osmium::detail::coordinate_precision);
  return MapPoint{static_cast<std::int32_t>(std::llround(loc.x() * scale)),
                  static_cast<std::int32_t>(std::llround(loc.y() * scale))};
}

// The leading number of a house number ("12/a" -> 12); 0 when it has none or is absurd.
std::uint32_t LeadingNumber(char const * text) {
  // Digits are read up to the first non-digit, so text that starts with a letter gives 0. For
  // "12/a", n becomes 1, then 12, and the parse stops at '/'.
  std::uint32_t n = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    n = n * 10 + static_cast<std::uint32_t>(*text - '0');
    // A sixth digit ends the parse before n can overflow, so "1234567" gives 0.
    if (++digits > 5) return 0;  // the map's house numbers stay below 65536
  }
  // Five-digit values from 65536 to 99999 are rejected here as well.
  return n < 65536 ? n : 0;
}

std::string TagText(Tags const & tags, char const * key) {
  char const * v = tags.Get(key);
  return v == nullptr ? std::string() : std::string(v);
}

// Pass 1: relations (turn restrictions, administrative borders; the multipolygon manager takes
// its relations in the same pass).
class RelationHandler : public osmium::handler::Handler {
public:
  RelationHandler(OsmData & data, Summary & summary,
                  std::unordered_map<std::int64_t, int> & borderWays)
      : m_data(data), m_summary(summary), m_borderWays(borderWays) {}

  void relation(osmium::Relation const & r) {
    ++m_summary.relations;
    OsmTags const tags(r.tags());
    if (tags.Is("type", "restriction")) Restriction(r, tags);
    if ((tags.Is("type", "boundary") || tags.Is("type", "multipolygon")) &&
        tags.Is("boundary", "administrative")) {
      // atoi turns a non-numeric admin_level into 0, which the range check rejects together with
      // levels above 11.
      int const level = tags.Has("admin_level") ? std::atoi(tags.Get("admin_level")) : 0;
      if (level <= 0 || level > 11) return;
      for (auto const & m : r.members()) {
        if (m.type() != osmium::item_type::way) continue;
        // A way shared by several border relations keeps the smallest level; ways in relations of
        // level 8 and level 4 end with 4.
        auto [it, inserted] = m_borderWays.emplace(m.ref(), level);
        if (!inserted) it->second = std::min(it->second, level);
      }
    }
  }

private:
  void Restriction(osmium::Relation const & r, Tags const & tags) {
    // The general restriction tag is preferred to the motorcar one. Any except value that mentions
    // motorcar drops the relation.
    char const * kind = tags.Get("restriction");
    if (kind == nullptr) kind = tags.Get("restriction:motorcar");
    char const * except = tags.Get("except");
    if (kind == nullptr || (except != nullptr && std::strstr(except, "motorcar") != nullptr)) {
      m_summary.Skip("turn restrictions not for cars");
      return;
    }
    // Only no_* and only_* kinds are kept; only_* sets the flag under which every other exit is
    // forbidden.
    bool const only = std::strncmp(kind, "only_", 5) == 0;
    if (!only && std::strncmp(kind, "no_", 3) != 0) {
      m_summary.Skip("turn restrictions of unknown kind");
      return;
    }
    compiler::Restriction out;
    out.id = r.id();
    out.only = only;
    int from = 0, to = 0, via = 0;
    // From and to count only way members. A via member that is neither a node nor a way sets the
    // via count to 99, so the check below rejects it.
    for (auto const & m : r.members()) {
      std::string_view const role(m.role());
      if (role == "from" && m.type() == osmium::item_type::way) {
        out.from = m.ref();
        ++from;
      } else if (role == "to" && m.type() == osmium::item_type::way) {
        out.to = m.ref();
        ++to;
      } else if (role == "via") {
        ++via;
        if (m.type() == osmium::item_type::node) out.viaNode = m.ref();
        else if (m.type() == osmium::item_type::way) out.viaWay = m.ref();
        else via = 99;
      }
    }
    // Exactly one from way, one to way and one via member are required. A repeated role would have
    // overwritten the stored id, and these counts reject such relations.
    if (from != 1 || to != 1 || via != 1) {
      m_summary.Skip("turn restrictions with unusual members");
      return;
    }
    m_data.restrictions.push_back(out);
  }

  OsmData & m_data;
  Summary & m_summary;
  std::unordered_map<std::int64_t, int> & m_borderWays;
};

// Pass 2: nodes and ways.
class ObjectHandler : public osmium::handler::Handler {
public:
  ObjectHandler(OsmData & data, Summary & summary,
                std::unordered_map<std::int64_t, int> const & borderWays, std::uint8_t language)
      : m_data(data), m_summary(summary), m_borderWays(borderWays), m_language(language) {}

  void node(osmium::Node const & n) {
    // Every node is counted. Nodes with invalid locations are counted as skipped, and untagged
    // nodes are dropped without a count.
    ++m_summary.nodes;
    if (!n.location().valid()) {
      m_summary.Skip("nodes with coordinates outside the valid range");
      return;
    }
    if (n.tags().empty()) return;
    OsmTags const tags(n.tags());
    MapPoint const p = ToMapPoint(n.location());
    // A node classified as a place becomes only a settlement, never also a POI or an address.
    // Unnamed ones are counted as skipped.
    if (auto const place = ClassifyPlace(tags)) {
      Names names = NamesFromTags(tags, m_language);
      if (names.empty()) {
        m_summary.Skip("settlements without a name");
      } else {
        m_data.places.push_back(Place{p, *place, std::move(names), n.id()});
      }
      return;
    }
    std::size_t const before = m_data.addresses.size();
    AddPoiAndAddress(tags, p);
    // When an address was appended, its index is kept by node id, so interpolation ways handled
    // later can find their end points.
    if (m_data.addresses.size() > before) m_addressNodes.emplace(n.id(), before);
  }

  void way(osmium::Way const & w) {
    ++m_summary.ways;
    OsmTags const tags(w.tags());
    // A way may become a road, an interpolation and a line at once. The border style is tried only
    // when the way's own tags give no line.
    if (auto const style = ClassifyRoad(tags)) AddRoad(w, tags, *style);
    if (char const * kind = tags.Get("addr:interpolation")) Interpolate(w, kind);
    if (auto const line = ClassifyLine(tags)) {
      AddLine(w, tags, *line);
    } else if (auto const it = m_borderWays.find(w.id()); it != m_borderWays.end()) {
      // Border ways without line tags of their own are classified from tags built from the level
      // recorded in the first pass.
      MapTags border{{"boundary", "administrative"}, {"admin_level", std::to_string(it->second)}};
      if (auto const style = ClassifyLine(border)) AddLine(w, tags, *style);
    }
  }

  void AddPoiAndAddress(Tags const & tags, MapPoint p) {
    char const * number = tags.Get("addr:housenumber");
    // An address needs both a house number and a street. A house number with no usable leading
    // number is counted as skipped, and the POI check below runs on the same tags whatever
    // happened here.
    if (number != nullptr && tags.Has("addr:street")) {
      std::uint32_t const n = LeadingNumber(number);
      if (n == 0) m_summary.Skip("house numbers that are not numbers");
      else
        m_data.addresses.push_back(Address{p, TagText(tags, "addr:street"), n,
                                           TagText(tags, "addr:postcode"),
                                           TagText(tags, "addr:city")});
    }
    std::uint16_t const type = ClassifyPoi(tags);
    if (type == 0) return;
    Poi poi;
    poi.position = p;
    poi.type = type;
    poi.names = NamesFromTags(tags, m_language);
    poi.street = TagText(tags, "addr:street");
    poi.houseNumber = TagText(tags, "addr:housenumber");
    poi.postcode = TagText(tags, "addr:postcode");
    // Reads phone when present, else contact:phone, giving an empty string when neither exists.
    poi.phone = TagText(tags, tags.Has("phone") ? "phone" : "contact:phone");
    m_data.pois.push_back(std::move(poi));
  }

  // Area callback of the multipolygon manager (closed ways and multipolygon relations).
  void area(osmium::Area const & a) {
    OsmTags const tags(a.tags());
    // Areas assembled from relations are counted, to be set against the relation count at the end.
    if (!a.from_way()) ++m_relationAreas;
    auto const style = ClassifyArea(tags);
    MapPoint centroid;
    bool haveCentroid = false;
    // Each outer ring becomes its own AreaShape with the original id, style and names, holding
    // only that ring's inner rings.
    for (auto const & outer : a.outer_rings()) {
      AreaShape shape;
      shape.id = a.orig_id();
      if (style) shape.style = *style;
      for (auto const & nr : outer) shape.outer.push_back(ToMapPoint(nr.location()));
      // The repeated closing point is dropped, following AreaShape's convention that a ring does
      // not repeat its first point.
      if (shape.outer.size() > 1 && shape.outer.front() == shape.outer.back()) shape.outer.pop_back();
      // The centre point is taken from the first non-empty outer ring even when the area has no
      // style, so unstyled areas can still yield a POI or address below.
      if (!haveCentroid && !shape.outer.empty()) {
        centroid = Centroid(shape.outer);
        haveCentroid = true;
      }
      if (!style) continue;
      // A ring with fewer than three distinct points encloses nothing and is counted as
      // degenerate. Holes that small are dropped without a count.
      if (shape.outer.size() < 3) {
        m_summary.Skip("degenerate areas");
        continue;
      }
      for (auto const & inner : a.inner_rings(outer)) {
        std::vector<MapPoint> hole;
        for (auto const & nr : inner) hole.push_back(ToMapPoint(nr.location()));
        if (hole.size() > 1 && hole.front() == hole.back()) hole.pop_back();
        if (hole.size() >= 3) shape.holes.push_back(std::move(hole));
      }
      shape.names = NamesFromTags(tags, m_language);
      m_data.areas.push_back(std::move(shape));
    }
    // Buildings and areas with addresses or POI tags also give a point at their centre.
    if (haveCentroid && !tags.Has("place")) AddPoiAndAddress(tags, centroid);
  }

  std::uint64_t RelationAreas() const { return m_relationAreas; }

private:
  // An interpolation way between address nodes: the numbers in between, spread evenly along
  // the way, odd or even ones in steps of two, all of them in steps of one.
  void Interpolate(osmium::Way const & w, std::string_view kind) {
    // "all" gives step 1 and "odd" or "even" give step 2; any other value ends the interpolation.
    std::uint32_t const step = kind == "all" ? 1 : (kind == "odd" || kind == "even") ? 2 : 0;
    if (step == 0) return;
    std::vector<MapPoint> line;
    std::vector<double> along;  // metres from the start at each node
    std::vector<std::optional<std::size_t>> address;
    for (auto const & nr : w.nodes()) {
      // One node without a location abandons the whole interpolation way.
      if (!nr.location().valid()) return;
      MapPoint const p = ToMapPoint(nr.location());
      // Distances accumulate in map units with x weighted by 0.7. They are used only to place
      // numbers in proportion along the way.
      along.push_back(line.empty() ? 0 : along.back() + std::hypot((p.x - line.back().x) * 0.7, p.y - line.back().y));
      line.push_back(p);
      auto const it = m_addressNodes.find(nr.ref());
      address.push_back(it == m_addressNodes.end() ? std::nullopt : std::optional<std::size_t>(it->second));
    }
    std::optional<std::size_t> from;
    // Each consecutive pair of address nodes bounds one stretch, filled on its own. Nodes between
    // them only shape the line.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!address[i]) continue;
      if (from) Fill(line, along, *from, i, *address[*from], *address[i], step);
      from = i;
    }
  }

  void Fill(std::vector<MapPoint> const & line, std::vector<double> const & along, std::size_t i,
            std::size_t j, std::size_t a, std::size_t b, std::uint32_t step) {
    // Copies, not references, because push_back below may reallocate addresses.
    Address const first = m_data.addresses[a];
    Address const last = m_data.addresses[b];
    std::uint32_t const lo = std::min(first.number, last.number);
    std::uint32_t const hi = std::max(first.number, last.number);
    // Both ends must share a street, span at most 2000 numbers and lie apart along the way;
    // otherwise nothing is added.
    if (first.street != last.street || hi - lo > 2000 || along[j] <= along[i]) {
      m_summary.Skip("address interpolations that do not fit their ends");
      return;
    }
    bool const up = last.number >= first.number;
    // Only numbers strictly between the ends are made. From 10 to 20 with step 2 this gives 12,
    // 14, 16 and 18, placed at 0.2 to 0.8 of the distance. From 10 to 15 with step 2 it gives 12
    // and 14.
    for (std::uint32_t k = step; k < hi - lo; k += step) {
      std::uint32_t const number = up ? first.number + k : first.number - k;
      double const target = along[i] + (along[j] - along[i]) * k / (hi - lo);
      std::size_t s = i;
      while (s + 1 < j && along[s + 1] < target) ++s;
      double const t = along[s + 1] > along[s] ? (target - along[s]) / (along[s + 1] - along[s]) : 0;
      MapPoint const p{static_cast<std::int32_t>(line[s].x + t * (line[s + 1].x - line[s].x)),
                       static_cast<std::int32_t>(line[s].y + t * (line[s + 1].y - line[s].y))};
      // Each new address copies street, postcode and city from the starting end.
      m_data.addresses.push_back(Address{p, first.street, number, first.postcode, first.city});
    }
  }

  // Returns the mean of the ring's vertices, not the area's centre of mass. The sums are 64-bit so
  // they cannot overflow, and the caller passes only non-empty rings.
  static MapPoint Centroid(std::vector<MapPoint> const & ring) {
    std::int64_t sx = 0, sy = 0;
    for (auto const & p : ring) {
      sx += p.x;
      sy += p.y;
    }
    auto const n = static_cast<std::int64_t>(ring.size());
    return MapPoint{static_cast<std::int32_t>(sx / n), static_cast<std::int32_t>(sy / n)};
  }

  // The runs of consecutive nodes with a known position; missing nodes split the way.
  template <class Fn>
  void ForEachValidRun(osmium::Way const & w, Fn && fn) {
    // Example: nodes A B, then a missing node, then C D E give the runs AB and CDE. A run of a
    // single node is dropped.
    std::vector<WayNode> run;
    bool missing = false;
    for (auto const & nr : w.nodes()) {
      if (nr.location().valid()) {
        run.push_back(WayNode{nr.ref(), ToMapPoint(nr.location())});
        continue;
      }
      missing = true;
      if (run.size() >= 2) fn(std::move(run));
      run.clear();
    }
    if (run.size() >= 2) fn(std::move(run));
    // Counted once per way, however many of its nodes are missing.
    if (missing) m_summary.Skip("ways with missing nodes (kept in parts)");
  }

  void AddRoad(osmium::Way const & w, Tags const & tags, RoadStyle const & style) {
    Names names = NamesFromTags(tags, m_language);
    std::string ref = TagText(tags, "ref");
    // Overlong refs are cut to kMaxNameBytes bytes and counted.
    if (ref.size() > kMaxNameBytes) {
      ref.resize(kMaxNameBytes);
      m_summary.Skip("road numbers cut to 63 bytes");
    }
    // Every run gets its own copy of names and ref. style.reverse flips the node order, so RoadWay
    // holds one-way roads in driving direction.
    ForEachValidRun(w, [&](std::vector<WayNode> && nodes) {
      RoadWay road;
      road.id = w.id();
      road.style = style;
      road.names = names;
      road.ref = ref;
      road.nodes = std::move(nodes);
      if (style.reverse) std::reverse(road.nodes.begin(), road.nodes.end());
      m_data.roads.push_back(std::move(road));
    });
  }

  void AddLine(osmium::Way const & w, Tags const & tags, AreaStyle const & style) {
    Names names = NamesFromTags(tags, m_language);
    ForEachValidRun(w, [&](std::vector<WayNode> && nodes) {
      LineShape line;
      line.id = w.id();
      line.style = style;
      line.names = names;
      for (auto const & n : nodes) line.points.push_back(n.position);
      m_data.lines.push_back(std::move(line));
    });
  }

  OsmData & m_data;
  Summary & m_summary;
  std::unordered_map<std::int64_t, int> const & m_borderWays;
  std::uint8_t m_language;
  std::unordered_map<std::int64_t, std::size_t> m_addressNodes;  // node id -> address index
  std::uint64_t m_relationAreas = 0;
};

// Counts multipolygon relations, to report those that could not be assembled.
class MultipolygonCounter : public osmium::handler::Handler {
public:
  // Counts relations of either type. The amount by which this count exceeds the assembled relation
  // areas is reported as failed assemblies.
  void relation(osmium::Relation const & r) {
    if (r.tags().has_tag("type", "multipolygon") || r.tags().has_tag("type", "boundary")) ++m_count;
  }
  std::uint64_t Count() const { return m_count; }

private:
  std::uint64_t m_count = 0;
};

// Files up to this size on disk are parsed once and kept in memory for both passes.
constexpr std::uintmax_t kCachedFileBytes = 64u << 20;

int Percent(osmium::io::Reader const & reader) {
  auto const size = reader.file_size();
  // Returns the reader's byte offset as a percentage, capped at 100, or 0 when the file size is
  // unknown.
  return size == 0 ? 0 : static_cast<int>(std::min<std::size_t>(100, reader.offset() * 100 / size));
}

}  // namespace

bool ImportOsmFile(std::string const & path, OsmData & data, Summary & summary,
                   std::string & error, ProgressFn const & progress, std::uint8_t defaultLanguage) {
  try {
    osmium::io::File const file{path};
    osmium::area::AssemblerConfig config;
    // Lets assembly go on when some node locations are missing, instead of failing.
    config.ignore_invalid_locations = true;
    osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config};
    std::unordered_map<std::int64_t, int> borderWays;
    RelationHandler relations(data, summary, borderWays);
    MultipolygonCounter counter;
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations{index};
    // Ways that refer to unknown nodes get invalid locations instead of an exception.
    // ForEachValidRun and Interpolate then handle those locations.
    locations.ignore_errors();
    ObjectHandler objects(data, summary, borderWays, defaultLanguage);
    auto areaCallback = manager.handler([&objects](osmium::memory::Buffer && areas) {
      for (auto const & a : areas.select<osmium::Area>()) objects.area(a);
    });
    // Relations must be known before the ways. A file of moderate size is parsed once and its
    // objects kept for the second pass; a large one is read twice, relations only the first time.
    std::error_code ec;
    auto const size = std::filesystem::file_size(path, ec);
    // When the size cannot be read, ec is set and the file is read twice.
    if (!ec && size <= kCachedFileBytes) {
      std::vector<osmium::memory::Buffer> buffers;
      osmium::io::Reader reader{file, osmium::osm_entity_bits::object};
      while (osmium::memory::Buffer buffer = reader.read()) {
        buffers.push_back(std::move(buffer));
        if (progress) progress("reading", Percent(reader));
      }
      reader.close();
      // All relations must reach the manager before prepare_for_lookup, and that call must come
      // before any way is seen, so member ways can be matched.
      for (auto & buffer : buffers) osmium::apply(buffer, relations, counter, manager);
      manager.prepare_for_lookup();
      for (std::size_t i = 0; i < buffers.size(); ++i) {
        // locations runs before objects, so every way already carries node positions, and
        // areaCallback last receives the areas completed by those ways.
        osmium::apply(buffers[i], locations, objects, areaCallback);
        if (progress) progress("objects", static_cast<int>((i + 1) * 100 / buffers.size()));
      }
    } else {
      {
        // The first read decodes relations only.
        osmium::io::Reader reader{file, osmium::osm_entity_bits::relation};
        while (osmium::memory::Buffer buffer = reader.read()) {
          osmium::apply(buffer, relations, counter, manager);
          if (progress) progress("relations", Percent(reader));
        }
        reader.close();
      }
      manager.prepare_for_lookup();
      osmium::io::Reader reader{file, osmium::osm_entity_bits::object};
      while (osmium::memory::Buffer buffer = reader.read()) {
        osmium::apply(buffer, locations, objects, areaCallback);
        if (progress) progress("objects", Percent(reader));
      }
      reader.close();
    }
    // Relations that were counted but never produced an area are reported as one skip entry with
    // their number.
    if (counter.Count() > objects.RelationAreas())
      summary.Skip("multipolygons that could not be assembled",
                   counter.Count() - objects.RelationAreas());
    return true;
  } catch (std::exception const & e) {
    // Any exception ends the import with its message. Whatever was appended to data before it
    // stays there.
    error = e.what();
    return false;
  }
}

}  // namespace compiler
