/*
 * Checks the platform registry through GetRegistry on a fresh TempDevice in each test. Typed
 * values and empty keys must survive device.Restart. Key and value names match without regard to
 * case but keep the spelling first written. A registry file that cannot be parsed must be renamed
 * aside with its bytes intact and reported by exactly one message box, and the registry then
 * starts empty and saves new values again. Restart drops the in-memory registry, so each read
 * after it comes from what was written under the device root.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "support/temp_device.hpp"

namespace {

using platform::GetRegistry;
using platform::RegistryRoot;
using testing_support::TempDevice;

constexpr auto kUser = RegistryRoot::CurrentUser;
constexpr auto kMachine = RegistryRoot::LocalMachine;

TEST(Registry, ValuesPersistAcrossRestartsWithTheirTypes) {
  TempDevice device;
  auto & reg = GetRegistry();
  // The text holds a double quote, a backslash, a newline, a tab, non-ASCII letters and a control
  // byte, so the round trip shows that the stored form keeps each of them.
  std::u16string const tricky = u"quote\" back\\slash\nline\ttab \u0151\u0171 \x01";
  EXPECT_TRUE(reg.WriteString(kUser, "Software\\QuilmarK7", "cfgSkin", tricky));
  EXPECT_TRUE(reg.WriteDword(kUser, "Software\\QuilmarK7", "Count", 0xDEADBEEF));
  EXPECT_TRUE(reg.WriteString(kMachine, "Drivers\\Active\\12", "Name", u"GPS1:"));
  device.Restart();
  auto & again = GetRegistry();
  EXPECT_EQ(again.ReadString(kUser, "Software\\QuilmarK7", "cfgSkin"), tricky);
  EXPECT_EQ(again.ReadDword(kUser, "Software\\QuilmarK7", "Count"), 0xDEADBEEFu);
  EXPECT_FALSE(again.ReadString(kUser, "Software\\QuilmarK7", "Count"));  // a DWORD is no text
  EXPECT_EQ(again.ReadString(kMachine, "Drivers\\Active\\12", "Name"), u"GPS1:");
  EXPECT_FALSE(again.ReadString(kUser, "Drivers\\Active\\12", "Name"));  // roots are separate
}

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  TempDevice device;
  auto & reg = GetRegistry();
  reg.WriteString(kUser, "Software\\QuilmarK7", "cfgNavMode", u"1");
  // This write differs from the first only in case, so it must overwrite that value rather than
  // add a second key or value.
  reg.WriteString(kUser, "SOFTWARE\\quilmark7", "CFGNAVMODE", u"2");
  EXPECT_EQ(reg.ReadString(kUser, "software\\QUILMARK7", "cfgnavmode"), u"2");
  EXPECT_EQ(reg.ValueNames(kUser, "Software\\QuilmarK7"), std::vector<std::string>{"cfgNavMode"});
  EXPECT_EQ(reg.SubKeys(kUser, "Software"), std::vector<std::string>{"QuilmarK7"});
}

TEST(Registry, EnumeratesSubKeysAndKeepsEmptyKeys) {
  TempDevice device;
  auto & reg = GetRegistry();
  EXPECT_TRUE(reg.CreateKey(kMachine, "Drivers\\Active\\01"));
  reg.WriteDword(kMachine, "Drivers\\Active\\02", "Hnd", 7);
  device.Restart();
  EXPECT_EQ(GetRegistry().SubKeys(kMachine, "Drivers\\Active"),
            (std::vector<std::string>{"01", "02"}));
  EXPECT_TRUE(GetRegistry().KeyExists(kMachine, "Drivers\\Active\\01"));
  // The value was written as "Hnd", so deleting it as "hnd" must still succeed.
  EXPECT_TRUE(GetRegistry().DeleteValue(kMachine, "Drivers\\Active\\02", "hnd"));
  EXPECT_FALSE(GetRegistry().ReadDword(kMachine, "Drivers\\Active\\02", "Hnd"));
}

TEST(Registry, ACorruptFileIsKeptAsideAndTheRegistryStartsEmpty) {
  // Each input fails in a different way: no header line, a value before any key, an unclosed
  // string, an unknown root, a bad DWORD, and raw binary bytes.
  for (std::string const & garbage :
       {std::string("not a registry\n"), std::string("QK7 registry 1\n\"orphan\"=\"v\"\n"),
        std::string("QK7 registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"unterminated\n"),
        std::string("QK7 registry 1\n[HKEY_NOWHERE\\A]\n"),
        std::string("QK7 registry 1\n[HKEY_CURRENT_USER]\n\"x\"=dword:zz\n"),
        std::string("\0\0\xff\xfe", 4)}) {
    TempDevice device;
    device.WriteFile(device.HostPath(".registry"), garbage);
    platform::MessageBoxCapture boxes;
    auto & reg = GetRegistry();
    EXPECT_FALSE(reg.ReadString(kUser, "A", "x")) << garbage;
    EXPECT_EQ(boxes.Count(), 1u) << garbage;
    bool kept = false;
    // Passes only if some file whose name starts with the corrupt prefix holds exactly the garbage
    // bytes.
    for (auto const & entry : std::filesystem::directory_iterator(device.Root()))
      kept |= entry.path().filename().string().starts_with(".registry.corrupt-") &&
              device.ReadFile(entry.path()) == garbage;
    EXPECT_TRUE(kept) << garbage;
    reg.WriteString(kUser, "A", "x", u"fresh");
    device.Restart();
    EXPECT_EQ(GetRegistry().ReadString(kUser, "A", "x"), u"fresh");
  }
}

}  // namespace
