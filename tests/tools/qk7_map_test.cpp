/*
 * Runs the qk7 binary's map subcommands (info, cells, dump) against a temporary device root and
 * checks their text and JSON output and their exit statuses. The fixture encodes cells with
 * EncodeCell, centred on FineTileCenter of grid positions. It bundles them into MultiFileData and
 * writes them under the device's VSDB directory with WriteMultiFile. Each test then runs the
 * binary from the working directory with --device-root pointing at that root. Exit status 2 marks
 * bad arguments and 1 marks a missing map or cell, as the last test expects.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text.hpp"
#include "mapdb/cell_key.hpp"
#include "mapdb/map_writer.hpp"
#include "support/temp_device.hpp"

namespace {

using namespace mapdb;
using testing_support::RunCommand;
using testing_support::TempDevice;

constexpr int kLat = 1101;  // 47.625 degrees
constexpr int kLon = 1588;  // 18.5 degrees

class Qk7Map : public testing::Test {
protected:
  int Run(std::string const & args, std::string * out = nullptr) {
    std::string const cmd = "cd '" + device.WorkingDirectory().string() + "' && '" +
                            testing_support::Qk7Binary() + "' " + args + " --device-root '" +
                            device.Root().string() + "' 2>/dev/null";
    // Standard error is discarded, so `out` holds only standard output, which the tests compare
    // byte for byte.
    return RunCommand(cmd, out);
  }
  // Only the geometry of `desc` is overwritten; its blocks are kept. A failed encode is a nonfatal
  // expectation, so the test goes on with whatever bytes were produced.
  std::vector<std::byte> Cell(int lat, int lon, int level, CellData desc = {}) {
    MapPoint const c = FineTileCenter(lat, lon);
    desc.centerX = c.x;
    desc.centerY = c.y;
    // The dump test reads these back: "half_size": 2 for the detailed cell and 16 when --level 3
    // selects the overview one.
    desc.halfSize = level == kLevelOverview ? 16 : 2;
    std::vector<std::byte> bytes;
    std::string error;
    EXPECT_TRUE(EncodeCell(desc, bytes, error)) << error;
    return bytes;
  }
  void WriteMap(std::string const & name, MultiFileData const & desc) {
    // The host directory is created first; the writer is then given the device-side path of the
    // file.
    std::filesystem::create_directories(device.HostPath("Quilmar K7/VSDB"));
    std::string error;
    // A failed ASSERT here returns only from WriteMap, not from the calling test.
    ASSERT_EQ(WriteMultiFile("/Quilmar K7/VSDB/" + name, desc, error), 0) << error;
  }
  // One detailed cell with a named road, an area and a point, and a 2 x 2 grid around it.
  void WriteSampleMap() {
    CellData s;
    s.step = 2;
    TextBlockData t;
    t.languages = {2, 255, 255, 255, 255, 255, 255, 255};  // group 2: ISO 8859-2
    // Entry 2 of table 0 is the settlement that seg.leftSettlement and p.settlement refer to. The
    // dump shows it as both the left and the right settlement.
    t.tables[0] = {{"", 0, 0, 0}, {"", 0, 0, 0}, {"Sz\xE9kesfeh\xE9rv\xE1r", 0, 1, 0}};
    t.tables[2] = {{"8000", 0, 0, 0}};
    t.tables[3] = {{"Balaton", 0, 0, 0}};
    // Label 0 is the street (streetLabel = 0) and label 1 the road number (roadNumber = 1). The
    // dump splits a label at | into name and companion and puts the companion first in "combined".
    t.labels = {{"F\xF5|utca", 0, 30}, {"M7", 0, 28}};
    s.text = t;
    RouteBlockData r;
    // Local coordinates are scaled by the step of 2. Node (1000, 0) is dumped at c.x + 2000, and
    // the shape point (500, 10) at (c.x + 1000, c.y + 20).
    r.nodes = {{0, 0}, {1000, 0}, {1000, 800}};
    RoadData road;
    road.roadClass = 3;
    road.streetLabel = 0;
    road.nodes = {0, 1, 2};
    SegmentData seg;
    seg.leftSettlement = 2;
    seg.leftZip = 0;
    seg.roadNumber = 1;
    seg.speedKmh = 90;
    road.segments = {seg, seg};
    road.segments[0].shape = {{500, 10}};
    // Only the left side gets house numbers; the dump prints "right": null.
    road.left = std::vector<HouseNumber>{{1, 2}, {9, 2}, {11, 2}, {15, 2}};
    r.roads = {road};
    // The dump shows this as "turn_rules": [[0, 1, 2]] and "border_nodes": 3.
    r.extra = ExtraRouteData{3, 0, {{0, 1, 2}}};
    s.route = r;
    // Area class 7 with value 5. Name slots {0, none, none} come out as ["Balaton", null, null],
    // and its first point (0, 0) lies at the cell centre.
    s.background = std::vector<AreaData>{{7, {0, kNoIndex, kNoIndex}, 5, {{0, 0}, {100, 0}, {100, 100}}}};
    PointData p;
    p.position = {10, 20};
    p.settlement = 2;
    p.texts = {{0, 0, "Gy\xF3gyszert\xE1r"}};
    p.phones = {{9, true, 8, "3612345678"}};
    s.points = PointBlockData{{p}, 1};
    MultiFileData m;
    m.firstText = "Magyarorsz\xE1g";
    m.secondText = "v1";
    // Three detailed cells form an L around (kLat, kLon), plus one overview entry, so mode 2 lists
    // three cells.
    m.cells.push_back({kLevelDetailed, kLat, kLon, Cell(kLat, kLon, 2, s)});
    m.cells.push_back({kLevelDetailed, kLat, kLon + 1, Cell(kLat, kLon + 1, 2)});
    m.cells.push_back({kLevelDetailed, kLat + 1, kLon, Cell(kLat + 1, kLon, 2)});
    // The overview entry is stored under (kLat, kLon), but its cell is centred on the grid
    // position rounded down to a multiple of 8: 1101 & ~7 = 1096, 1588 & ~7 = 1584.
    m.cells.push_back({kLevelOverview, kLat, kLon, Cell(kLat & ~7, kLon & ~7, 3)});
    WriteMap("hu.multi", m);
  }
  TempDevice device;
};

TEST_F(Qk7Map, InfoListsEveryMapFile) {
  WriteSampleMap();
  MultiFileData old;
  old.version = 0x00010000;
  // A map with no cells and this version is still listed, marked "(ignored)" in text and not used.
  WriteMap("old.multi", old);
  std::string out;
  ASSERT_EQ(Run("map info", &out), 0);
  EXPECT_EQ(out, "0\thu.multi\t0x00020005\ttype 3\t1 entries\tMagyarorsz\xC3\xA1g\tv1\n"
                 "1\told.multi\t0x00010000\ttype 3\t0 entries\t\t\t(ignored)\n");
  ASSERT_EQ(Run("map info --json", &out), 0);
  EXPECT_NE(out.find("{\"index\": 0, \"file\": \"hu.multi\", \"version\": \"0x00020005\", "
                     "\"file_type\": 3, \"first_text\": \"Magyarorsz\xC3\xA1g\", \"second_text\": "
                     "\"v1\", \"level_one_entries\": 1, \"used\": true}"),
            std::string::npos)
      << out;
}

TEST_F(Qk7Map, CellsPrintsTheVisibleListInIterationOrder) {
  WriteSampleMap();
  std::string out;
  ASSERT_EQ(Run("map cells --rect 47.6,18.5,47.76,18.63 --mode 2", &out), 0);
  std::vector<std::string> lines;
  // The trailing newline leaves an empty last field, which is skipped.
  for (auto field : core::SplitFields(out, '\n'))
    if (!field.empty()) lines.emplace_back(field);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], core::FormatHex(MakeCellKey(0, 2, kLat, kLon), 8) + " 2 0 184");
  EXPECT_EQ(lines[1].substr(0, 8), core::FormatHex(MakeCellKey(0, 2, kLat, kLon + 1), 8));
  ASSERT_EQ(Run("map cells --rect 47.6,18.5,47.6,18.5 --mode 3 --set 1", &out), 0);
  // Eight hex digits of the key plus " 3 " make the eleven characters compared.
  EXPECT_EQ(out.substr(0, 11), core::FormatHex(MakeCellKey(0, 3, kLat, kLon), 8) + " 3 ");
  // The sea next to it: no detailed cells, so the automatic mode falls back to the overview.
  ASSERT_EQ(Run("map cells --rect 47.2,18.2,47.3,18.3", &out), 0);
  // The key is built from the unmasked (kLat, kLon), matching the overview entry's stored
  // position.
  EXPECT_EQ(out.substr(0, 11), core::FormatHex(MakeCellKey(0, 3, kLat, kLon), 8) + " 3 ");
}

TEST_F(Qk7Map, DumpDecodesOneCellAsJson) {
  WriteSampleMap();
  std::string const key = core::FormatHex(MakeCellKey(0, 2, kLat, kLon), 8);
  std::string out;
  ASSERT_EQ(Run("map dump " + key + " --json", &out), 0);
  MapPoint const c = FineTileCenter(kLat, kLon);
  std::string const expected[] = {
      "\"key\": \"" + key + "\"",
      "\"center\": [" + std::to_string(c.x) + ", " + std::to_string(c.y) + "], \"half_size\": 2, \"step\": 2",
      "\"languages\": [2, 255,",
      "{\"text\": \"F\xC5\x91|utca\", \"mode\": 30, \"name\": \"F\xC5\x91\", \"companion\": \"utca\", \"combined\": \"utca F\xC5\x91\"}",
      "\"street\": \"utca F\xC5\x91\", \"number\": \"M7\"",
      "{\"index\": 1, \"x\": " + std::to_string(c.x + 2000) + ", \"y\": " + std::to_string(c.y) + ", \"length_m\": ",
      "\"shape\": [[" + std::to_string(c.x + 1000) + ", " + std::to_string(c.y + 20) + "]]",
      "{\"speed\": 90, \"e\": 0, \"f\": 0, \"left_zip\": \"8000\", \"right_zip\": null, \"left_settlement\": \"Sz\xC3\xA9kesfeh\xC3\xA9rv\xC3\xA1r\", \"right_settlement\": \"Sz\xC3\xA9kesfeh\xC3\xA9rv\xC3\xA1r\"",
      "\"house_numbers\": {\"left\": [[1, 2], [9, 2], [11, 2], [15, 2]], \"right\": null}",
      "{\"class\": 7, \"names\": [\"Balaton\", null, null], \"value\": 5, \"points\": [[" + std::to_string(c.x) + ", " + std::to_string(c.y) + "], [",
      "\"name\": \"Gy\xC3\xB3gyszert\xC3\xA1r\"",
      "\"phones\": [\"+36(1)2345678\"]",
      "\"turn_rules\": [[0, 1, 2]],\n  \"border_nodes\": 3",
  };
  for (std::string const & e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\nin\n" << out;
  std::string at;
  // A position inside the detailed cell must give exactly the same JSON as dumping it by key.
  ASSERT_EQ(Run("map dump --at 47.63,18.51 --json", &at), 0);
  EXPECT_EQ(at, out);
  ASSERT_EQ(Run("map dump --at 47.63,18.51 --level 3", &at), 0);
  EXPECT_NE(at.find("\"half_size\": 16"), std::string::npos);
}

TEST_F(Qk7Map, BadArgumentsAndMissingMaps) {
  std::string out;
  // Before WriteSampleMap there is no VSDB directory at all.
  EXPECT_EQ(Run("map info", &out), 1);  // no map directory
  EXPECT_EQ(Run("map cells --rect 1,2,3,4"), 1);
  WriteSampleMap();
  // Malformed or conflicting arguments give 2. A well-formed key or position with no cell behind
  // it gives 1.
  struct Case {
    char const * args;
    int status;
  } const cases[] = {
      {"map", 2},
      {"map list", 2},
      {"map cells", 2},
      {"map cells --rect 1,2,3", 2},
      {"map cells --rect 1,2,3,x", 2},
      {"map cells --rect 95,2,96,4", 2},
      {"map cells --rect 1,2,3,4 --mode 1", 2},
      {"map cells --rect 1,2,3,4 --set 2", 2},
      {"map info extra", 2},
      {"map dump", 2},
      {"map dump XYZ", 2},
      {"map dump 123456789", 2},
      {"map dump 1 --at 1,2", 2},
      {"map dump --at 1,2 --level 4", 2},
      {"map dump --at 10,10", 1},  // no cell there
      {"map dump 00000000", 1},
  };
  for (Case const & c : cases) EXPECT_EQ(Run(c.args), c.status) << c.args;
}

}  // namespace
