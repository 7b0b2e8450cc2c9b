/*
 * Turns imported map data into per-tile cells through a fixed sequence of passes that share the
 * Builder's state. Roads are first counted to find junction nodes, then cut at those nodes and at
 * tile borders into edges. Addresses are attached to edge sides, and chains of edges become road
 * records in pending cells. Areas, lines and points are clipped or placed into pending cells,
 * optionally again in coarser overview cells, and each pending cell is then finished into a node
 * table within capacity limits. Turn restrictions are placed last, using each emitted cell's
 * node-id index.
 */
#include "tools/compiler/cell_builder.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tools/compiler/geometry.hpp"

namespace compiler {
namespace {

// Simplification tolerances are in map units; the area thresholds are in square metres and apply
// only to overview cells, with water and other areas judged separately.
constexpr double kDetailTolerance = 4;     // units (about 0.4 m): drops collinear vertices
constexpr double kOverviewTolerance = 96;  // units (about 10 m)
constexpr double kOverviewWaterM2 = 100000;
constexpr double kOverviewForestM2 = 500000;

// Endpoint of an edge: nodes on or crossing a tile border are keyed by position with id 0, and all
// others by their OSM id.
struct NodeRef {
  std::int64_t id = 0;  // OSM id; 0 for a border crossing
  MapPoint position;
  bool Border() const { return id == 0; }
};

struct AddressHit {
  double t = 0;  // metres from the edge's start
  std::uint32_t number = 0;
  std::size_t address = 0;
};

// A stretch of road between two record nodes inside one detailed tile.
struct Edge {
  std::size_t road = 0;
  TileId tile;
  std::vector<MapPoint> points;
  NodeRef start;
  NodeRef end;
  double lengthM = 0;
  std::vector<AddressHit> sides[2];  // 0 left, 1 right
};

// A road record waiting for its cell's node table; nodes holds the refs that Finish turns into
// cell indices.
struct PendingRoad {
  RoadRecord record;
  std::vector<NodeRef> nodes;
};

struct PendingCell {
  std::vector<PendingRoad> roads;
  std::vector<std::pair<int, AreaRecord>> areas;  // layer, record
  std::vector<PointRecord> points;
};

Rect TileRect(TileId const & t) { return Rect{t.West(), t.South(), t.East(), t.North()}; }

// Half-open range check; a feature with any point outside it is skipped rather than clipped.
bool InRange(MapPoint p) {
  return p.x >= -kMaxLongitude && p.x < kMaxLongitude && p.y >= -kMaxLatitude && p.y < kMaxLatitude;
}

class Builder {
public:
  Builder(OsmData const & data, Summary & summary, BuildOptions const & options,
          ProgressFn const & progress)
      : m_data(data), m_summary(summary), m_options(options), m_progress(progress) {}

  // The order matters: CutRoad needs the graph nodes, record building reads the address hits, the
  // overview copies the finished edges, and turn rules need the node indices that Finish stores.
  CellMap Run() {
    Report("graph", 0);
    CountGraphNodes();
    Report("roads", 10);
    for (std::size_t i = 0; i < m_data.roads.size(); ++i) CutRoad(i);
    Report("addresses", 30);
    AssignAddresses();
    Report("records", 45);
    BuildDetailedRecords();
    Report("areas", 55);
    for (auto const & a : m_data.areas) AddArea(a, false);
    for (auto const & l : m_data.lines) AddLine(l, false);
    AddPoints();
    if (m_options.overview) {
      Report("overview", 75);
      BuildOverview();
    }
    Report("cells", 90);
    CellMap cells;
    for (auto & [tile, pending] : m_pending) Finish(tile, pending, cells);
    AddTurnRules(cells);
    Report("cells", 100);
    return cells;
  }

private:
  void Report(char const * phase, int percent) {
    if (m_progress) m_progress(phase, percent);
  }

