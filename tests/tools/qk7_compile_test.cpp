/*
 * Runs the qk7 binary as a child process against a TempDevice to check map compiling. The demo
 * region must compile into one map file whose stats match known counts, and a failed compile must
 * leave an existing map untouched. Bad arguments must exit with status 2. prepare must compile the
 * demo map when it is missing and no other map is present, and leave things as they are otherwise.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_device.hpp"

namespace {

using testing_support::RunCommand;
namespace fs = std::filesystem;

class Qk7Compile : public testing::Test {
protected:
  // Runs from the working directory with stderr discarded. Status 0 means success, 1 a failed run
  // and 2 a usage error, as the tests below expect.
  int Run(std::string const & args, std::string * out = nullptr) {
    std::string const cmd = "cd '" + dir.string() + "' && '" + testing_support::Qk7Binary() + "' " +
                            args + " --device-root '" + device.Root().string() + "' 2>/dev/null";
    return RunCommand(cmd, out);
  }
  testing_support::TempDevice device;
  // Initialized from device, which is declared first and so is constructed before this member.
  fs::path dir = device.WorkingDirectory();
};

TEST_F(Qk7Compile, DemoRegionCompilesAndItsStatsAreReported) {
  ASSERT_EQ(Run("demo-osm -o demo.osm"), 0);
  ASSERT_EQ(Run("compile demo.osm --home home --name demo --language hu"), 0);
  EXPECT_TRUE(fs::exists(dir / "home/VSDB/demo.multi"));
  // Nothing but the map is left in the directory: it was written under a temporary name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "home/VSDB"), fs::directory_iterator()), 1);
  std::string json;
  ASSERT_EQ(Run("map stats --json --home home", &json), 0);
  for (char const * field : {"\"cells\": {\"2\": 5, \"3\": 2}", "\"turn_rules\": 4", "\"settlements\": 5",
                             "\"roads_by_class\"", "\"areas_by_class\"", "\"points_by_type\""})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  // The size in the stats must equal the map's size on disk.
  EXPECT_NE(json.find("\"bytes\": " + std::to_string(fs::file_size(dir / "home/VSDB/demo.multi"))),
            std::string::npos);
}

TEST_F(Qk7Compile, AFailedCompileLeavesThePreviousMapAlone) {
  ASSERT_EQ(Run("demo-osm -o demo.osm"), 0);
  ASSERT_EQ(Run("compile demo.osm --home home --name demo"), 0);
  auto const before = fs::file_size(dir / "home/VSDB/demo.multi");
  device.WriteFile(dir / "broken.osm", "<osm><node id='1' lat='47.5' lon='19.0'");
  // Truncated XML and a missing input file must both exit with status 1.
  EXPECT_EQ(Run("compile broken.osm --home home --name demo"), 1);
  EXPECT_EQ(Run("compile missing.osm --home home --name demo"), 1);
  EXPECT_EQ(fs::file_size(dir / "home/VSDB/demo.multi"), before);
  // An unchanged size and a single directory entry mean that neither failed run replaced the map
  // or left a partial file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "home/VSDB"), fs::directory_iterator()), 1);
}

TEST_F(Qk7Compile, UsageErrors) {
  for (char const * args : {"compile", "compile demo.osm", "compile --home h", "compile a.osm --home h --name ../x",
                            "compile a.osm --home h --language xx", "demo-osm", "map stats extra"})
    EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace

namespace {

// `make run` prepares the device with qk7 prepare.
TEST(PrepareDevice, CompilesTheDemoRegionOnceAndLeavesOwnMapsAlone) {
  testing_support::TempDevice device;
  // A subdirectory that does not exist yet, so prepare must build the device tree itself.
  fs::path const root = device.Root() / "fresh";
  std::string const cmd = "cd '" + device.WorkingDirectory().string() + "' && '" + testing_support::Qk7Binary() +
                          "' prepare --device-root '" + root.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(RunCommand(cmd), 0);
  fs::path const demo = root / "Quilmar K7/VSDB/demo.multi";
  ASSERT_TRUE(fs::exists(demo));
  auto const written = fs::last_write_time(demo);
  ASSERT_EQ(RunCommand(cmd), 0);
  EXPECT_EQ(fs::last_write_time(demo), written);  // up to date: not compiled again
  fs::remove(demo);
  device.WriteFile(root / "Quilmar K7/VSDB/own.multi", "x");
  // With demo.multi gone and another map present, this run must not compile the demo map again.
  ASSERT_EQ(RunCommand(cmd), 0);
  EXPECT_FALSE(fs::exists(demo));  // the user's own map stands alone
}

}  // namespace
