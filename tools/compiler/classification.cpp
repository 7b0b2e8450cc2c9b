#include "tools/compiler/classification.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tools/compiler/text_convert.hpp"

namespace compiler {
namespace {

// ---------------------------------------------------------------------------------------------
// Roads. Classes come in groups of four that draw alike (style index = class / 4) and differ in
// speed and routing cost; the first class of a group is the faster (rural) stretch, the second
// the built-up one, the third the slip roads.
struct RoadRow {
  char const * highway;
  std::uint8_t rural;
  std::uint8_t builtUp;
  std::uint16_t roadType;  // road word bits 3-6
  std::uint16_t extraWord;
  bool overview;
  bool impliedOneway;
};

constexpr std::array kRoadTable = {
    // Motorways: class 1 (95 km/h, the cheapest class a road header can hold) outside towns, 2
    // (75) through them; plain road type so that dual carriageways get no one-way arrows;
    // drawn in the motorway style.
    RoadRow{"motorway", 1, 2, 0, 0, true, true},
    // Slip roads keep the motorway colour but the 65 km/h class 3.
    RoadRow{"motorway_link", 3, 3, 0, 0, true, true},
    // Trunk roads are the main roads: group 4-7 (90 / 75 km/h) drawn as "Főút".
    RoadRow{"trunk", 4, 5, kRoadTypeStreet, 0, true, false},
    // Their links take class 6 (55 km/h, a secondary class that draws narrower).
    RoadRow{"trunk_link", 6, 6, kRoadTypeStreet, 0, true, false},
    // Primary roads: group 8-11 (75 km/h) drawn as important roads ("Fontos út").
    RoadRow{"primary", 8, 9, kRoadTypeStreet, 0, true, false},
    RoadRow{"primary_link", 10, 10, kRoadTypeStreet, 0, true, false},
    // Secondary roads: group 12-15 (75 km/h).
    RoadRow{"secondary", 12, 13, kRoadTypeStreet, 0, true, false},
    RoadRow{"secondary_link", 14, 14, kRoadTypeStreet, 0, true, false},
    // Tertiary roads are the local roads ("Helyi út"): 16 (70) rural, 17 (60) built-up.
    RoadRow{"tertiary", 16, 17, kRoadTypeStreet, 0, false, false},
    RoadRow{"tertiary_link", 18, 18, kRoadTypeStreet, 0, false, false},
    // Residential streets share the local-street style at 35 km/h (class 18), living streets
    // at 30 km/h (19).
    RoadRow{"residential", 18, 18, kRoadTypeStreet, 0, false, false},
    RoadRow{"living_street", 19, 19, kRoadTypeStreet, 0, false, false},
    // Unclassified roads connect villages: group 20-23 ("Helyi összekötő", 50 km/h).
    RoadRow{"unclassified", 20, 21, kRoadTypeStreet, 0, false, false},
    // A road of unknown type: 30 km/h so that the router prefers known roads.
    RoadRow{"road", 22, 22, kRoadTypeStreet, 0, false, false},
    // Service roads: class 28 (20 km/h), the grey "helyi út" style.
    RoadRow{"service", 28, 28, kRoadTypeStreet, 0, false, false},
    // Tracks: class 29 (10 km/h) with road word bit 7, which draws them as dirt roads and
    // makes the router avoid them.
    RoadRow{"track", 29, 29, kRoadTypeStreet, kRoadWordTrack, false, false},
    // Pedestrian streets: class 30 and road type 9, drawn as "Sétálóutca" and left out of car
    // routing by the router's road filter.
    RoadRow{"pedestrian", 30, 30, kRoadTypePedestrian, 0, false, false},
};

// Ferries take class 26 (25 km/h) with road word bit 0: drawn as "komp" and routed only when
// the user allows ferries.
constexpr std::uint8_t kFerryClass = 26;

bool BuiltUp(Tags const & tags, std::optional<int> speed) {
  for (char const * key : {"source:maxspeed", "maxspeed:type", "zone:maxspeed"}) {
    if (char const * v = tags.Get(key)) {
      if (std::strstr(v, "urban") != nullptr && std::strstr(v, "rural") == nullptr) return true;
      if (std::strstr(v, "rural") != nullptr || std::strstr(v, "motorway") != nullptr)
        return false;
    }
  }
  return speed && *speed <= 50;
}

bool IsNo(char const * v) {
  return v != nullptr && (std::strcmp(v, "no") == 0 || std::strcmp(v, "private") == 0);
}

}  // namespace

std::optional<int> ParseMaxSpeed(std::string_view text) {
  if (text == "walk") return 10;
  int value = 0;
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || value <= 0 || value > 300) return std::nullopt;
  std::string_view const rest(end, text.data() + text.size() - end);
  if (rest.find("mph") != std::string_view::npos) value = static_cast<int>(value * 1.609 + 0.5);
  return value;
}

