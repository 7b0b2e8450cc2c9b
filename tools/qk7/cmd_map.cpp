// qk7 map: the map database as the navigator sees it: its files, the cells a rectangle selects,
// and one cell decoded.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

#include "core/home_directory.hpp"
#include "core/text.hpp"
#include "mapdb/area_iterator.hpp"
#include "mapdb/extra_route_data.hpp"
#include "mapdb/grid_database.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/json.hpp"

namespace qk7 {
namespace {

using namespace mapdb;

// The VSDB folder under the home directory; here it only names the place in error messages.
std::string MapDirectory() { return core::HomeDirectory() + "VSDB/"; }

// Converts text from the code page of its charset group to UTF-8, then quotes it as a JSON string.
std::string Text(std::string_view text8, int group) {
  return JsonString(platform::ToUtf8(text8, platform::CodePageForCharsetGroup(group)));
}

// Splits on commas and needs exactly `count` numbers: "47.5,19" with count 2 gives {47.5, 19},
// while "47.5,,19" fails at the empty field and "47.5,19x" fails on the trailing character.
std::optional<std::vector<double>> ParseNumbers(std::string const & text, std::size_t count) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string field;
  while (std::getline(in, field, ',')) {
    char * end = nullptr;
    double const v = std::strtod(field.c_str(), &end);
    // strtod leaves `end` on the first unparsed character, so a field counts only when every
    // character was read and the value is neither infinite nor NaN.
    if (field.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    values.push_back(v);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// Bounds are inclusive, and latitude comes first, as in the command-line order.
bool InRange(double lat, double lon) {
  return std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0;
}

// Opens the database and succeeds only if at least one file record is marked present; otherwise it
// reports on stderr and the caller stops.
bool OpenMap(GridDatabase & db) {
  db.Open();
  bool any = false;
  for (MapFileRecord const & f : db.Collection().Files()) any |= f.present;
  if (!any) std::cerr << "qk7 map: no usable map files in " << platform::ToUtf8(MapDirectory()) << "\n";
  return any;
}

// ---------------------------------------------------------------- info

int RunInfo(Args & args) {
  bool const json = args.TakeFlag("--json");
  // --json is taken first, so after it nothing else may remain.
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("map", "map info takes no arguments");
  GridDatabase db;
  db.Open();
  auto const & files = db.Collection().Files();
  // Info fails only when no file was found at all; files that are not present are still listed, as
  // "(ignored)" or "used": false.
  if (files.empty()) {
    std::cerr << "qk7 map: no map files in " << platform::ToUtf8(MapDirectory()) << "\n";
    return kExitFailure;
  }
  if (json) std::cout << "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    MapFileRecord const & f = files[i];
    // The version appears as 0x plus 8 hex digits only when the header was read, otherwise as
    // "none".
    std::string const version = f.headerRead ? "0x" + core::FormatHex(f.version, 8) : "none";
    if (json) {
      // A comma goes before every element but the first, so the array stays valid JSON.
      std::cout << (i ? "," : "") << "\n  {\"index\": " << i << ", \"file\": " << JsonString(platform::ToUtf8(f.name))
                << ", \"version\": " << JsonString(version) << ", \"file_type\": " << f.FileType()
                << ", \"first_text\": " << JsonString(platform::ToUtf8(f.firstText))
                << ", \"second_text\": " << JsonString(platform::ToUtf8(f.secondText))
                << ", \"level_one_entries\": " << f.levelOneEntries
                << ", \"used\": " << (f.present ? "true" : "false") << "}";
    } else {
      std::cout << i << "\t" << platform::ToUtf8(f.name) << "\t" << version << "\ttype "
                << f.FileType() << "\t" << f.levelOneEntries << " entries\t"
                << platform::ToUtf8(f.firstText) << "\t" << platform::ToUtf8(f.secondText)
                << (f.present ? "" : "\t(ignored)") << "\n";
    }
  }
  if (json) std::cout << "\n]\n";
  return kExitOk;
}

// ---------------------------------------------------------------- cells

int RunCells(Args & args) {
  // Mode and set default to 0 when their options are absent.
  std::string rectText, modeText = "0", setText = "0";
  bool missing = false;
  // `missing` is shared by all three TakeOption calls, so any option given without its value ends
  // in the usage error below.
  bool const hasRect = args.TakeOption("--rect", rectText, missing);
  args.TakeOption("--mode", modeText, missing);
  args.TakeOption("--set", setText, missing);
  if (missing || !hasRect || !args.OnlyPositional() || !args.Positional().empty())
    return UsageError("map", "map cells needs --rect MINLAT,MINLON,MAXLAT,MAXLON");
  auto const r = ParseNumbers(rectText, 4);
  // Only each corner's range is checked; the order of the two corners is passed through as given.
  if (!r || !InRange((*r)[0], (*r)[1]) || !InRange((*r)[2], (*r)[3]))
    return UsageError("map", "--rect takes four numbers in degrees: MINLAT,MINLON,MAXLAT,MAXLON");
  // Mode and set are compared as exact text, so "00" or "2.0" is rejected, and the atoi below only
  // ever sees 0, 2 or 3.
  if (modeText != "0" && modeText != "2" && modeText != "3")
    return UsageError("map", "--mode takes 0, 2 or 3");
  if (setText != "0" && setText != "1") return UsageError("map", "--set takes 0 or 1");
  GridDatabase db;
  if (!OpenMap(db)) return kExitFailure;
  CQuilGridCollection & c = db.Collection();
  c.SetSelector(setText == "1" ? 1 : 0);
  // MapRect takes x (longitude) before y (latitude), so each lat,lon pair is swapped: 47,19,48,20
  // gives minX from 19, minY from 47, maxX from 20 and maxY from 48.
  MapRect const rect{DegreesToUnits((*r)[1]), DegreesToUnits((*r)[0]), DegreesToUnits((*r)[3]),
                     DegreesToUnits((*r)[2])};
  c.Select(rect, static_cast<SelectMode>(std::atoi(modeText.c_str())));
  // Each selected cell is one line: its key as 8 hex digits, its level, the index of its file and
  // its offset.
  while (auto listed = c.Next())
    std::cout << core::FormatHex(listed->key, 8) << " " << listed->level << " " << listed->fileIndex
              << " " << listed->offset << "\n";
  return kExitOk;
}

// ---------------------------------------------------------------- dump

std::string NameOr(QuilGridCell const & cell, int table, std::uint16_t index) {
  // An entry with no index prints as JSON null rather than being looked up.
  if (index == kNoIndex) return "null";
  NameText const n = EntryText(cell, table, index);
  return Text(n.text, n.group);
}

std::string LabelOr(QuilGridCell const & cell, std::uint16_t index) {
  if (index == kNoIndex) return "null";
  LabelText const l = GetLabelText(cell, index);
  return Text(l.combined.View(), l.group);
}

void DumpNames(QuilGridCell const & cell, std::ostream & out) {
  out << "  \"names\": {";
  // All four name tables are listed; the NameOr calls below read table 1 for settlements and
  // parts, 3 for postcodes and 4 for area and point names.
  for (int t = 1; t <= 4; ++t) {
    TableRef const ref = detail::TableOf(cell, t);
    out << (t > 1 ? "," : "") << "\n    \"table" << t << "\": [";
    // Without the text flag, every table prints as an empty array whatever its count says.
    for (int i = 0; i < ref.count && cell.Has(cell_flags::kText); ++i) {
      auto const raw = detail::TableEntry(cell, ref, i);
      NameText const n = EntryText(cell, t, i, kNameThisEntry);
      out << (i ? ", " : "") << "{\"text\": " << Text(n.text, n.group) << ", \"class\": " << n.nameClass
          << ", \"kind\": " << n.kind << ", \"link\": " << ((raw.word >> 6) & 3) << "}";
    }
    out << "]";
  }
  out << ",\n    \"labels\": [";
  for (int i = 0; i < cell.textHeader.labels.count && cell.Has(cell_flags::kText); ++i) {
    auto const raw = detail::TableEntry(cell, cell.textHeader.labels, i);
    LabelText const l = GetLabelText(cell, i);
    // The label's own raw string is printed beside its resolved name, companion and combined text.
    out << (i ? ", " : "") << "{\"text\": " << Text(detail::EntryString(cell, raw.word), l.group)
        << ", \"mode\": " << l.mode << ", \"name\": " << Text(l.name, l.group)
        << ", \"companion\": " << Text(l.companion, l.group)
        << ", \"combined\": " << Text(l.combined.View(), l.group) << "}";
  }
  out << "]\n  }";
}

void DumpRoads(QuilGridCell const & cell, std::ostream & out) {
  out << "  \"roads\": [";
  RoadIterator it;
  RoadRecord road;
  // Scratch buffer for the road's shape points; only the first shapeCount entries are printed.
  std::vector<MapPoint> shape(8192);
  bool first = true;
  // If Begin fails the cell has no roads to list, and an empty array is written.
  if (it.Begin(cell)) {
    while (it.Next(road, shape)) {
      out << (first ? "" : ",") << "\n    {\"group\": " << road.group << ", \"class\": " << road.RoadClass()
          << ", \"direction\": " << road.Direction() << ", \"road_word\": " << road.roadWordD
          << ", \"street\": " << LabelOr(cell, road.streetLabel)
          << ", \"number\": " << LabelOr(cell, road.roadNumberLabel) << ",\n     \"nodes\": [";
      first = false;
      for (int i = 0; i < road.nodeCount; ++i)
        out << (i ? ", " : "") << "{\"index\": " << road.nodes[i].index << ", \"x\": " << road.nodes[i].position.x
            << ", \"y\": " << road.nodes[i].position.y << ", \"length_m\": "
            << (i + 1 < road.nodeCount ? road.nodes[i].lengthM : 0) << "}";
      out << "],\n     \"shape\": [";
      for (std::uint32_t i = 0; i < road.shapeCount; ++i)
        out << (i ? ", " : "") << "[" << shape[i].x << ", " << shape[i].y << "]";
      out << "],\n     \"segments\": [";
      // There are nodeCount - 1 segments, one between each pair of neighbouring nodes.
      for (int i = 0; i + 1 < road.nodeCount; ++i) {
        RoadSegment const & s = road.segments[i];
        out << (i ? ", " : "") << "{\"speed\": " << s.speedKmh << ", \"e\": " << int{s.e} << ", \"f\": " << int{s.f}
            << ", \"left_zip\": " << NameOr(cell, 3, s.leftZip) << ", \"right_zip\": " << NameOr(cell, 3, s.rightZip)
            << ", \"left_settlement\": " << NameOr(cell, 1, s.leftSettlement)
            << ", \"right_settlement\": " << NameOr(cell, 1, s.rightSettlement)
            << ", \"left_part\": " << NameOr(cell, 1, s.leftPart)
            << ", \"right_part\": " << NameOr(cell, 1, s.rightPart)
            << ", \"road_number\": " << LabelOr(cell, s.roadNumber) << "}";
      }
      // An invalid side prints null; otherwise the side prints [number, tag] pairs, for example
      // count 2 gives "[[12, 0], [14, 0]]".
      auto side = [&](HouseNumberSide const & h) {
        if (!h.valid) return std::string("null");
        std::string s = "[";
        for (int i = 0; i < h.count; ++i)
          s += (i ? ", [" : "[") + std::to_string(h.values[i].number) + ", " + std::to_string(h.values[i].tag) + "]";
        return s + "]";
      };
      out << "],\n     \"house_numbers\": {\"left\": " << side(road.left) << ", \"right\": " << side(road.right) << "}}";
    }
  }
  out << "\n  ]";
}

void DumpAreas(QuilGridCell const & cell, std::ostream & out) {
  out << "  \"areas\": [";
  AreaIterator it;
  AreaRecord area;
  // Scratch buffer for an area's outline; only the first pointCount entries are printed.
  std::vector<MapPoint> points(65536);
  bool first = true;
  if (it.Begin(cell)) {
    while (it.Decode(area, points)) {
      // Every area prints three names, each looked up in table 4 or printed as null.
      out << (first ? "" : ",") << "\n    {\"class\": " << area.featureClass << ", \"names\": ["
          << NameOr(cell, 4, area.names[0]) << ", " << NameOr(cell, 4, area.names[1]) << ", "
          << NameOr(cell, 4, area.names[2]) << "], \"value\": " << area.value << ", \"points\": [";
      first = false;
      for (std::uint32_t i = 0; i < area.pointCount; ++i)
        out << (i ? ", " : "") << "[" << points[i].x << ", " << points[i].y << "]";
      out << "]}";
    }
  }
  out << "\n  ]";
}

void DumpPoints(QuilGridCell const & cell, std::ostream & out) {
  out << "  \"points\": [";
  PointIterator it;
  PointRecord p;
  bool first = true;
  if (it.Begin(cell)) {
    while (it.Decode(p)) {
      // Text stored inline with the point wins; only an empty inline text falls back to the name
      // table.
      auto inlineOr = [&](PointText const & text, int table, std::uint16_t index) {
        return text.Empty() ? NameOr(cell, table, index) : Text(text.View(), p.group);
      };
      std::string phones, texts;
      // Empty phone fields are skipped, and the rest are joined into the JSON array without a
      // trailing comma.
      for (PointText const * t : {&p.phone1, &p.phone2})
        if (!t->Empty()) phones += (phones.empty() ? "" : ", ") + Text(t->View(), p.group);
      for (PointText const * t : {&p.text2, &p.text3, &p.zipText})
        if (!t->Empty()) texts += (texts.empty() ? "" : ", ") + Text(t->View(), p.group);
      // The street works the same way: inline text first, otherwise the label index.
      std::string const street = p.streetText.Empty() ? LabelOr(cell, p.street) : Text(p.streetText.View(), p.group);
      out << (first ? "" : ",") << "\n    {\"x\": " << p.position.x << ", \"y\": " << p.position.y
          << ", \"p\": " << p.p << ", \"q\": " << p.q << ", \"type\": "
          << (p.type == kNoIndex ? std::string("null") : std::to_string(p.type))
          << ", \"settlement\": " << NameOr(cell, 1, p.settlement) << ", \"part\": " << NameOr(cell, 1, p.part)
          << ", \"zip\": " << NameOr(cell, 3, p.zip) << ", \"name\": " << inlineOr(p.name, 4, p.name1)
          << ", \"name2\": " << inlineOr(p.secondName, 4, p.name2) << ", \"street\": " << street
          << ", \"house_number\": " << (p.houseNumber.Empty() ? "null" : Text(p.houseNumber.View(), p.group))
          << ", \"phones\": [" << phones << "], \"texts\": [" << texts << "]}";
      first = false;
    }
  }
  out << "\n  ]";
}

void DumpCell(QuilGridCell const & cell, std::ostream & out) {
  // The key is quoted as 8 hex digits, since JSON numbers would lose the hex form.
  out << "{\n  \"key\": \"" << core::FormatHex(cell.key, 8) << "\", \"center\": [" << cell.header.centerX
      << ", " << cell.header.centerY << "], \"half_size\": " << int{cell.header.halfSize}
      << ", \"step\": " << int{cell.header.step} << ",\n  \"rect\": [" << cell.rect.minX << ", "
      << cell.rect.minY << ", " << cell.rect.maxX << ", " << cell.rect.maxY << "], \"languages\": [";
  // The eight language bytes print as numbers; int{} keeps them from printing as characters.
  for (std::size_t i = 0; i < 8; ++i) out << (i ? ", " : "") << int{cell.textHeader.languages[i]};
  out << "], \"bytes\": " << cell.bytesAllocated << ",\n";
  // The sections are joined by ",\n" so the whole cell forms one JSON object.
  DumpNames(cell, out);
  out << ",\n";
  DumpRoads(cell, out);
  out << ",\n";
  DumpAreas(cell, out);
  out << ",\n";
  DumpPoints(cell, out);
  // Turn rules and border nodes are decoded separately from the roads, from the same cell.
  ExtraRouteData const extra = DecodeExtraRouteData(cell);
  out << ",\n  \"turn_rules\": [";
  for (std::size_t i = 0; i < extra.rules.size(); ++i)
    out << (i ? ", " : "") << "[" << extra.rules[i].a << ", " << extra.rules[i].b << ", " << extra.rules[i].c << "]";
  out << "],\n  \"border_nodes\": " << extra.borderNodes << "\n}\n";
}

int RunDump(Args & args) {
  // --json is accepted and ignored: dump always writes JSON.
  args.TakeFlag("--json");
  std::string atText, levelText = "2";
  bool missing = false;
  bool const hasAt = args.TakeOption("--at", atText, missing);
  args.TakeOption("--level", levelText, missing);
  if (missing || !args.OnlyPositional()) return UsageError("map");
  auto const & pos = args.Positional();
  // Exactly one of KEY and --at is required: both give true == true, neither gives false == false,
  // and either case is rejected.
  if (hasAt == (pos.size() == 1) || pos.size() > 1)
    return UsageError("map", "map dump takes a KEY or --at LAT,LON");
  // --level is checked even with a KEY, but the key's own level replaces it further down.
  if (levelText != "2" && levelText != "3") return UsageError("map", "--level takes 2 or 3");
  // "3" selects kLevelOverview; the default "2" selects kLevelDetailed.
  int level = levelText == "3" ? kLevelOverview : kLevelDetailed;
  MapPoint at{};
  std::optional<std::uint32_t> wantKey;
  if (hasAt) {
    auto const ll = ParseNumbers(atText, 2);
    if (!ll || !InRange((*ll)[0], (*ll)[1])) return UsageError("map", "--at takes LAT,LON in degrees");
    // Longitude becomes x and latitude becomes y.
    at = {DegreesToUnits((*ll)[1]), DegreesToUnits((*ll)[0])};
  } else {
    std::string const & k = pos[0];
    // At most 8 hex digits, so the value fits the 32-bit key.
    if (k.empty() || k.size() > 8 || k.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return UsageError("map", "KEY is up to 8 hexadecimal digits");
    wantKey = core::ParseHex(k);
    level = KeyLevel(*wantKey);
    // The fine indices taken from the key are clamped to the last tile, so the point always lands
    // inside the grid.
    at = FineTileCenter(std::min(KeyFineLatitude(*wantKey), kFineLatitudes - 1),
                        std::min(KeyFineLongitude(*wantKey), kFineLongitudes - 1));
  }
  GridDatabase db;
  if (!OpenMap(db)) return kExitFailure;
  // The point is queued for loading at the chosen level, and LoadNext below then yields the cells
  // it selects.
  db.Collection().AddPoint(at, level, false);
  // The cache is centred on a key built from the fine tile that holds the same point.
  db.Cache().SetViewCenterKey(MakeCellKey(0, 0, FineLatitudeIndex(at.y), FineLongitudeIndex(at.x)));
  while (QuilGridCell * cell = db.LoadNext()) {
    // With a KEY, cells loaded for other keys are skipped; with --at, the first cell loaded is
    // dumped.
    if (wantKey && cell->key != *wantKey) continue;
    // A cell whose header did not read cannot be dumped, so the command fails here instead of
    // printing partial JSON.
    if (!cell->Has(cell_flags::kHeader)) {
      std::cerr << "qk7 map: the cell's header does not read\n";
      return kExitFailure;
    }
    DumpCell(*cell, std::cout);
    // Only the first matching cell is printed.
    return kExitOk;
  }
  std::cerr << "qk7 map: no cell " << (wantKey ? core::FormatHex(*wantKey, 8) : std::string("there"))
            << " at level " << level << "\n";
  return kExitFailure;
}

int RunMap(Args & args) {
  auto const & p = args.Positional();
  if (p.empty()) return UsageError("map");
  // The verb is copied before `sub` is built from the remaining positionals.
  std::string const verb = p[0];
  // The verb's own options follow it.
  Args sub(std::vector<std::string>(p.begin() + 1, p.end()));
  if (verb == "info") return RunInfo(sub);
  if (verb == "cells") return RunCells(sub);
  if (verb == "dump") return RunDump(sub);
  return UsageError("map", "unknown map command '" + verb + "'");
}

QK7_COMMAND("map",
            "map info [--json]\n"
            "map cells --rect MINLAT,MINLON,MAXLAT,MAXLON [--mode 0|2|3] [--set 0|1]\n"
            "map dump KEY|--at LAT,LON [--level 2|3] --json",
            RunMap);

}  // namespace
}  // namespace qk7