  // A way's end nodes score 2 and its inner nodes 1, with consecutive duplicates ignored. A score
  // of 2 or more therefore marks a way end, a node shared by two ways, or a loop that revisits a
  // node; a node inside one way only scores 1 and is not cut there. Restriction via nodes always
  // become graph nodes.
  void CountGraphNodes() {
    std::unordered_map<std::int64_t, int> count;
    for (auto const & r : m_data.roads) {
      for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        if (i > 0 && r.nodes[i].id == r.nodes[i - 1].id) continue;
        count[r.nodes[i].id] += (i == 0 || i + 1 == r.nodes.size()) ? 2 : 1;
        if (r.style.overview)
          m_overviewCount[r.nodes[i].id] += (i == 0 || i + 1 == r.nodes.size()) ? 2 : 1;
      }
    }
    for (auto const & [id, n] : count)
      if (n >= 2) m_graphNodes.insert(id);
    for (auto const & r : m_data.restrictions)
      if (r.viaNode != 0) m_graphNodes.insert(r.viaNode);
  }

  // One out-of-range node drops the whole way and counts one skip.
  void CutRoad(std::size_t index) {
    RoadWay const & road = m_data.roads[index];
    std::vector<MapPoint> line;
    for (auto const & n : road.nodes) {
      if (!InRange(n.position)) {
        m_summary.Skip("roads with coordinates outside the valid range");
        return;
      }
      line.push_back(n.position);
    }
    std::vector<CutPoint> const cut = InsertBorderCrossings(line);
    std::size_t start = 0;
    // Crossings, and nodes lying exactly on a border, are identified by their position so that
    // every road through them meets the same node in both cells.
    auto refAt = [&](std::size_t k) {
      MapPoint const p = cut[k].position;
      // Positions are integers measured from the grid origin, so a multiple of 1 << kFineShift on
      // either axis puts the point exactly on a tile border.
      bool const onBorder = (p.x + kMaxLongitude) % (1 << kFineShift) == 0 ||
                            (p.y + kMaxLatitude) % (1 << kFineShift) == 0;
      return cut[k].crossing || onBorder ? NodeRef{0, p} : NodeRef{road.nodes[cut[k].source].id, p};
    };
    // An edge closes at each border crossing, at each graph node and at the way's last point, and
    // starts where the previous one ended; start advances even when an edge is discarded.
    for (std::size_t k = 1; k < cut.size(); ++k) {
      bool const record = cut[k].crossing || k + 1 == cut.size() ||
                          m_graphNodes.contains(road.nodes[cut[k].source].id);
      if (!record) continue;
      Edge e;
      e.road = index;
      for (std::size_t j = start; j <= k; ++j)
        if (e.points.empty() || e.points.back() != cut[j].position) e.points.push_back(cut[j].position);
      e.start = refAt(start);
      e.end = refAt(k);
      start = k;
      if (e.points.size() < 2) continue;  // a node repeated in place
      // The tile is taken from the edge's first piece; an edge cannot span a border because it
      // closes at every crossing.
      e.tile = PieceTile(e.points[0], e.points[1]);
      e.lengthM = LengthM(e.points);
      m_edges.push_back(std::move(e));
    }
  }

  // Nearest point of a polyline: distance (m), metres along it, and the side (0 left, 1 right).
  struct Foot {
    double distanceM = 1e300;
    double alongM = 0;
    int side = 0;
  };
  // Longitude is scaled by the cosine of the point's latitude so that both axes are comparable,
  // then the point is projected onto each segment with t clamped to it. The sign of the cross
  // product gives the side relative to the segment's direction. A line of fewer than two points
  // returns the initial huge distance, so it never wins.
  static Foot NearestOnLine(std::vector<MapPoint> const & line, MapPoint p) {
    Foot best;
    double along = 0;
    double const c = std::cos(p.y / double(kUnitsPerDegree) * 3.14159265358979 / 180);
    for (std::size_t i = 1; i < line.size(); ++i) {
      double const ax = line[i - 1].x * c, ay = line[i - 1].y;
      double const bx = line[i].x * c, by = line[i].y;
      double const px = p.x * c, py = p.y;
      double const dx = bx - ax, dy = by - ay;
      double const len2 = dx * dx + dy * dy;
      double t = len2 == 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / len2;
      t = std::clamp(t, 0.0, 1.0);
      double const fx = ax + t * dx, fy = ay + t * dy;
      double const d = std::hypot(px - fx, py - fy) * 0.10604374565559267;
      double const segM = std::sqrt(len2) * 0.10604374565559267;
      if (d < best.distanceM) {
        best.distanceM = d;
        best.alongM = along + t * segM;
        best.side = (dx * (py - ay) - dy * (px - ax)) > 0 ? 0 : 1;
      }
      along += segM;
    }
    return best;
  }

