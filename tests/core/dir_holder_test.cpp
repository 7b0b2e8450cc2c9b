/*
 * Tests CDirHolder, which lists files or directories under a device path recursively into an
 * indexed list. The list supports a total size, a Next cursor with IteratedSize and random access
 * through Get. The tests pin the listing order, the substring and case rules for the extension,
 * and the bounds on the pending-directory queue and on path length.
 */
#include "core/dir_holder.hpp"

#include <gtest/gtest.h>

#include "support/temp_device.hpp"

namespace {

using core::CDirHolder;

TEST(CDirHolder, WalksSubDirectoriesAndMatchesTheExtensionAsASubstring) {
  testing_support::TempDevice device;
  device.WriteFile(device.HostPath("Quilmar K7/LANG/hu.lang"), "12345");
  device.WriteFile(device.HostPath("Quilmar K7/LANG/en.lang"), "123");
  // ".lang.bak" still matches, because the extension is found as a substring.
  device.WriteFile(device.HostPath("Quilmar K7/LANG/old.lang.bak"), "1");
  // Upper-case "EN.LANG" does not match ".lang", so matching is case-sensitive.
  device.WriteFile(device.HostPath("Quilmar K7/LANG/EN.LANG"), "1");
  device.WriteFile(device.HostPath("Quilmar K7/LANG/readme.txt"), "1");
  device.WriteFile(device.HostPath("Quilmar K7/LANG/extra/de.lang"), "1234567");

  CDirHolder files;
  // 4 = en.lang, hu.lang, old.lang.bak and extra/de.lang; EN.LANG and readme.txt are left out.
  EXPECT_EQ(files.List("/Quilmar K7/LANG", ".lang"), 4u);
  // 5 + 3 + 1 + 7 = 16 bytes over the four matched files.
  EXPECT_EQ(files.TotalSize(), 5 + 3 + 1 + 7);
  std::vector<std::string> seen;
  std::string dir;
  std::string name;
  while (files.Next(dir, name)) seen.push_back(dir + "|" + name);
  // A directory's own files come first, sorted by name, then its subdirectories; directory parts
  // end with '/'.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "/Quilmar K7/LANG/|en.lang", "/Quilmar K7/LANG/|hu.lang",
                      "/Quilmar K7/LANG/|old.lang.bak", "/Quilmar K7/LANG/extra/|de.lang"}));
  // After a full Next pass IteratedSize equals TotalSize; ResetIteration sets it back to 0.
  EXPECT_EQ(files.IteratedSize(), files.TotalSize());
  files.ResetIteration();
  EXPECT_EQ(files.IteratedSize(), 0);

  std::uint64_t size = 0;
  // With a null name pointer, dir receives the full path of entry 3.
  ASSERT_TRUE(files.Get(3, nullptr, dir, size));
  EXPECT_EQ(dir, "/Quilmar K7/LANG/extra/de.lang");
  EXPECT_EQ(size, 7u);
  // With a name pointer, the directory part and the file name are returned separately.
  ASSERT_TRUE(files.Get(1, &name, dir, size));
  EXPECT_EQ(name, "hu.lang");
  EXPECT_EQ(dir, "/Quilmar K7/LANG/");
  // Index 4 equals the count, so Get fails.
  EXPECT_FALSE(files.Get(4, &name, dir, size));

  CDirHolder dirs;
  // In directory mode with an empty filter, LANG and LANG/extra are listed, without a trailing
  // '/'.
  EXPECT_EQ(dirs.List("/Quilmar K7/", "", CDirHolder::Mode::Directories), 2u);
  ASSERT_TRUE(dirs.Get(1, nullptr, dir, size));
  EXPECT_EQ(dir, "/Quilmar K7/LANG/extra");

  CDirHolder none;
  // A missing root gives an empty list, not an error.
  EXPECT_EQ(none.List("/missing", ".lang"), 0u);
}

// The pending queue holds at most 256 directories: of 300 sibling directories the 44 found
// while it is full are listed but not walked.
TEST(CDirHolder, PendingDirectoriesAreBounded) {
  testing_support::TempDevice device;
  for (int i = 0; i < 300; ++i)
    device.WriteFile(device.HostPath("d/w" + std::to_string(i) + "/x/f.dat"), "1");
  CDirHolder dirs;
  // All 300 w directories are listed, but only the 256 that were queued are walked, which adds
  // their 256 x subdirectories.
  EXPECT_EQ(dirs.List("/d", "", CDirHolder::Mode::Directories), 300u + 256u);
  CDirHolder files;
  // Only files under the 256 walked w directories are found.
  EXPECT_EQ(files.List("/d", ".dat"), 256u);
}

// A link back to an ancestor ends once the paths pass the length limit.
TEST(CDirHolder, ALinkLoopEnds) {
  testing_support::TempDevice device;
  device.WriteFile(device.HostPath("d/a/f.dat"), "1");
  // The link points back to d, so a/loop/a/loop... repeats without end.
  std::filesystem::create_directory_symlink(device.HostPath("d"), device.HostPath("d/a/loop"));
  CDirHolder files;
  std::size_t const n = files.List("/d", ".dat");
  EXPECT_GT(n, 10u);  // found again at every level of the loop
  std::string path;
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(files.Get(i, nullptr, path, size));
    // Every listed path stays within kMaxPathLength plus a margin of 5.
    EXPECT_LE(path.size(), CDirHolder::kMaxPathLength + 5);
  }
}

}  // namespace