std::optional<RoadStyle> ClassifyRoad(Tags const & tags) {
  RoadStyle style;
  char const * highway = tags.Get("highway");
  bool impliedOneway = false;
  std::optional<int> speed;
  if (char const * v = tags.Get("maxspeed")) speed = ParseMaxSpeed(v);
  if (tags.Is("route", "ferry")) {
    style.roadClass = kFerryClass;
    style.roadWord = kRoadWordFerry | (kRoadTypeStreet << kRoadTypeShift);
  } else {
    if (highway == nullptr) return std::nullopt;
    RoadRow const * row = nullptr;
    for (auto const & r : kRoadTable)
      if (std::strcmp(r.highway, highway) == 0) row = &r;
    if (row == nullptr) return std::nullopt;
    if (tags.Is("area", "yes")) return std::nullopt;  // squares are areas, not roads
    style.roadClass = BuiltUp(tags, speed) ? row->builtUp : row->rural;
    style.roadWord = static_cast<std::uint16_t>((row->roadType << kRoadTypeShift) | row->extraWord);
    // Parking aisles draw in the parking style (road type 3).
    if (tags.Is("service", "parking_aisle"))
      style.roadWord = static_cast<std::uint16_t>(kRoadTypeParking << kRoadTypeShift);
    style.overview = row->overview;
    impliedOneway = row->impliedOneway;
  }
  if (tags.Is("toll", "yes")) style.roadWord |= kRoadWordToll;
  if (tags.Has("bridge") && !tags.Is("bridge", "no")) style.raised = true;
  if (speed) style.speedTens = static_cast<std::uint8_t>(std::min(15, (*speed + 5) / 10));

  char const * oneway = tags.Get("oneway");
  if (tags.Is("junction", "roundabout") || tags.Is("junction", "circular")) impliedOneway = true;
  if (oneway != nullptr && (std::strcmp(oneway, "yes") == 0 || std::strcmp(oneway, "1") == 0 ||
                            std::strcmp(oneway, "true") == 0)) {
    style.direction = kDirectionForward;
  } else if (oneway != nullptr && std::strcmp(oneway, "-1") == 0) {
    style.direction = kDirectionForward;
    style.reverse = true;
  } else if (oneway == nullptr && impliedOneway) {
    style.direction = kDirectionForward;
  }
  // Roads closed to cars stay on the map but out of the route graph.
  if (IsNo(tags.Get("motor_vehicle")) || IsNo(tags.Get("motorcar")) ||
      IsNo(tags.Get("vehicle")) || tags.Is("access", "no"))
    style.direction = kDirectionClosed;
  return style;
}