  // Addresses match only edges whose way's first name equals the address street exactly, and then
  // the nearest such edge, with the earlier edge winning ties. Both a missing street and a street
  // beyond addressRadiusM count as unassigned.
  void AssignAddresses() {
    std::unordered_map<std::string, std::vector<std::size_t>> byStreet;
    for (std::size_t i = 0; i < m_edges.size(); ++i) {
      auto const & names = m_data.roads[m_edges[i].road].names;
      if (!names.empty()) byStreet[names[0].text].push_back(i);
    }
    std::uint64_t unassigned = 0;
    for (std::size_t a = 0; a < m_data.addresses.size(); ++a) {
      Address const & addr = m_data.addresses[a];
      auto const it = byStreet.find(addr.street);
      if (it == byStreet.end()) {
        ++unassigned;
        continue;
      }
      Foot best;
      std::size_t bestEdge = 0;
      for (std::size_t e : it->second) {
        Foot const f = NearestOnLine(m_edges[e].points, addr.position);
        if (f.distanceM < best.distanceM) {
          best = f;
          bestEdge = e;
        }
      }
      if (best.distanceM > m_options.addressRadiusM) {
        ++unassigned;
        continue;
      }
      m_edges[bestEdge].sides[best.side].push_back(AddressHit{best.alongM, addr.number, a});
    }
    if (unassigned > 0) m_summary.Skip("addresses without a street nearby", unassigned);
  }

  // Most frequent non-empty value.
  template <class Get>
  std::string Majority(std::vector<AddressHit const *> const & hits, Get get) {
    // Votes sit in an ordered map and only a strictly larger count replaces the leader, so ties go
    // to the value first in string order; with no non-empty value the result is empty.
    std::map<std::string, int> votes;
    for (auto const * h : hits) {
      std::string const & v = get(m_data.addresses[h->address]);
      if (!v.empty()) ++votes[v];
    }
    std::string best;
    int n = 0;
    for (auto const & [v, c] : votes)
      if (c > n) {
        best = v;
        n = c;
      }
    return best;
  }

  // The names of the settlement called `city` (with its translations), or the text alone.
  Names SettlementNamed(std::string const & city) const {
    // Only places of kind 1 count, and the first whose first name matches wins; otherwise the
    // result is a single name whose script is detected from the text.
    for (auto const & place : m_data.places)
      if (place.style.kind == 1 && !place.names.empty() && place.names[0].text == city) return place.names;
    return Names{Name{city, ScriptLanguage(city)}};
  }

  Names NearestSettlement(MapPoint p) const {
    // Starting best at the radius bounds the search: no place of kind 1 within settlementRadiusM
    // gives empty names.
    double best = m_options.settlementRadiusM;
    Place const * found = nullptr;
    for (auto const & place : m_data.places) {
      if (place.style.kind != 1) continue;
      double const d = DistanceM(p, place.position);
      if (d < best) {
        best = d;
        found = &place;
      }
    }
    return found == nullptr ? Names{} : found->names;
  }

