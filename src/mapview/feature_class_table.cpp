/*
 * Builds the table of feature classes from a fixed list of rows, the first time it is asked for.
 * The table is indexed by class number. Each row sets two colours, one style code for each scale
 * level, and the values b24 and geometry. Each row also carries a display name that is converted
 * from UTF-8 to Windows-1250 and truncated to fit. Class numbers with no row keep an all-zero
 * entry. Lookups outside the table get a zeroed class instead of an index fault.
 */
#include "mapview/feature_class_table.hpp"

#include <algorithm>
#include <string>

#include "platform/codepage.hpp"

namespace mapview {
namespace {

// One table row. Its number is also the index it is stored at in the built array.
struct Row {
  int number;
  char const * name;  // UTF-8 here, Windows-1250 in the table
  // Copied unchanged into color1; the two colours are separate fields, and each row may give them
  // different values.
  std::uint32_t color1;
  std::uint32_t color2;
  // The loop in Build reads kScaleLevels characters, so every string must have at least that many.
  // Example: "444443320000000" gives style 4 at levels 0-4, style 3 at levels 5-6, style 2 at
  // level 7 and style 0 from level 8 on.
  char const * styles;  // one hexadecimal digit per level 0..14
  // Narrowed to 8 bits in Build, so values must stay within 0-255; the largest listed is 200.
  int b24;
  // Also narrowed to 8 bits; the rows use 0, 1 and 2.
  int geometry;
};

// The non-empty classes; all others are zero.
constexpr Row kRows[] = {
    {0, "Kontinens", 0x000000, 0x000000, "000000000000000", 0, 1},
    {1, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {2, "Megye", 0x000000, 0x000000, "000000000000000", 0, 1},
    {3, "Lakott hely", 0x000000, 0x000000, "000000000000000", 0, 1},
    {4, "Kerület", 0x000000, 0x000000, "000000000000000", 0, 1},
    {5, "Városrész", 0x000000, 0x000000, "000000000000000", 0, 1},
    {8, "map hyperlink", 0x000000, 0x000000, "000000000000000", 0, 1},
    {17, "Autópálya", 0xF0F060, 0xE05040, "555555443322200", 32, 0},
    {18, "Nemzetközi főút", 0xFF8040, 0xE02000, "444444432220000", 20, 0},
    {19, "Főút", 0xFFA060, 0xE08020, "444444332200000", 20, 0},
    {20, "Közút", 0xFFFF60, 0x808080, "444443320000000", 14, 0},
    {21, "Bekötő út", 0xFFFFE0, 0xA05000, "444443320000000", 10, 0},
    {22, "Földút", 0xA0FFA0, 0xA05000, "443320000000000", 4, 0},
    {25, "Autópálya", 0xF0F060, 0xE05040, "555555443322200", 32, 0},
    {26, "Nemzetközi főút", 0xFF8040, 0xE02000, "444444432220000", 20, 0},
    {27, "Főút", 0xFFA060, 0xE08020, "444444332200000", 20, 0},
    {28, "Közút", 0xFFFF60, 0x808080, "444443320000000", 14, 0},
    {29, "Bekötő út", 0xFFFFE0, 0xA05000, "444443320000000", 10, 0},
    {30, "Földút", 0xA0FFA0, 0xA05000, "443320000000000", 4, 0},
    {33, "Folyó", 0x0000A0, 0x0000A0, "000000033222000", 200, 0},
    {34, "Kis folyó", 0x0000C0, 0x0000C0, "000000022200000", 100, 0},
    {35, "Csatorna", 0x0000FF, 0x0000FF, "222222220000000", 40, 0},
    {36, "Patak", 0x8080FF, 0x3030FF, "222222000000000", 5, 0},
    {37, "Egyéb patak", 0xD0D0FF, 0x8080FF, "222220000000000", 5, 0},
    {38, "Folyó-1", 0x31A2FF, 0x000000, "111111111100000", 8, 1},
    {39, "Folyó-2", 0x31A2FF, 0x000000, "111111110000000", 8, 1},
    {40, "Folyó-3", 0x31A2FF, 0x000000, "111110000000000", 8, 1},
    {41, "Óceán", 0x31A2FF, 0x000000, "111111111110000", 8, 1},
    {42, "Tó", 0x31A2FF, 0x000000, "111111100000000", 8, 1},
    {43, "vízfelület", 0x31A2FF, 0x000000, "111110000000000", 8, 1},
    {49, "Vasútvonal", 0x000000, 0x000000, "bbbbbbbaaaa0000", 15, 0},
    {50, "HÉV", 0x008000, 0x008000, "bbbbbbbaaaa0000", 15, 0},
    {51, "Vasútvonal", 0x000000, 0x000000, "aaaaaa000000000", 15, 0},
    {52, "Vasútvonal", 0x000000, 0x000000, "bbbbbbbaaaa0000", 15, 0},
    {65, "Államhatár", 0x0000FF, 0x0000FF, "333333333222221", 200, 0},
    {66, "Megyehatár", 0x00FF00, 0x00FF00, "333333322000000", 100, 0},
    {67, "Egyéb határ", 0x00FF00, 0x00FF00, "332220000000000", 50, 0},
    {81, "Város", 0xCFE150, 0xCFE150, "111111111111000", 0, 1},
    {82, "Főváros", 0xCFE150, 0xCFE150, "111111111100000", 0, 1},
    {83, "Megyeszékhely", 0xCFE150, 0xCFE150, "111111111000000", 0, 1},
    {84, "Város", 0xCFE150, 0xCFE150, "111111110000000", 0, 1},
    {85, "Falu", 0xCFE150, 0xCFE150, "111111000000000", 0, 1},
    {86, "Kis falu", 0xCEE155, 0xCEE155, "111111100000000", 0, 1},
    {87, "Főváros", 0xFFFFFF, 0xFFFFFF, "888888888888876", 100, 2},
    {88, "Megyeszékhely", 0x80FFFF, 0x80FFFF, "888887777700000", 200, 2},
    {89, "Város", 0xFFFFFF, 0xFFFFFF, "888776661100000", 100, 2},
    {90, "Falu", 0xFFFFFF, 0xFFFFFF, "777661111000000", 100, 2},
    {91, "Kis falu", 0x80FFFF, 0x80FFFF, "666661110000000", 200, 2},
    {92, "Város", 0xFFFF00, 0xFFFF00, "111111110000000", 0, 1},
    {93, "Falu", 0x00FF00, 0x00FF00, "111111100000000", 0, 1},
    {95, "Lakott hely", 0xFFFFFF, 0x010000, "000000000000000", 0, 2},
    {97, "Hypsoline", 0x00A0A0, 0x010000, "000000000000000", 0, 0},
    {113, "Autópálya", 0x30FF30, 0xE05040, "555555443322200", 32, 0},
    {114, "Főút", 0xFFA060, 0xE08020, "444444433200000", 20, 0},
    {115, "Fontos út", 0xFFA060, 0x7F5030, "444444432200000", 20, 0},
    {116, "x", 0xFFB080, 0x7F5030, "444444332000000", 20, 0},
    {117, "Helyi út", 0xFFFFA0, 0x7F5030, "444443220000000", 14, 0},
    {118, "Helyi összekötő", 0x80D0FF, 0x60A0C0, "443330000000000", 10, 0},
    {119, "helyi fontos", 0x80D0FF, 0x60A0C0, "443320000000000", 10, 0},
    {120, "helyi út", 0xE0E0E0, 0xA0A0A0, "442200000000000", 6, 0},
    {121, "egyéb út", 0xFFFFFF, 0xA0A0A0, "442200000000000", 4, 0},
    {122, "Földút", 0xAAEEAA, 0xA0A0A0, "442200000000000", 4, 0},
    {123, "Sétálóutca", 0xFFDDDD, 0xA0A0A0, "442200000000000", 4, 0},
    {124, "szervízút", 0xF0F0F0, 0xA0A0A0, "442200000000000", 4, 0},
    {125, "parkoló", 0xF0F0F0, 0xA0A0A0, "442200000000000", 2, 0},
    {126, "komp", 0xAAAAFF, 0xA0A0A0, "444444400000000", 3, 0},
    {129, "tó", 0x000080, 0x000080, "333333333222000", 0, 0},
    {130, "tó", 0x000080, 0x000080, "333333333222000", 0, 0},
    {144, "Városhatár", 0x000000, 0x000000, "333322220000000", 0, 0},
    {145, "Épület", 0x000000, 0x000000, "222000000000000", 0, 0},
    {146, "Fontos épület", 0x0000FF, 0x0000FF, "222000000000000", 0, 0},
    {147, "Ipari létesítmény", 0xFF0000, 0xFF0000, "222000000000000", 0, 0},
    {148, "Sportlétesítmény", 0x00C000, 0x00C000, "222000000000000", 0, 0},
    {159, "Tenger/óceán", 0x31A2FF, 0x000000, "111111111111110", 8, 1},
    {160, "vízfelülete", 0x31A2FF, 0x000000, "111111111100000", 8, 1},
    {161, "-", 0x31A2FF, 0x000000, "111111111000000", 8, 1},
    {162, "Híd", 0xFF3030, 0x000000, "111100000000000", 0, 1},
    {163, "Tér", 0xD0D040, 0x000000, "111100000000000", 0, 1},
    {164, "Park", 0xCEFF7B, 0x000000, "111111100000000", 3, 1},
    {165, "Erdő", 0xB0F3B0, 0x000000, "111111100000000", 1, 1},
    {166, "Füves terület", 0xCEFF7B, 0x000000, "111111100000000", 2, 1},
    {167, "Temető", 0xCEFF7B, 0x000000, "111111100000000", 5, 1},
    {168, "Lakópark", 0xCEFF7B, 0x000000, "111111000000000", 4, 1},
    {169, "beépített terület", 0xFFA0A0, 0x000000, "111110000000000", 0, 1},
    {170, "beépített terület", 0xD9B78B, 0x000000, "111110000000000", 0, 1},
    {171, "Ipari létesítmény", 0xD0D0D0, 0x000000, "111111000000000", 6, 1},
    {172, "beépített terület", 0xD0D0A0, 0x000000, "111110000000000", 0, 1},
    {173, "Ipari létesítmény", 0xD0D0D0, 0x000000, "111111000000000", 7, 1},
    {174, "Épület", 0xFF3030, 0x000000, "111110000000000", 0, 1},
    {175, "területszinezés", 0xE7E3FF, 0x000000, "111111111000000", 0, 1},
    {176, "területszinezés", 0xFFFF90, 0x000000, "111111111000000", 0, 1},
    {177, "területszinezés", 0xFFC0F0, 0x000000, "111111111000000", 0, 1},
    {178, "területszinezés", 0xFFE7C1, 0x000000, "111111111000000", 0, 1},
    {179, "zöldterület - város", 0xCEFF7B, 0x000000, "111110000000000", 3, 1},
    {180, "zöldterület - közepes", 0xCEFF7B, 0x000000, "111111000000000", 3, 1},
    {181, "zöldterület - országos", 0xCEFF7B, 0x000000, "111111100000000", 3, 1},
    {182, "Sziget", 0xD4FBD1, 0x000000, "111111111000000", 0, 1},
    {183, "Sziget", 0xD4FBD1, 0x000000, "111111110000000", 0, 1},
    {184, "Sziget", 0xD4FBD1, 0x000000, "111110000000000", 0, 1},
    {185, "BuiltupArea", 0xFFE820, 0x000000, "111111100000000", 0, 1},
    {186, "BuiltupArea", 0xFFE820, 0x000000, "111111100000000", 0, 1},
    {187, "BuiltupArea", 0xFFDDB0, 0x000000, "111111100000000", 0, 1},
    {192, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {193, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {194, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {195, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {196, "Ország", 0x000000, 0x000000, "000000000000000", 0, 1},
    {197, "Hungary", 0xFFFF90, 0x000000, "111111111111111", 0, 1},
    {198, "Hungary", 0xFFE7C1, 0x000000, "111111111111111", 0, 1},
    {199, "Hungary", 0xE7E3FF, 0x000000, "111111111111111", 0, 1},
    {200, "Hungary", 0xFFC0F0, 0x000000, "111111111111111", 0, 1},
    {201, "Hungary", 0xEDCFB9, 0x000000, "111111111111111", 0, 1},
    {202, "Területszinezés", 0xFEE1E5, 0x000000, "111111111111111", 0, 1},
    {203, "Területszinezés", 0xFAD9DD, 0x000000, "111111111111111", 0, 1},
    {204, "Területszinezés", 0xF5CED4, 0x000000, "111111111111111", 0, 1},
    {205, "Területszinezés", 0xEFC3CA, 0x000000, "111111111111111", 0, 1},
    {206, "Területszinezés", 0xEBBCC2, 0x000000, "111111111111111", 0, 1},
    {207, "Területszinezés", 0xF7C3FF, 0x000000, "111111111111111", 0, 1},
    {208, "Területszinezés", 0xF1B7F9, 0x000000, "111111111111111", 0, 1},
    {209, "Területszinezés", 0xEAABF4, 0x000000, "111111111111111", 0, 1},
    {210, "Területszinezés", 0xE49FEF, 0x000000, "111111111111111", 0, 1},
    {211, "Területszinezés", 0xDF95EB, 0x000000, "111111111111111", 0, 1},
    {212, "Ausztria", 0xBBE7FF, 0x000000, "111111111111111", 0, 1},
    {213, "Ausztria", 0xACE1FF, 0x000000, "111111111111111", 0, 1},
    {214, "Ausztria", 0x9BDAFF, 0x000000, "111111111111111", 0, 1},
    {215, "Ausztria", 0x8DD4FF, 0x000000, "111111111111111", 0, 1},
    {216, "Ausztria", 0x89CDFD, 0x000000, "111111111111111", 0, 1},
    {217, "extra", 0xE0FEDD, 0x000000, "111111111111111", 0, 1},
    {218, "extra", 0xD4FBD1, 0x000000, "111111111111111", 0, 1},
    {219, "extra", 0xCAF7C6, 0x000000, "111111111111111", 0, 1},
    {220, "extra", 0xBFF1BA, 0x000000, "111111111111111", 0, 1},
    {221, "extra", 0xBAEAB6, 0x000000, "111111111111111", 0, 1},
    {255, "Route", 0x000080, 0x000080, "333332200000000", 0, 0},
};

// Reads only the digits and lower-case a-f, so 'b' gives 11. Any other character, including
// upper-case letters, gives 0 without any error.
int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
}

// Starts from a value-initialised array, so every class without a row, and every byte not written
// below, stays zero. Rows are applied in list order, so a repeated number would keep only the last
// row's values.
FeatureClassArray Build() {
  FeatureClassArray table{};
  for (Row const & row : kRows) {
    // The row number is used directly as the index, so every number in kRows must be below the
    // table's size; the largest listed is 255.
    FeatureClass & fc = table[static_cast<std::size_t>(row.number)];
    fc.color1 = row.color1;
    fc.color2 = row.color2;
    // Converts one character per level. With "bbbbbbbaaaa0000", levels 0-6 get 11, levels 7-10 get
    // 10 and levels 11-14 get 0.
    for (int level = 0; level < kScaleLevels; ++level)
      fc.style[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(HexDigit(row.styles[level]));
    fc.b24 = static_cast<std::uint8_t>(row.b24);
    fc.geometry = static_cast<std::uint8_t>(row.geometry);
    // Converts the name to Windows-1250, so a character such as 'ő' becomes a single byte. The
    // copy length then matches the stored text, not the UTF-8 source.
    std::string const name = platform::FromUtf8(row.name, platform::CodePage::Windows1250);
    // At most size - 1 bytes are copied and the array started zeroed, so the last byte stays 0 and
    // the name always ends in a terminator. A longer name is cut short rather than overflowing.
    std::copy_n(name.begin(), std::min(name.size(), fc.name.size() - 1), fc.name.begin());
  }
  return table;
}

}  // namespace

// Built on the first call. The function-local static gives one initialisation even with concurrent
// first calls, and the same reference on every call after.
FeatureClassArray const & FeatureClassTable() {
  static FeatureClassArray const table = Build();
  return table;
}

// Checks the index before using the table, so any class number, however large, yields a valid
// reference.
FeatureClass const & FeatureClassOf(unsigned classNumber) {
  // The fallback for out-of-range numbers is all zero: zero colours, zero styles and an empty
  // name, the same as a class that has no row.
  static FeatureClass const empty{};
  return classNumber < kFeatureClassCount ? FeatureClassTable()[classNumber] : empty;
}

}  // namespace mapview