// ---------------------------------------------------------------------------------------------
// Areas and lines. Layers give the drawing order: land use first, then green areas, water,
// islands, buildings, and lines on top.
namespace {

struct AreaRow {
  char const * key;
  char const * value;  // nullptr: any value
  std::uint16_t featureClass;
  int layer;
  bool water;
  bool overview;
};

constexpr std::array kAreaTable = {
    // Lakes, ponds and reservoirs: "Tó" (42), light blue fill; big ones reach the overview.
    AreaRow{"natural", "water", 42, 40, true, true},
    AreaRow{"landuse", "reservoir", 42, 40, true, true},
    AreaRow{"landuse", "basin", 43, 40, true, false},
    // The surface of a wide river: "Folyó-1" (38), drawn at more levels than a lake.
    AreaRow{"waterway", "riverbank", 38, 41, true, true},
    // Forests: "Erdő" (165) with its tree pattern.
    AreaRow{"landuse", "forest", 165, 20, false, true},
    AreaRow{"natural", "wood", 165, 20, false, true},
    // Parks and gardens: "Park" (164).
    AreaRow{"leisure", "park", 164, 22, false, false},
    AreaRow{"leisure", "garden", 164, 22, false, false},
    // Grass of every kind: "Füves terület" (166).
    AreaRow{"landuse", "grass", 166, 21, false, false},
    AreaRow{"landuse", "meadow", 166, 21, false, false},
    AreaRow{"landuse", "village_green", 166, 21, false, false},
    AreaRow{"natural", "grassland", 166, 21, false, false},
    AreaRow{"natural", "heath", 166, 21, false, false},
    AreaRow{"leisure", "golf_course", 166, 21, false, false},
    // Cemeteries: "Temető" (167).
    AreaRow{"landuse", "cemetery", 167, 23, false, false},
    AreaRow{"amenity", "grave_yard", 167, 23, false, false},
    // Built-up land: residential as "BuiltupArea" (187, pale), shops and offices as
    // "beépített terület" (169).
    AreaRow{"landuse", "residential", 187, 10, false, false},
    AreaRow{"landuse", "commercial", 169, 11, false, false},
    AreaRow{"landuse", "retail", 169, 11, false, false},
    // Industry and railway land: "Ipari létesítmény" (171, hatched).
    AreaRow{"landuse", "industrial", 171, 12, false, false},
    AreaRow{"landuse", "railway", 171, 12, false, false},
    // Islands: "Sziget" (182).
    AreaRow{"place", "island", 182, 45, false, false},
    AreaRow{"place", "islet", 182, 45, false, false},
    // Pedestrian squares: "Tér" (163).
    AreaRow{"highway", "pedestrian", 163, 30, false, false},
    AreaRow{"place", "square", 163, 30, false, false},
    // Buildings: "beépített terület" (170, brown), drawn only at street scales.
    AreaRow{"building", nullptr, 170, 50, false, false},
};

struct LineRow {
  char const * key;
  char const * value;
  std::uint16_t featureClass;
  bool overview;
};

constexpr std::array kLineTable = {
    // Rivers "Folyó" (33), canals "Csatorna" (35), streams "Patak" (36), ditches and drains
    // "Egyéb patak" (37).
    LineRow{"waterway", "river", 33, true},
    LineRow{"waterway", "canal", 35, false},
    LineRow{"waterway", "stream", 36, false},
    LineRow{"waterway", "ditch", 37, false},
    LineRow{"waterway", "drain", 37, false},
    // Main railways "Vasútvonal" (49, dashed), light and narrow-gauge railways in the suburban
    // train colour "HÉV" (50), tramways (51, only at street scales).
    LineRow{"railway", "rail", 49, true},
    LineRow{"railway", "light_rail", 50, false},
    LineRow{"railway", "narrow_gauge", 50, false},
    LineRow{"railway", "tram", 51, false},
};

}  // namespace

std::optional<AreaStyle> ClassifyArea(Tags const & tags) {
  if (tags.Is("area", "no")) return std::nullopt;
  for (auto const & row : kAreaTable) {
    char const * v = tags.Get(row.key);
    if (v == nullptr || (row.value != nullptr && std::strcmp(v, row.value) != 0)) continue;
    if (row.value == nullptr && std::strcmp(v, "no") == 0) continue;
    if (std::strcmp(row.key, "highway") == 0 && !tags.Is("area", "yes")) continue;
    // natural=water with water=river is the surface of a river.
    if (row.featureClass == 42 && tags.Is("water", "river")) return AreaStyle{38, 41, true, true};
    return AreaStyle{row.featureClass, row.layer, row.water, row.overview};
  }
  return std::nullopt;
}

std::optional<AreaStyle> ClassifyLine(Tags const & tags) {
  if (tags.Has("tunnel") && !tags.Is("tunnel", "no") && tags.Has("railway")) return std::nullopt;
  for (auto const & row : kLineTable)
    if (tags.Is(row.key, row.value)) return AreaStyle{row.featureClass, kLayerLines, false, row.overview};
  // Administrative borders: countries "Államhatár" (65), regions and counties "Megyehatár"
  // (66), towns "Városhatár" (144), anything finer "Egyéb határ" (67).
  if (tags.Is("boundary", "administrative")) {
    int level = 0;
    if (char const * v = tags.Get("admin_level")) level = std::atoi(v);
    if (level <= 0 || level > 11) return std::nullopt;
    if (level <= 2) return AreaStyle{65, kLayerLines + 1, false, true};
    if (level <= 6) return AreaStyle{66, kLayerLines + 1, false, true};
    if (level <= 8) return AreaStyle{144, kLayerLines + 1, false, false};
    return AreaStyle{67, kLayerLines + 1, false, false};
  }
  return std::nullopt;
}