  // Each edge adds one house range in order, so the ranges line up with the record's edges. A
  // range runs from the number at the smallest t to the one at the largest, following the road's
  // direction rather than numeric order: hits 12 at 5 m and 2 at 40 m give {12, 2}. A side with no
  // hits on any edge gets no ranges at all.
  void FillSide(RoadSide & side, std::vector<Edge const *> const & edges, int s, MapPoint mid) {
    std::vector<AddressHit const *> all;
    bool any = false;
    for (auto const * e : edges) {
      HouseRange range;
      if (!e->sides[s].empty()) {
        auto const [lo, hi] = std::minmax_element(
            e->sides[s].begin(), e->sides[s].end(),
            [](AddressHit const & l, AddressHit const & r) { return l.t < r.t; });
        range = HouseRange{lo->number, hi->number};
        any = true;
        for (auto const & h : e->sides[s]) all.push_back(&h);
      }
      side.numbers.push_back(range);
    }
    if (!any) side.numbers.clear();
    std::set<std::uint32_t> parities;
    for (auto const * h : all) parities.insert(h->number & 1);
    // stepOne is set only when both odd and even numbers appear among the side's addresses.
    side.stepOne = parities.size() > 1;
    side.postcode = Majority(all, [](Address const & a) -> std::string const & { return a.postcode; });
    std::string const city = Majority(all, [](Address const & a) -> std::string const & { return a.city; });
    if (!city.empty()) side.settlement = SettlementNamed(city);
    else side.settlement = NearestSettlement(mid);
  }

  // edges must be non-empty, consecutive and from one way. The record's nodes are the first start
  // plus every end, one more than there are edges, and shape holds each edge's points without its
  // endpoints. Overview records get no address sides.
  void EmitRecord(std::vector<Edge const *> const & edges, TileId tile, bool overview) {
    RoadWay const & road = m_data.roads[edges.front()->road];
    PendingRoad p;
    RoadRecord & r = p.record;
    r.roadClass = road.style.roadClass;
    r.direction = road.style.direction;
    r.roadWord = road.style.roadWord;
    r.street = road.names;
    r.ref = road.ref;
    r.speedTens = road.style.speedTens;
    r.raised = road.style.raised;
    r.wayId = road.id;
    r.subTile = edges.front()->tile.SubTile();
    p.nodes.push_back(edges.front()->start);
    for (auto const * e : edges) {
      std::vector<MapPoint> inner(e->points.begin() + 1, e->points.end() - 1);
      if (overview) {
        std::vector<MapPoint> const s = Simplify(e->points, kOverviewTolerance);
        inner.assign(s.begin() + 1, s.end() - 1);
      }
      r.shape.push_back(std::move(inner));
      p.nodes.push_back(e->end);
    }
    if (!overview) {
      // The nearest-settlement fallback searches around the first point of the middle edge.
      MapPoint const mid = edges[edges.size() / 2]->points.front();
      FillSide(r.left, edges, 0, mid);
      FillSide(r.right, edges, 1, mid);
    }
    m_pending[tile].roads.push_back(std::move(p));
  }

  // Consecutive edges of one way in one tile become records of at most 31 nodes.
  void BuildDetailedRecords() {
    std::vector<Edge const *> chain;
    auto flush = [&] {
      // Each record takes at most kMaxRoadNodes - 1 edges, which is kMaxRoadNodes nodes; with 31,
      // a chain of 65 edges yields records of 30, 30 and 5 edges.
      for (std::size_t i = 0; i < chain.size(); i += kMaxRoadNodes - 1) {
        std::size_t const n = std::min<std::size_t>(kMaxRoadNodes - 1, chain.size() - i);
        EmitRecord({chain.begin() + static_cast<long>(i), chain.begin() + static_cast<long>(i + n)},
                   chain.front()->tile, false);
      }
      chain.clear();
    };
    for (auto const & e : m_edges) {
      // A chain breaks at a new way, at a new tile, or where one edge does not begin where the
      // previous one ended.
      if (!chain.empty() && (chain.back()->road != e.road || chain.back()->tile != e.tile ||
                             chain.back()->end.position != e.start.position))
        flush();
      chain.push_back(&e);
    }
    flush();
  }

