/*
 * Builds a fixed OpenStreetMap XML document from hard-coded coordinates and tags. An OsmWriter
 * collects nodes, ways and relations in memory, DemoOsmXml feeds it every feature, and a single
 * Xml call serialises the result. Ways refer to node ids returned by Node. Untagged nodes at the
 * same rounded position are merged, so roads drawn through a shared coordinate become connected
 * there. Relations take ids returned by Way and Node, so the elements they name must be added
 * first.
 */
#include "tools/compiler/demo_region.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace compiler {
namespace {

using Tag = std::pair<std::string, std::string>;
using TagList = std::vector<Tag>;
// A position in degrees, longitude first, which is the order every literal in this file uses.
struct Pt {
  double lon;
  double lat;
};

// Replaces the XML metacharacters that matter inside a double-quoted attribute value. Every other
// byte, including the UTF-8 sequences of the Hungarian names, is copied unchanged.
std::string Escape(std::string const & s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Collects nodes, ways and relations; nodes at the same position are one node, so ways that
// share a point are joined there.
class OsmWriter {
public:
  // Returns the id of the node at p. Untagged nodes are looked up by position rounded to 1e-7
  // degree, the precision Xml prints, so two calls with the same point yield one id. Tagged nodes
  // always get a fresh id and are never entered in the lookup, so a tagged point never becomes a
  // later way's vertex.
  long Node(Pt p, TagList const & tags = {}) {
    auto const key = std::make_pair(std::lround(p.lon * 1e7), std::lround(p.lat * 1e7));
    if (tags.empty()) {
      if (auto it = m_byPosition.find(key); it != m_byPosition.end()) return it->second;
    }
    // Ids are 1-based positions in m_nodes. Xml prints i + 1 for entry i, so the two must stay in
    // step.
    long const id = static_cast<long>(m_nodes.size()) + 1;
    m_nodes.push_back({p, tags});
    if (tags.empty()) m_byPosition.emplace(key, id);
    return id;
  }
  // Each point goes through Node, so a way that starts where another ends shares that node with
  // it.
  long Way(std::vector<Pt> const & pts, TagList const & tags) {
    std::vector<long> ids;
    for (auto const & p : pts) ids.push_back(Node(p));
    return WayOfNodes(ids, tags);
  }
  // Way ids count from 1, separately from node and relation ids, as OSM ids are per element type.
  long WayOfNodes(std::vector<long> const & ids, TagList const & tags) {
    m_ways.push_back({ids, tags});
    return static_cast<long>(m_ways.size());
  }
  // Appends the first point again, so through Node's position lookup the last node id equals the
  // first and the way is a closed ring. pts is taken by value because it is modified, and it must
  // not be empty.
  long Closed(std::vector<Pt> pts, TagList const & tags) {
    pts.push_back(pts.front());
    return Way(pts, tags);
  }
  // Members are (element type, id, role) triples. The pointers are stored as given, which works
  // here because every caller passes string literals.
  void Relation(std::vector<std::tuple<char const *, long, char const *>> const & members,
                TagList const & tags) {
    m_relations.push_back({members, tags});
  }

  // Writes nodes, then ways, then relations, each numbered from 1 in insertion order. These
  // numbers match the ids Node and WayOfNodes returned; relations are numbered the same way,
  // although Relation returns no id.
  std::string Xml() const {
    std::ostringstream out;
    out << "<?xml version='1.0' encoding='UTF-8'?>\n"
           "<osm version=\"0.6\" generator=\"qk7 demo-osm\">\n";
    // Only a node's opening tag is formatted into this buffer; Tags then decides whether that tag
    // is self-closing.
    char buf[128];
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      std::snprintf(buf, sizeof buf, "  <node id=\"%zu\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"", i + 1,
                    m_nodes[i].p.lat, m_nodes[i].p.lon);
      out << buf;
      Tags(out, m_nodes[i].tags, "node");
    }
    for (std::size_t i = 0; i < m_ways.size(); ++i) {
      out << "  <way id=\"" << i + 1 << "\" version=\"1\">\n";
      for (long n : m_ways[i].nodes) out << "    <nd ref=\"" << n << "\"/>\n";
      for (auto const & [k, v] : m_ways[i].tags)
        out << "    <tag k=\"" << Escape(k) << "\" v=\"" << Escape(v) << "\"/>\n";
      out << "  </way>\n";
    }
    for (std::size_t i = 0; i < m_relations.size(); ++i) {
      out << "  <relation id=\"" << i + 1 << "\" version=\"1\">\n";
      for (auto const & [type, ref, role] : m_relations[i].members)
        out << "    <member type=\"" << type << "\" ref=\"" << ref << "\" role=\"" << role << "\"/>\n";
      for (auto const & [k, v] : m_relations[i].tags)
        out << "    <tag k=\"" << Escape(k) << "\" v=\"" << Escape(v) << "\"/>\n";
      out << "  </relation>\n";
    }
    out << "</osm>\n";
    return out.str();
  }

private:
  // Finishes a node's opening tag. It is self-closing when the node has no tags; otherwise the tag
  // children follow and the element is closed with the given name.
  static void Tags(std::ostringstream & out, TagList const & tags, char const * element) {
    if (tags.empty()) {
      out << "/>\n";
      return;
    }
    out << ">\n";
    for (auto const & [k, v] : tags) out << "    <tag k=\"" << Escape(k) << "\" v=\"" << Escape(v) << "\"/>\n";
    out << "  </" << element << ">\n";
  }
  struct NodeRec {
    Pt p;
    TagList tags;
  };
  struct WayRec {
    std::vector<long> nodes;
    TagList tags;
  };
  struct RelRec {
    std::vector<std::tuple<char const *, long, char const *>> members;
    TagList tags;
  };
  std::vector<NodeRec> m_nodes;
  std::vector<WayRec> m_ways;
  std::vector<RelRec> m_relations;
  // Maps a position rounded to 1e-7 degree (longitude, latitude) to the id of the untagged node
  // there.
  std::map<std::pair<long, long>, long> m_byPosition;
};

// Returns n points on an ellipse around c with half-axes rLon and rLat in degrees, starting due
// east and running counter-clockwise. The first point is not repeated, so the result goes to
// Closed. Example: n = 4 gives east, north, west and south of c.
std::vector<Pt> Ring(Pt c, double rLon, double rLat, int n) {
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) {
    double const a = 2 * 3.141592653589793 * i / n;
    pts.push_back({c.lon + rLon * std::cos(a), c.lat + rLat * std::sin(a)});
  }
  return pts;
}

