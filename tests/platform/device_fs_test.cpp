/*
 * Checks how device-style paths, with either slash and any letter case, resolve under a temporary
 * host root. It covers lookups, write paths, working-directory paths, code-page conversion of
 * names, storage-card discovery, atomic writes and root logs. Each test creates a TempDevice, and
 * platform::Device() then resolves against it.
 */
#include <gtest/gtest.h>

#include "platform/device_fs.hpp"
#include "platform/file.hpp"
#include "support/temp_device.hpp"

namespace {

using testing_support::TempDevice;

TEST(DeviceFs, FindsNamesIgnoringCaseAndEitherSeparator) {
  TempDevice device;
  device.WriteFile(device.HostPath("Quilmar K7/Vsdb/Hungary.MULTI"), "x");
  // Every component is matched without regard to case, and a backslash counts as a separator. The
  // result carries the spelling found on disk, and a missing last component yields an empty
  // optional.
  auto const found = platform::Device().FindExisting("\\QUILMAR K7/VSDB\\hungary.multi");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, device.HostPath("Quilmar K7/Vsdb/Hungary.MULTI"));
  EXPECT_FALSE(platform::Device().FindExisting("/Quilmar K7/VSDB/missing.multi"));
}

TEST(DeviceFs, PrefersTheExactNameOverAFoldedOne) {
  TempDevice device;
  device.WriteFile(device.HostPath("res/A.txt"), "upper");
  device.WriteFile(device.HostPath("res/a.txt"), "lower");
  // When two entries differ only in case, the exact spelling wins, so each lookup returns its own
  // file.
  EXPECT_EQ(platform::Device().FindExisting("/res/a.txt")->filename(), "a.txt");
  EXPECT_EQ(platform::Device().FindExisting("/res/A.txt")->filename(), "A.txt");
}

TEST(DeviceFs, NeverClimbsAboveTheRoot) {
  TempDevice device;
  // A decoy file sits just above the root. Leading ".." segments clamp at the root instead of
  // leaving it, so the lookup finds the inner file and the write path lands directly under the
  // root.
  device.WriteFile(device.Root().parent_path() / "secret.txt", "outside");
  device.WriteFile(device.HostPath("secret.txt"), "inside");
  auto const path = platform::Device().FindExisting("/../../secret.txt");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, device.HostPath("secret.txt"));
  auto const write = platform::Device().PathForWrite("\\..\\x\\..\\..\\y.txt");
  ASSERT_TRUE(write);
  EXPECT_EQ(*write, device.HostPath("y.txt"));
}

TEST(DeviceFs, DotPathsResolveAgainstTheWorkingDirectory) {
  TempDevice device;
  device.WriteFile(device.WorkingDirectory() / "quilmar_k7.ini", "cwd");
  // A leading ./ resolves from the process working directory, not the device root, still ignoring
  // case.
  auto const path = platform::Device().FindExisting("./QUILMAR_K7.INI");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, device.WorkingDirectory() / "quilmar_k7.ini");
}

TEST(DeviceFs, WritePathsReuseExistingSpellingAndKeepNewNames) {
  TempDevice device;
  std::filesystem::create_directories(device.HostPath("Quilmar K7/TRK"));
  // Existing directories keep their on-disk spelling, while the new file name is kept exactly as
  // given, spaces and case included.
  auto const path = platform::Device().PathForWrite("/quilmar k7/trk/New Track.trk");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, device.HostPath("Quilmar K7/TRK/New Track.trk"));
}

TEST(DeviceFs, HungarianNamesCrossTheBoundaryAsUtf8) {
  TempDevice device;
  // "Útvonal" in Windows-1250 is 0xDA "tvonal"; on Linux the name is UTF-8.
  std::string const name1250 = "/\xDAtvonal.wpt";
  // The name crosses to the host converted to UTF-8 and comes back from List in the device code
  // page, so callers only ever see the single-byte form.
  platform::File file = platform::File::Open(name1250, platform::OpenMode::CreateAlways);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(device.HostPath("\xC3\x9Atvonal.wpt")));
  auto const entries = platform::Device().List("/");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "\xDAtvonal.wpt");
  EXPECT_TRUE(platform::Device().Exists("/\xFAtvonal.wpt"));  // lower-case ú matches Ú
}

TEST(DeviceFs, StorageCardsAreLinkedDirectoriesInNameOrderAtMostFive) {
  TempDevice device;
  std::filesystem::create_directories(device.HostPath("Plain Directory"));
  auto const cards = device.Root().parent_path() / "cards";
  // Seven directory links are made in reverse name order, next to a plain directory and a link to
  // a file. Only linked directories count, sorted by name and cut to five.
  for (char c : std::string("GFEDCBA")) {
    std::filesystem::create_directories(cards / std::string(1, c));
    std::filesystem::create_directory_symlink(cards / std::string(1, c),
                                              device.HostPath(std::string("Card ") + c));
  }
  device.WriteFile(cards / "file", "x");
  std::filesystem::create_symlink(cards / "file", device.HostPath("Link To File"));
  auto const found = platform::Device().StorageCards();
  EXPECT_EQ(found, (std::vector<std::string>{"Card A", "Card B", "Card C", "Card D", "Card E"}));
}

TEST(DeviceFs, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
  TempDevice device;
  ASSERT_EQ(platform::WriteFileAtomically("/data.bin", std::string_view("first version")), 0);
  // The second write uses different case yet replaces the same file. The root then holds one
  // entry, so no temporary remains, and a missing parent directory gives a nonzero result.
  ASSERT_EQ(platform::WriteFileAtomically("/DATA.BIN", std::string_view("second")), 0);
  EXPECT_EQ(device.ReadFile(device.HostPath("data.bin")), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(device.Root()), {}), 1);
  EXPECT_NE(platform::WriteFileAtomically("/no/such/dir/x", std::string_view("y")), 0);
}

TEST(DeviceFs, RootLogsAppendLinesWithCrLf) {
  TempDevice device;
  // The leading backslash is optional; both calls append to the same file, one CR LF line each.
  platform::AppendRootLog("\\QM_ERROR.TXT", "first");
  platform::AppendRootLog("QM_ERROR.TXT", "second");
  EXPECT_EQ(device.ReadFile(device.HostPath("QM_ERROR.TXT")), "first\r\nsecond\r\n");
}

}  // namespace