  // The overview keeps the main roads: their edges merged where no other main road meets them,
  // cut at every 1/8-degree border so that each record lies in one sub-tile.
  void BuildOverview() {
    std::vector<Edge> merged;
    for (auto const & e : m_edges) {
      RoadWay const & road = m_data.roads[e.road];
      if (!road.style.overview) continue;
      bool const joinable = !merged.empty() && merged.back().road == e.road &&
                            merged.back().tile == e.tile &&
                            merged.back().end.position == e.start.position && !e.start.Border();
      // A node passed by one main road only (an inner node, counted once) is no junction there.
      if (joinable && m_overviewCount[e.start.id] == 1) {
        // The merged edge keeps its first start and takes the next edge's points after the shared
        // one.
        Edge & m = merged.back();
        m.points.insert(m.points.end(), e.points.begin() + 1, e.points.end());
        m.end = e.end;
        continue;
      }
      merged.push_back(e);
      merged.back().sides[0].clear();
      merged.back().sides[1].clear();
    }
    std::vector<Edge const *> chain;
    auto flush = [&] {
      for (std::size_t i = 0; i < chain.size(); i += kMaxRoadNodes - 1) {
        std::size_t const n = std::min<std::size_t>(kMaxRoadNodes - 1, chain.size() - i);
        // Clearing the low three bits of row and column maps each detailed tile to the overview
        // tile covering its 8 by 8 block; row 13, column 22 gives 8, 16.
        TileId const t = chain.front()->tile;
        EmitRecord({chain.begin() + static_cast<long>(i), chain.begin() + static_cast<long>(i + n)},
                   TileId{kLevelOverview, t.row & ~7, t.column & ~7}, true);
      }
      chain.clear();
    };
    for (auto const & e : merged) {
      if (!chain.empty() && (chain.back()->road != e.road || chain.back()->tile != e.tile ||
                             chain.back()->end.position != e.start.position))
        flush();
      chain.push_back(&e);
    }
    flush();
    for (auto const & a : m_data.areas) AddArea(a, true);
    for (auto const & l : m_data.lines)
      if (l.style.overview) AddLine(l, true);
    for (auto const & place : m_data.places) {
      if (!place.style.overview || !InRange(place.position)) continue;
      m_pending[OverviewTileOf(place.position)].points.push_back(PlacePoint(place));
    }
  }

  static PointRecord PlacePoint(Place const & place) {
    PointRecord p;
    p.position = place.position;
    p.valueP = 2;
    p.type = place.style.type;
    p.names = place.names;
    p.settlementKind = place.style.kind;
    return p;
  }

  void AddPoints() {
    for (auto const & place : m_data.places) {
      if (!InRange(place.position)) continue;
      m_pending[DetailedTileOf(place.position)].points.push_back(PlacePoint(place));
    }
    for (auto const & poi : m_data.pois) {
      if (!InRange(poi.position)) continue;
      PointRecord p;
      p.position = poi.position;
      p.type = poi.type;
      p.names = poi.names;
      p.street = poi.street;
      p.houseNumber = poi.houseNumber;
      p.postcode = poi.postcode;
      p.phone = poi.phone;
      m_pending[DetailedTileOf(poi.position)].points.push_back(std::move(p));
    }
  }

  template <class Fn>
  void ForEachTile(Rect const & b, bool overview, Fn && fn) {
    // Every tile between the corner tiles of the bounding box is visited, in steps of 8 for
    // overview tiles.
    TileId const lo = overview ? OverviewTileOf({b.minX, b.minY}) : DetailedTileOf({b.minX, b.minY});
    TileId const hi = overview ? OverviewTileOf({b.maxX, b.maxY}) : DetailedTileOf({b.maxX, b.maxY});
    int const step = overview ? 8 : 1;
    for (int row = lo.row; row <= hi.row; row += step)
      for (int col = lo.column; col <= hi.column; col += step)
        fn(TileId{overview ? kLevelOverview : kLevelDetailed, row, col});
  }