// The four corners of a west/south/east/north box, counter-clockwise from the south-west corner
// and not closed.
std::vector<Pt> Box(double w, double s, double e, double n) { return {{w, s}, {e, s}, {e, n}, {w, n}}; }

// Address nodes on both sides of a straight street: odd numbers on the left, even on the right
// of the digitized direction.
void Addresses(OsmWriter & osm, Pt a, Pt b, std::string const & street, std::string const & postcode,
               std::string const & city, int count) {
  // dx and dy span the street. len is its length with longitude scaled to match latitude, so the
  // offset below is the same distance whatever the street's heading.
  double const dx = b.lon - a.lon, dy = b.lat - a.lat;
  double const len = std::hypot(dx * 0.6756, dy);  // cos 47.5
  // (nx, ny) is the left-hand normal of the street, 0.00012 degree of latitude long after scaling
  // back. Example: for a street running due east, nx is 0 and ny is 0.00012, so odd numbers land
  // north of it.
  double const nx = -dy / len * 0.00012 / 0.6756, ny = dx * 0.6756 / len * 0.00012;
  for (int i = 0; i < count; ++i) {
    // Positions sit at the middle of count equal slices, never at the ends, so no address falls on
    // a street crossing. Example: count 8 gives t = 0.0625, 0.1875 … 0.9375 and house numbers 1 to
    // 16.
    double const t = (i + 0.5) / count;
    Pt const p{a.lon + t * dx, a.lat + t * dy};
    // Tagged, so each address becomes its own node and never merges with a way vertex.
    osm.Node({p.lon + nx, p.lat + ny}, {{"addr:street", street}, {"addr:housenumber", std::to_string(2 * i + 1)},
                                        {"addr:postcode", postcode}, {"addr:city", city}});
    osm.Node({p.lon - nx, p.lat - ny}, {{"addr:street", street}, {"addr:housenumber", std::to_string(2 * i + 2)},
                                        {"addr:postcode", postcode}, {"addr:city", city}});
  }
}

}  // namespace