// A hole in water is an island; a hole in land use shows the plain map ground, which the
// pale "területszinezés" (176) matches best.
std::uint16_t HoleClass(AreaStyle const & outer) { return outer.water ? 182 : 176; }

// ---------------------------------------------------------------------------------------------
// Points. Type numbers count the type rows of the POI type table (1 = restaurant 0x1101 ...
// 216 = oil field 0x5408).
namespace {

constexpr std::array<std::uint16_t, 216> kTypeCodes = {
    0x1101, 0x1102, 0x1103, 0x1104, 0x1105, 0x1106, 0x1107, 0x1108, 0x1109, 0x1201, 0x1202,
    0x1203, 0x1204, 0x1205, 0x1206, 0x1207, 0x1208, 0x1209, 0x120A, 0x120B, 0x120C, 0x120D,
    0x120E, 0x1301, 0x1302, 0x1303, 0x1304, 0x1305, 0x1306, 0x1307, 0x1308, 0x1401, 0x1402,
    0x1403, 0x1404, 0x1405, 0x1406, 0x1407, 0x1408, 0x1409, 0x140A, 0x1501, 0x1502, 0x1503,
    0x1504, 0x1601, 0x1602, 0x1603, 0x1604, 0x1605, 0x1606, 0x1607, 0x2101, 0x2102, 0x2103,
    0x2104, 0x2105, 0x2106, 0x2107, 0x2108, 0x2109, 0x210A, 0x210B, 0x210C, 0x210D, 0x210E,
    0x210F, 0x2110, 0x2201, 0x2202, 0x2203, 0x2204, 0x2205, 0x2206, 0x2207, 0x2301, 0x2302,
    0x2303, 0x2401, 0x2402, 0x2403, 0x2404, 0x2405, 0x2501, 0x2503, 0x2504, 0x2505, 0x2506,
    0x2507, 0x2508, 0x2509, 0x250A, 0x250B, 0x250C, 0x3102, 0x3103, 0x3104, 0x3105, 0x3106,
    0x3107, 0x3201, 0x3202, 0x3203, 0x3204, 0x3205, 0x3206, 0x3207, 0x3301, 0x3302, 0x3304,
    0x3305, 0x3306, 0x3307, 0x3308, 0x3309, 0x330A, 0x330B, 0x330C, 0x330D, 0x330E, 0x330F,
    0x3310, 0x3311, 0x3312, 0x3313, 0x3314, 0x3315, 0x3316, 0x3401, 0x3402, 0x3403, 0x3404,
    0x3405, 0x3406, 0x3407, 0x3408, 0x3409, 0x4101, 0x4102, 0x4103, 0x4104, 0x4105, 0x4106,
    0x4107, 0x4108, 0x4109, 0x4201, 0x4202, 0x4203, 0x4204, 0x4205, 0x4206, 0x4207, 0x4302,
    0x4303, 0x4304, 0x4401, 0x4402, 0x4403, 0x4501, 0x4502, 0x4503, 0x4504, 0x4505, 0x4601,
    0x4602, 0x4603, 0x4604, 0x4605, 0x4606, 0x4607, 0x4608, 0x5101, 0x5102, 0x5103, 0x5104,
    0x5105, 0x5107, 0x5108, 0x510A, 0x510B, 0x510C, 0x510D, 0x510E, 0x510F, 0x5110, 0x5111,
    0x5112, 0x5113, 0x5114, 0x5117, 0x5118, 0x5201, 0x5202, 0x5203, 0x5204, 0x5205, 0x5206,
    0x5207, 0x5208, 0x5209, 0x5301, 0x5302, 0x5303, 0x5304, 0x5305, 0x5306, 0x5307, 0x5401,
    0x5402, 0x5403, 0x5404, 0x5405, 0x5406, 0x5407, 0x5408};

struct PoiRow {
  char const * key;
  char const * value;
  std::uint16_t code;
};

// The first matching row wins, so specific rows come before general ones.
constexpr std::array kPoiTable = {
    PoiRow{"cuisine", "pizza", 0x1103},          // pizzerias before restaurants
    PoiRow{"amenity", "restaurant", 0x1101},
    PoiRow{"amenity", "food_court", 0x1102},
    PoiRow{"amenity", "cafe", 0x1104},
    PoiRow{"amenity", "bar", 0x1105},
    PoiRow{"amenity", "pub", 0x1106},
    PoiRow{"amenity", "biergarten", 0x1106},
    PoiRow{"amenity", "fast_food", 0x1107},
    PoiRow{"shop", "confectionery", 0x1108},
    PoiRow{"amenity", "ice_cream", 0x1108},
    PoiRow{"craft", "winery", 0x1109},
    PoiRow{"amenity", "cinema", 0x1201},
    PoiRow{"amenity", "theatre", 0x1202},
    PoiRow{"tourism", "theme_park", 0x1204},
    PoiRow{"tourism", "zoo", 0x1205},
    PoiRow{"amenity", "community_centre", 0x1206},
    PoiRow{"amenity", "nightclub", 0x1207},
    PoiRow{"amenity", "internet_cafe", 0x120A},
    PoiRow{"amenity", "casino", 0x120D},
    PoiRow{"leisure", "bowling_alley", 0x120E},
    PoiRow{"tourism", "museum", 0x1301},
    PoiRow{"amenity", "library", 0x1302},
    PoiRow{"amenity", "arts_centre", 0x1303},
    PoiRow{"tourism", "gallery", 0x1306},
    PoiRow{"historic", "monument", 0x1308},
    PoiRow{"historic", "castle", 0x1308},
    PoiRow{"historic", "memorial", 0x1308},
    PoiRow{"leisure", "fitness_centre", 0x1401},
    PoiRow{"leisure", "sports_centre", 0x1402},
    PoiRow{"leisure", "swimming_pool", 0x1403},
    PoiRow{"amenity", "swimming_pool", 0x1403},
    PoiRow{"leisure", "stadium", 0x1406},
    PoiRow{"leisure", "ice_rink", 0x1409},
    PoiRow{"shop", "hairdresser", 0x1502},
    PoiRow{"shop", "beauty", 0x1503},
    PoiRow{"amenity", "parking", 0x2101},
    PoiRow{"highway", "rest_area", 0x2103},
    PoiRow{"aeroway", "aerodrome", 0x2104},
    PoiRow{"highway", "motorway_junction", 0x2106},
    PoiRow{"amenity", "ferry_terminal", 0x2107},
    PoiRow{"amenity", "taxi", 0x2108},
    PoiRow{"railway", "station", 0x210A},
    PoiRow{"railway", "halt", 0x210A},
    PoiRow{"leisure", "marina", 0x210B},
    PoiRow{"highway", "bus_stop", 0x210C},
    PoiRow{"barrier", "toll_booth", 0x210D},
    PoiRow{"barrier", "border_control", 0x210E},
    PoiRow{"aeroway", "helipad", 0x210F},
    PoiRow{"mountain_pass", "yes", 0x2110},
    PoiRow{"tourism", "hotel", 0x2201},
    PoiRow{"tourism", "hostel", 0x2202},
    PoiRow{"tourism", "camp_site", 0x2203},
    PoiRow{"tourism", "caravan_site", 0x2204},
    PoiRow{"tourism", "motel", 0x2206},
    PoiRow{"tourism", "guest_house", 0x2207},
    PoiRow{"tourism", "information", 0x2301},
    PoiRow{"shop", "travel_agency", 0x2302},
    PoiRow{"amenity", "car_rental", 0x2303},
    PoiRow{"shop", "car_repair", 0x2404},
    PoiRow{"shop", "car_parts", 0x2405},
    PoiRow{"amenity", "fuel", 0x2501},
    PoiRow{"shop", "department_store", 0x3103},
    PoiRow{"shop", "mall", 0x3104},
    PoiRow{"amenity", "marketplace", 0x3105},
    PoiRow{"shop", "greengrocer", 0x3106},
    PoiRow{"shop", "chemist", 0x3107},
    PoiRow{"shop", "kiosk", 0x3204},
    PoiRow{"shop", "newsagent", 0x3204},
    PoiRow{"shop", "mobile_phone", 0x3207},
    PoiRow{"shop", "car", 0x3301},
    PoiRow{"amenity", "atm", 0x3201},
    PoiRow{"amenity", "bureau_de_change", 0x3202},
    PoiRow{"amenity", "bank", 0x3203},
    PoiRow{"amenity", "courthouse", 0x4101},
    PoiRow{"amenity", "embassy", 0x4103},
    PoiRow{"office", "diplomatic", 0x4103},
    PoiRow{"amenity", "townhall", 0x4104},
    PoiRow{"amenity", "police", 0x4105},
    PoiRow{"amenity", "fire_station", 0x4106},
    PoiRow{"office", "government", 0x4109},
    PoiRow{"amenity", "hospital", 0x4201},
    PoiRow{"amenity", "pharmacy", 0x4202},
    PoiRow{"amenity", "clinic", 0x4205},
    PoiRow{"amenity", "doctors", 0x4205},
    PoiRow{"amenity", "veterinary", 0x4206},
    PoiRow{"amenity", "dentist", 0x4207},
    PoiRow{"amenity", "school", 0x4302},
    PoiRow{"amenity", "university", 0x4303},
    PoiRow{"amenity", "college", 0x4304},
    PoiRow{"amenity", "post_office", 0x4401},
    PoiRow{"amenity", "telephone", 0x4402},
    PoiRow{"amenity", "toilets", 0x4403},
    PoiRow{"religion", "jewish", 0x4503},        // synagogues and mosques before churches
    PoiRow{"religion", "muslim", 0x4504},
    PoiRow{"religion", "christian", 0x4502},
    PoiRow{"amenity", "place_of_worship", 0x4505},
    PoiRow{"tourism", "attraction", 0x5102},
    PoiRow{"tourism", "viewpoint", 0x510A},
    PoiRow{"tourism", "picnic_site", 0x510E},
    PoiRow{"natural", "peak", 0x510F},
    PoiRow{"amenity", "drinking_water", 0x5111},
    PoiRow{"leisure", "beach_resort", 0x5201},
    PoiRow{"natural", "beach", 0x5201},
    PoiRow{"leisure", "slipway", 0x5204},
    PoiRow{"man_made", "tower", 0x5304},
    PoiRow{"man_made", "mast", 0x5304},
    PoiRow{"landuse", "military", 0x5405},
    PoiRow{"landuse", "quarry", 0x5407},
    // Any other shop is a shop.
    PoiRow{"shop", nullptr, 0x3102},
};

// Fuel brands with their own type.
struct BrandRow {
  char const * brand;
  std::uint16_t code;
};
constexpr std::array kFuelBrands = {
    BrandRow{"MOL", 0x2503},  BrandRow{"OMV", 0x2504},   BrandRow{"Shell", 0x2505},
    BrandRow{"Aral", 0x2506}, BrandRow{"Jet", 0x2507},   BrandRow{"Agip", 0x2508},
    BrandRow{"BP", 0x2509},   BrandRow{"Esso", 0x250A},  BrandRow{"Mobil", 0x250B},
    BrandRow{"Total", 0x250C}};

bool EqualNoCase(char const * a, char const * b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

std::uint16_t MapTypeNumber(std::uint16_t typeCode) {
  for (std::size_t i = 0; i < kTypeCodes.size(); ++i)
    if (kTypeCodes[i] == typeCode) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

std::uint16_t ClassifyPoi(Tags const & tags) {
  for (auto const & row : kPoiTable) {
    char const * v = tags.Get(row.key);
    if (v == nullptr || (row.value != nullptr && std::strcmp(v, row.value) != 0)) continue;
    if (row.value == nullptr && std::strcmp(v, "no") == 0) continue;
    // Religion alone is no POI: only places of worship carry it as one.
    if (std::strcmp(row.key, "religion") == 0 && !tags.Is("amenity", "place_of_worship")) continue;
    if (std::strcmp(row.key, "cuisine") == 0 &&
        !(tags.Is("amenity", "restaurant") || tags.Is("amenity", "fast_food")))
      continue;
    std::uint16_t code = row.code;
    if (code == 0x2501) {
      char const * brand = tags.Get("brand");
      if (brand == nullptr) brand = tags.Get("operator");
      for (auto const & b : kFuelBrands)
        if (brand != nullptr && EqualNoCase(brand, b.brand)) code = b.code;
    }
    return MapTypeNumber(code);
  }
  return 0;
}

std::optional<PlaceStyle> ClassifyPlace(Tags const & tags) {
  char const * place = tags.Get("place");
  if (place == nullptr) return std::nullopt;
  std::string_view const p(place);
  bool const capital = tags.Is("capital", "yes") || tags.Is("capital", "2");
  // Capitals 165 ("Főváros"), cities 166 (large city, the county-seat style), towns 167
  // ("Város"), villages 4606, hamlets 4607 and isolated farms 4608; suburbs, quarters and
  // neighbourhoods are parts of a settlement (4605) with table-1 kinds 2, 3 and 4.
  if (capital && (p == "city" || p == "town")) return PlaceStyle{MapTypeNumber(0x4601), 1, true};
  if (p == "city") return PlaceStyle{MapTypeNumber(0x4602), 1, true};
  if (p == "town") return PlaceStyle{MapTypeNumber(0x4603), 1, true};
  if (p == "village") return PlaceStyle{MapTypeNumber(0x4606), 1, false};
  if (p == "hamlet") return PlaceStyle{MapTypeNumber(0x4607), 1, false};
  if (p == "isolated_dwelling" || p == "farm") return PlaceStyle{MapTypeNumber(0x4608), 1, false};
  if (p == "suburb" || p == "borough") return PlaceStyle{MapTypeNumber(0x4605), 2, false};
  if (p == "quarter") return PlaceStyle{MapTypeNumber(0x4605), 3, false};
  if (p == "neighbourhood") return PlaceStyle{MapTypeNumber(0x4605), 4, false};
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Languages. The codes follow the map database's language table, so each language sits in the
// character-set group whose code page holds its letters: group 1 (ISO 8859-1) for western
// languages, group 2 (ISO 8859-2) for central European ones (Hungarian "ő" and "ű" survive),
// group 3 (ISO 8859-4) for the Baltic languages, group 5 for Cyrillic, group 7 for Greek.
// Codes 1, 2, 3 and 4 stand for a name of unknown language written in the letters of group 1,
// 2, 7 and 5.
namespace {

struct LanguageRow {
  char const * osm;
  std::uint8_t code;
};

constexpr std::array kLanguages = {
    LanguageRow{"da", 16}, LanguageRow{"nl", 17}, LanguageRow{"fi", 18}, LanguageRow{"sv", 19},
    LanguageRow{"de", 20}, LanguageRow{"en", 21}, LanguageRow{"no", 22}, LanguageRow{"is", 23},
    LanguageRow{"ga", 24}, LanguageRow{"ca", 26}, LanguageRow{"es", 27}, LanguageRow{"pt", 28},
    LanguageRow{"eu", 29}, LanguageRow{"gl", 30}, LanguageRow{"lb", 31}, LanguageRow{"rm", 32},
    LanguageRow{"oc", 33}, LanguageRow{"it", 34}, LanguageRow{"br", 35}, LanguageRow{"fr", 36},
    LanguageRow{"la", 47}, LanguageRow{"pl", 64}, LanguageRow{"cs", 65}, LanguageRow{"sk", 66},
    LanguageRow{"hu", 67}, LanguageRow{"sl", 68}, LanguageRow{"hr", 69}, LanguageRow{"ro", 70},
    LanguageRow{"bs", 71}, LanguageRow{"sq", 72}, LanguageRow{"sr-Latn", 79},
    LanguageRow{"et", 80}, LanguageRow{"lv", 81}, LanguageRow{"lt", 82}, LanguageRow{"el", 96},
    LanguageRow{"ru", 112}, LanguageRow{"uk", 113}, LanguageRow{"bg", 114},
    LanguageRow{"sr", 127}};

}  // namespace

std::uint8_t LanguageCode(std::string_view osmLanguage) {
  for (auto const & row : kLanguages)
    if (osmLanguage == row.osm) return row.code;
  return 0;
}

int CharsetGroup(std::uint8_t c) {
  if (c <= 1) return 1;
  if (c == 2) return 2;
  if (c == 3) return 7;
  if (c == 4) return 5;
  if (c == 5) return 6;
  if (c == 6) return 8;
  if (c == 7) return 3;
  if ((c >= 16 && c <= 24) || (c >= 26 && c <= 36) || c == 47) return 1;
  if ((c >= 64 && c <= 72) || c == 79) return 2;
  if ((c >= 80 && c <= 82) || c == 95) return 3;
  if (c == 96 || c == 111) return 7;
  if ((c >= 112 && c <= 114) || c == 127) return 5;
  return 0;
}

std::uint8_t ScriptLanguage(std::string_view utf8) {
  // Letters decide; quotes and dashes have spellings in every code page.
  if (FitsGroup(utf8, 1, true)) return 1;
  if (FitsGroup(utf8, 2, true)) return 2;
  if (FitsGroup(utf8, 5, true)) return 4;
  if (FitsGroup(utf8, 7, true)) return 3;
  return 2;  // mixed letters: the central European page holds most of the region's names
}

}  // namespace compiler