  // Skips are counted only in the detailed pass, so each rejected area is reported once.
  void AddArea(AreaShape const & a, bool overview) {
    if (a.outer.size() < 3) {
      if (!overview) m_summary.Skip("degenerate areas");
      return;
    }
    for (auto const & p : a.outer)
      if (!InRange(p)) {
        if (!overview) m_summary.Skip("areas with coordinates outside the valid range");
        return;
      }
    // The area in square metres is the ring's unit area scaled by the unit factor on both axes and
    // by the cosine of the first vertex's latitude.
    double const m2 = std::abs(RingArea(a.outer)) * 0.10604374565559267 * 0.10604374565559267 *
                      std::cos(a.outer[0].y / double(kUnitsPerDegree) * 3.14159265358979 / 180);
    if (overview) {
      if (!a.style.overview) return;
      if (m2 < (a.style.water ? kOverviewWaterM2 : kOverviewForestM2)) return;
    }
    if (m2 <= 0) {
      if (!overview) m_summary.Skip("degenerate areas");
      return;
    }
    double const tol = overview ? kOverviewTolerance : kDetailTolerance;
    std::vector<MapPoint> outer = a.outer;
    outer.push_back(outer.front());
    outer = Simplify(outer, tol);
    outer.pop_back();
    ForEachTile(Bounds(outer), overview, [&](TileId t) {
      std::vector<MapPoint> clipped = ClipRing(outer, TileRect(t));
      if (clipped.size() < 3) return;
      AreaRecord r;
      r.featureClass = a.style.featureClass;
      r.points = std::move(clipped);
      r.names = a.names;
      auto & areas = m_pending[t].areas;
      // Sort keys are twice the layer for areas and lines and twice plus one for holes, so the
      // holes of layer 3 (key 7) sort after layer 3's areas (6) and before layer 4 (8).
      areas.emplace_back(a.style.layer * 2, std::move(r));
      for (auto const & hole : a.holes) {
        std::vector<MapPoint> h = ClipRing(hole, TileRect(t));
        if (h.size() < 3) continue;
        AreaRecord hr;
        hr.featureClass = HoleClass(a.style);
        hr.points = std::move(h);
        // Drawn right after its own area, before anything of a higher layer.
        areas.emplace_back(a.style.layer * 2 + 1, std::move(hr));
      }
    });
  }

  void AddLine(LineShape const & l, bool overview) {
    if (l.points.size() < 2) return;
    for (auto const & p : l.points)
      if (!InRange(p)) {
        if (!overview) m_summary.Skip("lines with coordinates outside the valid range");
        return;
      }
    std::vector<MapPoint> const line = Simplify(l.points, overview ? kOverviewTolerance : kDetailTolerance);
    ForEachTile(Bounds(line), overview, [&](TileId t) {
      // ClipLine can split one line into several pieces per tile, and each piece becomes its own
      // record.
      for (auto & piece : ClipLine(line, TileRect(t))) {
        AreaRecord r;
        r.featureClass = l.style.featureClass;
        r.points = std::move(piece);
        r.names = l.names;
        r.isLine = true;
        m_pending[t].areas.emplace_back(l.style.layer * 2, std::move(r));
      }
    });
  }