// Adds every feature to one writer in a fixed order, so the ids in the output are the same on
// every call. Ways join only where they repeat an exact coordinate, which is why points such as
// 19.044, 47.5012 recur across separate calls.
std::string DemoOsmXml() {
  OsmWriter osm;
  // The town of Kőszirt: a grid of five rows and five columns; the middle row is the main road.
  double const rows[] = {47.4952, 47.4982, 47.5012, 47.5042, 47.5072};
  double const cols[] = {19.044, 19.047, 19.050, 19.053, 19.056};
  char const * rowNames[] = {"Szőlő utca", "Kossuth Lajos utca", "Dózsa György út", "Petőfi Sándor utca",
                             "Hűvös utca"};
  char const * colNames[] = {"Bükk utca", "Fő utca", "Rákóczi út", "Kőris utca", "Erdő utca"};
  std::string const town = "Kőszirt";
  // Ids of the main road west of the town, through it and east of it, kept for use as
  // turn-restriction members.
  long wayW = 0, wayT = 0, wayE = 0;
  // North halves of the column streets, indexed by column; the turn restriction uses column 0.
  long colNorth[5] = {};
  for (int r = 0; r < 5; ++r) {
    std::vector<Pt> pts;
    for (double c : cols) pts.push_back({c, rows[r]});
    // The middle row is the main road through town. It gets no address nodes, and its id is kept
    // as the to way of a restriction.
    if (r == 2) {
      wayT = osm.Way(pts, {{"highway", "primary"}, {"name", rowNames[r]}, {"ref", "11"}, {"maxspeed", "50"}});
      continue;
    }
    TagList tags{{"highway", "residential"}, {"name", rowNames[r]}};
    // oneway -1 allows travel only against the digitised west-to-east order.
    if (r == 4) tags.push_back({"oneway", "-1"});
    osm.Way(pts, tags);
    // Eight positions per side give house numbers 1 to 16 along the whole row, from its west end
    // to its east end.
    Addresses(osm, pts.front(), pts.back(), rowNames[r], "2000", town, 8);
  }
  for (int c = 0; c < 5; ++c) {
    TagList tags{{"highway", "residential"}, {"name", colNames[c]}};
    if (c == 3) tags.push_back({"oneway", "yes"});
    std::vector<Pt> south, north;
    // Each column is split at the main road into a south way and a north way. Both contain the
    // row-2 point, so they share the main road's node there, which a restriction's via node
    // requires.
    for (int r = 0; r <= 2; ++r) south.push_back({cols[c], rows[r]});
    for (int r = 2; r < 5; ++r) north.push_back({cols[c], rows[r]});
    osm.Way(south, tags);
    // The north half of the middle column is pedestrian. The continue skips Addresses, so this
    // column gets no address nodes, while its south half keeps the residential tags.
    if (c == 2) {
      colNorth[c] = osm.Way(north, {{"highway", "pedestrian"}, {"name", "Korzó"}});
      continue;
    }
    colNorth[c] = osm.Way(north, tags);
    Addresses(osm, {cols[c], rows[0]}, {cols[c], rows[4]}, colNames[c], "2000", town, 8);
  }
  // The main road 11 west and east of the town, over the river on a bridge and under the
  // motorway; 90 km/h outside the town.
  TagList const mainTags{{"highway", "primary"}, {"name", "Dózsa György út"}, {"ref", "11"}, {"maxspeed", "90"}};
  // Ends at the town's western grid corner, and the next way starts at the eastern one. Both
  // therefore join the in-town main road at its end nodes.
  wayW = osm.Way({{18.98, 47.5012}, {19.0, 47.5012}, {19.02, 47.5012}, {19.044, 47.5012}}, mainTags);
  wayE = osm.Way({{19.056, 47.5012}, {19.0675, 47.5012}}, mainTags);
  TagList bridgeTags = mainTags;
  bridgeTags.push_back({"bridge", "yes"});
  bridgeTags.push_back({"layer", "1"});
  // The bridge spans 19.0675 to 19.0725, enclosing the river area's box at 19.068 to 19.072. It is
  // a separate way so that only it carries the bridge and layer tags.
  osm.Way({{19.0675, 47.5012}, {19.0725, 47.5012}}, bridgeTags);
  // Contains 19.085 and 19.095, the points where the motorway links meet the main road.
  osm.Way({{19.0725, 47.5012}, {19.08, 47.5012}, {19.085, 47.5012}, {19.095, 47.5012}, {19.12, 47.5012}}, mainTags);

  // Turn restrictions: no left turn from the western main road into Bükk utca; from the east
  // only straight on into the town at Erdő utca.
  osm.Relation({{"way", wayW, "from"}, {"node", osm.Node({19.044, 47.5012}), "via"}, {"way", colNorth[0], "to"}},
               {{"type", "restriction"}, {"restriction", "no_left_turn"}});
  // Calling Node with no tags returns the id of the grid node already at that point, as for the
  // restriction above. The via node is therefore the node that the from and to ways share.
  osm.Relation({{"way", wayE, "from"}, {"node", osm.Node({19.056, 47.5012}), "via"}, {"way", wayT, "to"}},
               {{"type", "restriction"}, {"restriction", "only_straight_on"}});

  // Motorway M0: two carriageways with junctions at the main road and a toll section south.
  auto carriageway = [&](double lon, bool north) {
    // Each carriageway is split at 47.46, and the part south of it is the toll section. Both lists
    // include 47.46, so the two ways share a node there.
    std::vector<double> lats = {47.42, 47.44, 47.46};
    std::vector<double> rest = {47.48, 47.495, 47.507, 47.52, 47.54, 47.56, 47.58};
    TagList tags{{"highway", "motorway"}, {"ref", "M0"}, {"maxspeed", "130"}};
    TagList toll = tags;
    toll.push_back({"toll", "yes"});
    std::vector<Pt> south, main;
    for (double l : lats) south.push_back({lon, l});
    main.push_back({lon, 47.46});
    for (double l : rest) main.push_back({lon, l});
    // The southbound carriageway is reversed so its nodes run north to south, while the northbound
    // one runs south to north.
    if (!north) {
      std::reverse(south.begin(), south.end());
      std::reverse(main.begin(), main.end());
      osm.Way(main, tags);
      osm.Way(south, toll);
    } else {
      osm.Way(south, toll);
      osm.Way(main, tags);
    }
  };
  // The two carriageways are 0.0006 degree apart in longitude, so they never share a node.
  carriageway(19.0903, true);
  carriageway(19.0897, false);
  TagList const link{{"highway", "motorway_link"}};
  // Each link joins a carriageway vertex (47.495 or 47.507) to a main-road vertex. The first two
  // links serve the carriageway at 19.0903 and the last two the one at 19.0897.
  osm.Way({{19.0903, 47.495}, {19.0935, 47.499}, {19.095, 47.5012}}, link);
  osm.Way({{19.095, 47.5012}, {19.0935, 47.504}, {19.0903, 47.507}}, link);
  osm.Way({{19.0897, 47.507}, {19.0865, 47.504}, {19.085, 47.5012}}, link);
  osm.Way({{19.085, 47.5012}, {19.0865, 47.499}, {19.0897, 47.495}}, link);
  // Tagged, so this is a separate node at the same position as the carriageway vertex rather than
  // that vertex itself.
  osm.Node({19.0903, 47.495}, {{"highway", "motorway_junction"}, {"name", "Kőszirt"}, {"ref", "12"}});

  // Village Diósűr south-west, over the 19th meridian (a degree border), with its streets.
  osm.Way({{19.044, 47.4952}, {19.03, 47.49}, {19.01, 47.475}, {18.995, 47.4625}, {18.99, 47.46}},
          {{"highway", "secondary"}, {"name", "Diósűri út"}, {"ref", "1111"}});
  // Starts at 18.99, 47.46, where the previous way ends. Its middle vertex, 18.985, 47.456, is
  // where Templom utca joins.
  osm.Way({{18.99, 47.46}, {18.985, 47.456}, {18.98, 47.452}}, {{"highway", "secondary"}, {"name", "Fő utca"}, {"ref", "1111"}});
  osm.Way({{18.985, 47.456}, {18.99, 47.452}}, {{"highway", "residential"}, {"name", "Templom utca"}});
  Addresses(osm, {18.985, 47.456}, {18.99, 47.452}, "Templom utca", "2011", "Diósűr", 5);
  Addresses(osm, {18.99, 47.46}, {18.98, 47.452}, "Fő utca", "2011", "Diósűr", 6);
  // Rév utca leads to the ferry over the river, and on to the main road.
  osm.Way({{18.99, 47.46}, {19.03, 47.46}, {19.0675, 47.46}}, {{"highway", "unclassified"}, {"name", "Rév utca"}});
  osm.Way({{19.0675, 47.46}, {19.0725, 47.46}}, {{"route", "ferry"}, {"name", "Diósűri rév"}});
  osm.Way({{19.0725, 47.46}, {19.08, 47.47}, {19.08, 47.5012}}, {{"highway", "unclassified"}, {"name", "Ártéri út"}});

  // Village Hegyfő north-east, over the river and the motorway.
  osm.Way({{19.056, 47.5072}, {19.0675, 47.515}}, {{"highway", "tertiary"}, {"name", "Hegyfői út"}});
  // The bridge segment crosses the river between the same longitudes as the main road's bridge.
  osm.Way({{19.0675, 47.515}, {19.0725, 47.515}}, {{"highway", "tertiary"}, {"name", "Hegyfői út"}, {"bridge", "yes"}});
  osm.Way({{19.0725, 47.515}, {19.09, 47.53}, {19.11, 47.55}}, {{"highway", "tertiary"}, {"name", "Hegyfői út"}});
  osm.Way({{19.11, 47.55}, {19.115, 47.555}, {19.12, 47.556}}, {{"highway", "residential"}, {"name", "Kilátó utca"}});
  Addresses(osm, {19.11, 47.55}, {19.12, 47.556}, "Kilátó utca", "2022", "Hegyfő", 5);
  osm.Way({{19.11, 47.55}, {19.105, 47.556}}, {{"highway", "residential"}, {"name", "Hegyi út"}});

  // A track through the forest, a parking lot with its aisle, a service road.
  osm.Way({{18.98, 47.5012}, {18.975, 47.53}, {18.99, 47.55}}, {{"highway", "track"}, {"name", "Erdei út"}});
  osm.Way({{19.0535, 47.4952}, {19.0535, 47.4965}, {19.0555, 47.4965}}, {{"highway", "service"}, {"service", "parking_aisle"}});
  osm.Closed(Box(19.053, 47.4958, 19.056, 47.4972), {{"amenity", "parking"}, {"name", "Piac parkoló"}});

  // Places.
  osm.Node({19.0505, 47.5027}, {{"place", "town"}, {"name", town}, {"name:en", "Koszirt"}, {"name:de", "Steinfels"}, {"name:hu", town}});
  osm.Node({18.9880, 47.4580}, {{"place", "village"}, {"name", "Diósűr"}});
  osm.Node({19.1120, 47.5530}, {{"place", "village"}, {"name", "Hegyfő"}});
  osm.Node({19.0550, 47.4960}, {{"place", "suburb"}, {"name", "Újtelep"}});
  osm.Node({19.0300, 47.4400}, {{"place", "hamlet"}, {"name", "Kisrét"}});

  // The river Duna with its surface, and the lake Nagy-tó with an island (a multipolygon).
  osm.Way({{19.07, 47.40}, {19.07, 47.46}, {19.07, 47.5012}, {19.07, 47.515}, {19.07, 47.60}},
          {{"waterway", "river"}, {"name", "Duna"}, {"name:en", "Danube"}, {"name:de", "Donau"}});
  osm.Closed(Box(19.068, 47.40, 19.072, 47.60), {{"natural", "water"}, {"water", "river"}, {"name", "Duna"}});
  // The lake's rings are untagged ways. The multipolygon relation carries the tags, with the
  // larger ring as outer and the smaller as inner.
  long const lakeOuter = osm.Closed(Ring({19.02, 47.53}, 0.012, 0.008, 16), {});
  long const lakeIsland = osm.Closed(Ring({19.02, 47.53}, 0.003, 0.002, 8), {});
  osm.Relation({{"way", lakeOuter, "outer"}, {"way", lakeIsland, "inner"}},
               {{"type", "multipolygon"}, {"natural", "water"}, {"name", "Nagy-tó"}});
  osm.Node({19.02, 47.53}, {{"place", "islet"}, {"name", "Madár-sziget"}});

  // Forests, a park, grass, a cemetery, residential land, an industrial estate, buildings.
  osm.Closed(Box(18.96, 47.52, 19.00, 47.56), {{"landuse", "forest"}, {"name", "Öreg-erdő"}});
  osm.Closed(Box(19.10, 47.56, 19.12, 47.575), {{"natural", "wood"}});
  osm.Closed(Box(19.0475, 47.5015, 19.0495, 47.5039), {{"leisure", "park"}, {"name", "Szabadság tér"}});
  osm.Closed(Box(19.0575, 47.4955, 19.0610, 47.4985), {{"landuse", "cemetery"}});
  osm.Closed(Box(19.0415, 47.5080, 19.0470, 47.5110), {{"landuse", "grass"}});
  osm.Closed(Box(19.043, 47.4945, 19.057, 47.5080), {{"landuse", "residential"}});
  osm.Closed(Box(18.982, 47.450, 18.996, 47.463), {{"landuse", "residential"}});
  osm.Closed(Box(19.104, 47.548, 19.122, 47.558), {{"landuse", "residential"}});
  osm.Closed(Box(19.025, 47.485, 19.038, 47.494), {{"landuse", "industrial"}, {"name", "Ipari park"}});
  osm.Closed(Box(19.0443, 47.5044, 19.0452, 47.5050),
             {{"building", "yes"}, {"addr:street", "Bükk utca"}, {"addr:housenumber", "21"}, {"addr:postcode", "2000"}, {"addr:city", town}});
  osm.Closed(Box(19.0503, 47.4985, 19.0512, 47.4991), {{"building", "church"}, {"amenity", "place_of_worship"}, {"religion", "christian"}, {"name", "Szent István templom"}});

  // The railway and its station; the town border.
  osm.Way({{18.96, 47.48}, {19.0, 47.4875}, {19.04, 47.493}, {19.09, 47.506}, {19.13, 47.52}}, {{"railway", "rail"}, {"name", "Kőszirti vasútvonal"}});
  osm.Node({19.0395, 47.4935}, {{"railway", "station"}, {"name", "Kőszirt vasútállomás"}});
  osm.Closed(Box(19.040, 47.490, 19.060, 47.510), {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", town}});

  // Points of interest, with names, addresses and telephone numbers.
  struct PoiDef {
    // street and number are null for points without an address. number is used only when the
    // street is not in numbered.
    double lon, lat;
    char const *k, *v, *name;
    char const *street, *number;
  };
  PoiDef const pois[] = {
      {19.0452, 47.5015, "amenity", "restaurant", "Aranyhal vendéglő", "Dózsa György út", "3"},
      {19.0482, 47.5009, "amenity", "cafe", "Őrség kávézó", "Dózsa György út", "8"},
      {19.0512, 47.5045, "amenity", "pharmacy", "Szent Rókus patika", "Petőfi Sándor utca", "11"},
      {19.0471, 47.4985, "amenity", "post_office", "Kőszirt posta", "Kossuth Lajos utca", "5"},
      {19.0486, 47.4985, "amenity", "bank", "Takarékbank", "Kossuth Lajos utca", "7"},
      {19.0487, 47.4979, "amenity", "atm", "ATM", nullptr, nullptr},
      {19.0502, 47.5015, "amenity", "townhall", "Városháza", "Dózsa György út", "9"},
      {19.0532, 47.5039, "amenity", "school", "Petőfi Sándor Általános Iskola", "Petőfi Sándor utca", "20"},
      {19.0555, 47.5045, "amenity", "police", "Rendőrkapitányság", "Petőfi Sándor utca", "31"},
      {19.0443, 47.5069, "amenity", "hospital", "Városi kórház", "Hűvös utca", "2"},
      {19.0540, 47.4955, "shop", "supermarket", "Kisbolt", "Szőlő utca", "12"},
      {19.0505, 47.5060, "tourism", "museum", "Helytörténeti múzeum", "Korzó", "6"},
      {19.0495, 47.5065, "tourism", "hotel", "Duna szálló", "Korzó", "5"},
      {19.0510, 47.5050, "amenity", "fast_food", "Lángos büfé", "Korzó", "4"},
      {19.0505, 47.5030, "amenity", "pub", "Öreg söröző", "Korzó", "2"},
      {19.0440, 47.5005, "amenity", "fuel", "MOL Kőszirt", "Dózsa György út", "2"},
      {19.0965, 47.5018, "amenity", "fuel", "Shell M0", nullptr, nullptr},
      {19.0545, 47.4975, "amenity", "marketplace", "Piac", nullptr, nullptr},
      {18.9870, 47.4555, "amenity", "place_of_worship", "Református templom", "Templom utca", "1"},
      {18.9885, 47.4575, "amenity", "restaurant", "Csárda", "Fő utca", "10"},
      {19.1130, 47.5520, "tourism", "guest_house", "Hegyfői vendégház", "Kilátó utca", "3"},
      {19.1180, 47.5570, "tourism", "viewpoint", "Kilátó", nullptr, nullptr},
      {19.0700, 47.4600, "amenity", "ferry_terminal", "Révház", nullptr, nullptr},
      {19.0300, 47.5410, "leisure", "park", "Tóparti park", nullptr, nullptr},
      {19.0880, 47.4300, "barrier", "toll_booth", "Díjfizető kapu", nullptr, nullptr},
      {19.0540, 47.5002, "amenity", "dentist", "Fogorvosi rendelő", "Dózsa György út", "14"},
      {19.0460, 47.4950, "amenity", "doctors", "Háziorvos", "Szőlő utca", "3"},
      {19.0455, 47.5042, "amenity", "library", "Városi könyvtár", "Petőfi Sándor utca", "3"},
      {19.0530, 47.5070, "amenity", "cinema", "Apolló mozi", "Hűvös utca", "9"},
      {19.0470, 47.5072, "amenity", "fire_station", "Tűzoltóság", "Hűvös utca", "4"},
      {19.0520, 47.4947, "tourism", "information", "Tourinform", "Szőlő utca", "9"},
      {19.0435, 47.4990, "amenity", "parking", "Vasúti parkoló", nullptr, nullptr},
  };
  // Streets numbered by the address nodes above keep their numbering: POIs there give their
  // street only. The villages have their own postcodes.
  std::string const numbered[] = {"Szőlő utca", "Kossuth Lajos utca", "Petőfi Sándor utca", "Hűvös utca",
                                  "Bükk utca", "Fő utca", "Rákóczi út", "Kőris utca", "Erdő utca",
                                  "Templom utca", "Kilátó utca"};
  // Telephone suffixes count up from 1001 in array order, and only POIs with a street get one, so
  // the first such POI gets 1001.
  int phone = 1001;
  for (auto const & p : pois) {
    TagList tags{{p.k, p.v}, {"name", p.name}};
    if (p.street != nullptr) {
      // Longitude decides the settlement: west of 19.0 is Diósűr with postcode 2011, east of 19.1
      // is Hegyfő with 2022, and anything between is the town with 2000.
      bool const village = p.lon < 19.0 || p.lon > 19.1;
      tags.push_back({"addr:street", p.street});
      // A house number is added only on streets that have no generated address nodes; std::find
      // compares each std::string in numbered with the C string. Because the town's column street
      // Fő utca is in numbered, the village restaurant on Fő utca also gets no number.
      if (std::find(std::begin(numbered), std::end(numbered), p.street) == std::end(numbered))
        tags.push_back({"addr:housenumber", p.number});
      tags.push_back({"addr:postcode", !village ? "2000" : p.lon < 19.0 ? "2011" : "2022"});
      tags.push_back({"addr:city", !village ? town : p.lon < 19.0 ? "Diósűr" : "Hegyfő"});
      tags.push_back({"phone", "+36 26 555 " + std::to_string(phone++)});
    }
    // Always tagged with at least a category and a name, so every POI becomes its own node.
    osm.Node({p.lon, p.lat}, tags);
  }
  return osm.Xml();
}

}  // namespace compiler
