// The feature-class table: record layout, the styling the renderer reads, names in
// Windows-1250.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mapview/feature_class_table.hpp"
#include "platform/codepage.hpp"

namespace mapview {
namespace {

// Compares eight classes field by field with the values the renderer reads; 17 and 113 share a
// name and styles but differ in color1.
TEST(FeatureClassTable, EntriesAsListed) {
  struct Case {
    unsigned cls;
    char const * nameUtf8;
    std::uint32_t c1, c2;
    char const * styles;
    int b24, geometry;
  };
  // styles holds one hex digit per scale level, so the railway row means style 11 at levels 0 to
  // 6, then 10 at levels 7 to 10.
  Case const cases[] = {
      {17, "Autópálya", 0xF0F060, 0xE05040, "555555443322200", 32, 0},
      {49, "Vasútvonal", 0x000000, 0x000000, "bbbbbbbaaaa0000", 15, 0},
      {87, "Főváros", 0xFFFFFF, 0xFFFFFF, "888888888888876", 100, 2},
      {113, "Autópálya", 0x30FF30, 0xE05040, "555555443322200", 32, 0},
      {123, "Sétálóutca", 0xFFDDDD, 0xA0A0A0, "442200000000000", 4, 0},
      {165, "Erdő", 0xB0F3B0, 0x000000, "111111100000000", 1, 1},
      {179, "zöldterület - város", 0xCEFF7B, 0x000000, "111110000000000", 3, 1},
      {255, "Route", 0x000080, 0x000080, "333332200000000", 0, 0},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(c.cls);
    FeatureClass const & fc = FeatureClassOf(c.cls);
    EXPECT_EQ(fc.color1, c.c1);
    EXPECT_EQ(fc.color2, c.c2);
    for (int level = 0; level < kScaleLevels; ++level)
      EXPECT_EQ(fc.style[level], std::stoi(std::string(1, c.styles[level]), nullptr, 16)) << level;
    EXPECT_EQ(fc.b24, c.b24);
    EXPECT_EQ(fc.geometry, c.geometry);
    // Names are stored in Windows-1250, so the UTF-8 spelling is converted before comparing.
    EXPECT_EQ(fc.Name(), platform::FromUtf8(c.nameUtf8, platform::CodePage::Windows1250));
  }
}

// Counts the named entries over the whole table, then spot-checks unlisted class numbers, which
// must have every colour, b24, geometry and style field at zero.
TEST(FeatureClassTable, UnlistedClassesAreZeroAndNamesAreWindows1250) {
  auto const & table = FeatureClassTable();
  int named = 0;
  for (auto const & fc : table) named += fc.name[0] != '\0';
  EXPECT_EQ(named, 133);
  for (unsigned cls : {6u, 7u, 9u, 16u, 23u, 44u, 96u, 127u, 150u, 188u, 222u, 254u}) {
    FeatureClass const & fc = FeatureClassOf(cls);
    // OR-ing the four fields checks them all against zero at once.
    EXPECT_EQ(fc.color1 | fc.color2 | fc.b24 | fc.geometry, 0u) << cls;
    for (auto s : fc.style) EXPECT_EQ(s, 0) << cls;
  }
  // "Erdő": the o with double acute is 0xF5 in Windows-1250; numbers past 255 give a zero entry.
  EXPECT_EQ(std::strcmp(FeatureClassOf(165).name.data(), "Erd\xF5"), 0);
  EXPECT_EQ(FeatureClassOf(1000).color1, 0u);
  // StyleAt is checked beside the style array so both ways of reading agree on the zero entry.
  EXPECT_EQ(FeatureClassOf(1000).StyleAt(3), 0);
}

}  // namespace
}  // namespace mapview