  // Node table (border nodes first), capacity checks, drawing order.
  void Finish(TileId const & tile, PendingCell & pending, CellMap & cells) {
    CellModel cell;
    cell.tile = tile;
    // Roads: the most important first, so that a full cell leaves out the least important.
    std::stable_sort(pending.roads.begin(), pending.roads.end(), [](auto const & l, auto const & r) {
      return l.record.roadClass < r.record.roadClass;
    });
    std::map<MapPoint, std::uint16_t> borderIndex;
    std::unordered_map<std::int64_t, std::uint16_t> idIndex;
    std::vector<MapPoint> border, inner;
    std::vector<std::int64_t> innerIds;
    // Roads are admitted in priority order while the node total stays within kMaxCellNodes. fresh
    // counts nodes new to the cell, and the sets stop a node repeated within one road from
    // counting twice. A rejected road keeps its place, but its nodes are cleared to mark it.
    for (auto & p : pending.roads) {
      std::size_t fresh = 0;
      std::set<MapPoint> newBorder;
      std::set<std::int64_t> newIds;
      for (auto const & n : p.nodes) {
        if (n.Border() ? !borderIndex.contains(n.position) && newBorder.insert(n.position).second
                       : !idIndex.contains(n.id) && newIds.insert(n.id).second)
          ++fresh;
      }
      if (border.size() + inner.size() + fresh > kMaxCellNodes) {
        m_summary.Skip("roads left out of full cells");
        p.nodes.clear();
        continue;
      }
      for (auto const & n : p.nodes) {
        if (n.Border()) {
          if (borderIndex.emplace(n.position, 0).second) border.push_back(n.position);
        } else if (idIndex.emplace(n.id, 0).second) {
          inner.push_back(n.position);
          innerIds.push_back(n.id);
        }
      }
    }
    // Border nodes are sorted by position and numbered first, and inner nodes follow in first-seen
    // order; with 2 border and 3 inner nodes, the inner ones get 2, 3 and 4. The zeros stored
    // during admission are overwritten here.
    std::sort(border.begin(), border.end());
    for (std::size_t i = 0; i < border.size(); ++i) borderIndex[border[i]] = static_cast<std::uint16_t>(i);
    for (std::size_t i = 0; i < inner.size(); ++i)
      idIndex[innerIds[i]] = static_cast<std::uint16_t>(border.size() + i);
    cell.nodes = border;
    cell.nodes.insert(cell.nodes.end(), inner.begin(), inner.end());
    cell.borderNodes = border.size();
    for (auto & p : pending.roads) {
      if (p.nodes.empty()) continue;
      for (auto const & n : p.nodes)
        p.record.nodes.push_back(n.Border() ? borderIndex[n.position] : idIndex[n.id]);
      cell.roads.push_back(std::move(p.record));
    }
    if (tile.level == kLevelOverview)
      std::stable_sort(cell.roads.begin(), cell.roads.end(),
                       [](auto const & l, auto const & r) { return l.subTile < r.subTile; });
    std::stable_sort(pending.areas.begin(), pending.areas.end(),
                     [](auto const & l, auto const & r) { return l.first < r.first; });
    if (pending.areas.size() > kMaxBackgroundRecords) {
      // The last layers are buildings and lines; leave out the smallest buildings first.
      m_summary.Skip("background records left out of full cells",
                     pending.areas.size() - kMaxBackgroundRecords);
      // Records of class 170 move to the end, largest first, so truncation drops the smallest of
      // them before anything else; the last sort restores layer order.
      std::stable_sort(pending.areas.begin(), pending.areas.end(), [](auto const & l, auto const & r) {
        if (l.second.featureClass == 170 && r.second.featureClass == 170)
          return std::abs(RingArea(l.second.points)) > std::abs(RingArea(r.second.points));
        return (l.second.featureClass == 170) < (r.second.featureClass == 170);
      });
      pending.areas.resize(kMaxBackgroundRecords);
      std::stable_sort(pending.areas.begin(), pending.areas.end(),
                       [](auto const & l, auto const & r) { return l.first < r.first; });
    }
    for (auto & [layer, a] : pending.areas) cell.areas.push_back(std::move(a));
    cell.points = std::move(pending.points);
    // Summary counts come from detailed cells only, so overview copies are not counted twice.
    if (tile.level == kLevelDetailed) {
      m_summary.roads += cell.roads.size();
      for (auto const & a : cell.areas) (a.isLine ? m_summary.lines : m_summary.areas) += 1;
      m_summary.points += cell.points.size();
    }
    // Empty cells are not emitted and keep no node index, so turn rules never look in them.
    if (cell.roads.empty() && cell.areas.empty() && cell.points.empty()) return;
    m_cellIds[tile] = std::move(idIndex);
    cells.emplace(tile, std::move(cell));
  }

  // Neighbours of `node` along the records of `way` in `cell`.
  static std::vector<std::uint16_t> Neighbours(CellModel const & cell, std::int64_t way, std::uint16_t node) {
    // A way of 0 matches every record; the result is sorted and unique, so a node met twice on one
    // way still counts each neighbour once.
    std::vector<std::uint16_t> out;
    for (auto const & r : cell.roads) {
      if (way != 0 && r.wayId != way) continue;
      for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        if (r.nodes[i] != node) continue;
        if (i > 0) out.push_back(r.nodes[i - 1]);
        if (i + 1 < r.nodes.size()) out.push_back(r.nodes[i + 1]);
      }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // Each restriction is placed in the first detailed cell, in tile order, where it fits; node ids
  // are gathered only for the ways involved.
  void AddTurnRules(CellMap & cells) {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> wayNodes;
    for (auto const & r : m_data.restrictions)
      for (std::int64_t w : {r.from, r.to, r.viaWay}) wayNodes.emplace(w, std::vector<std::int64_t>{});
    for (auto const & road : m_data.roads)
      if (auto it = wayNodes.find(road.id); it != wayNodes.end())
        for (auto const & n : road.nodes) it->second.push_back(n.id);
    // Returns the end node of w1 that also lies on w2, trying the first node and then the last; 0
    // means the ways do not meet at an end of w1.
    auto shared = [&](std::int64_t w1, std::int64_t w2) -> std::int64_t {
      auto const & a = wayNodes[w1];
      auto const & b = wayNodes[w2];
      for (std::int64_t x : {a.empty() ? 0 : a.front(), a.empty() ? 0 : a.back()})
        if (x != 0 && std::find(b.begin(), b.end(), x) != b.end()) return x;
      return 0;
    };
    for (auto const & r : m_data.restrictions) {
      bool done = false;
      std::int64_t const via = r.viaNode != 0 ? r.viaNode : shared(r.from, r.viaWay);
      std::int64_t const via2 = r.viaNode != 0 ? 0 : shared(r.viaWay, r.to);
      for (auto & [tile, cell] : cells) {
        // The via node must be an inner node of the cell, since ids holds no border nodes, and the
        // from way must reach it through exactly one neighbour.
        if (tile.level != kLevelDetailed || done) continue;
        auto const & ids = m_cellIds[tile];
        auto const b = ids.find(via);
        if (b == ids.end()) continue;
        auto const from = Neighbours(cell, r.from, b->second);
        if (from.size() != 1) continue;
        if (r.viaNode != 0) {
          auto const to = Neighbours(cell, r.to, b->second);
          if (to.size() != 1) continue;
          std::size_t const before = cell.rules.size();
          // An only-rule becomes a ban on every other neighbour of the via node across all ways,
          // including going back along from.
          if (r.only) {
            for (std::uint16_t x : Neighbours(cell, 0, b->second))
              if (x != to[0]) cell.rules.push_back(TurnRule{from[0], b->second, x});
          } else {
            cell.rules.push_back(TurnRule{from[0], b->second, to[0]});
          }
          m_summary.turnRules += cell.rules.size() - before;
          done = true;
        } else if (!r.only) {
          auto const c = ids.find(via2);
          if (c == ids.end()) continue;
          auto const along = Neighbours(cell, r.viaWay, b->second);
          if (std::find(along.begin(), along.end(), c->second) == along.end()) continue;
          auto const to = Neighbours(cell, r.to, c->second);
          if (to.size() != 1) continue;
          cell.rules.push_back(TurnRule{from[0], b->second, kRulePairFirst});
          cell.rules.push_back(TurnRule{c->second, to[0], kRulePairSecond});
          m_summary.turnRules += 2;
          done = true;
        }
      }
      if (!done) m_summary.Skip("turn restrictions that could not be placed");
    }
  }

  OsmData const & m_data;
  Summary & m_summary;
  BuildOptions const & m_options;
  ProgressFn const & m_progress;
  std::unordered_set<std::int64_t> m_graphNodes;
  std::unordered_map<std::int64_t, int> m_overviewCount;
  std::vector<Edge> m_edges;
  // Ordered by tile, so cells are finished, and turn rules tried, in a fixed order.
  std::map<TileId, PendingCell> m_pending;
  // Maps node id to cell index for each emitted cell; Finish fills it and AddTurnRules reads it.
  std::map<TileId, std::unordered_map<std::int64_t, std::uint16_t>> m_cellIds;
};

}  // namespace

CellMap BuildCells(OsmData const & data, Summary & summary, BuildOptions const & options,
                   ProgressFn const & progress) {
  Builder builder(data, summary, options, progress);
  CellMap cells = builder.Run();
  summary.cells = cells.size();
  return cells;
}

}  // namespace compiler
