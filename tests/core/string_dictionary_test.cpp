/*
 * Exercises core::StringDictionary through its public calls. Create sizes the slot table and the
 * string pool, SetSorted and SetDeduplicateLast pick how Insert treats order and repeats, and
 * Insert returns an identifier. StringAt reads by slot, while StringOf, IdOf, Find and the link
 * calls read by identifier or string. The tests check three things: identifiers follow insertion
 * order while slots follow byte order under sorting, per-identifier data survives slot shifts, and
 * capacity ends where expected.
 */
#include "core/string_dictionary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using core::StringDictionary;

// Lists the stored strings by slot position, 0 to Count() - 1, so a test can compare the whole
// slot order at once.
std::vector<std::string> SlotOrder(StringDictionary const & d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.Count(); ++i) out.emplace_back(d.StringAt(i));
  return out;
}

TEST(StringDictionary, IdentifiersFollowInsertionOrderWhileSlotsFollowByteOrder) {
  struct Case {
    char const * what;
    bool sorted;
    bool dedup;
    std::vector<std::string> inserts;
    std::vector<int> ids;
    std::vector<std::string> slots;
  };
  // Each case gives the policy flags, the strings inserted, the identifiers Insert must return and
  // the final slot order. When sorted, a repeat anywhere returns its first identifier and adds no
  // slot. With de-duplication alone, only a repeat of the string just inserted is merged: x, x, y,
  // x gives 0, 0, 1, 2 and three slots.
  std::vector<Case> const cases = {
      {"sorted", true, true, {"b", "a", "c"}, {0, 1, 2}, {"a", "b", "c"}},
      {"sorted returns the stored identifier", true, true, {"x", "y", "x"}, {0, 1, 0}, {"x", "y"}},
      {"bytes compare unsigned", true, true, {"\xE9", "z", "A", ""}, {0, 1, 2, 3},
       {"", "A", "z", "\xE9"}},
      {"de-duplicate the last only", false, true, {"x", "x", "y", "x"}, {0, 0, 1, 2},
       {"x", "y", "x"}},
      {"plain appending", false, false, {"x", "x"}, {0, 1}, {"x", "x"}},
  };
  for (Case const & c : cases) {
    StringDictionary d;
    ASSERT_TRUE(d.Create(1024, 16384));
    d.SetSorted(c.sorted);
    d.SetDeduplicateLast(c.dedup);
    std::vector<int> ids;
    // Every insert carries type 7, which StringOf must hand back for every identifier.
    for (std::string const & s : c.inserts) ids.push_back(d.Insert(s, 7));
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(SlotOrder(d), c.slots) << c.what;
    for (std::size_t i = 0; i < c.inserts.size(); ++i) {
      std::uint8_t type = 0;
      // Looked up by the expected identifier, so a reused identifier must still yield the string
      // that was inserted under it.
      auto const s = d.StringOf(c.ids[i], &type);
      ASSERT_TRUE(s) << c.what;
      EXPECT_EQ(*s, c.inserts[i]) << c.what;
      EXPECT_EQ(type, 7) << c.what;
    }
  }
}

// Many sorted inserts in scrambled order keep the inverse map right for every identifier.
TEST(StringDictionary, InverseMapAndLinksSurviveSlotShifts) {
  StringDictionary d;
  ASSERT_TRUE(d.Create(1024, 16384));
  std::vector<std::string> words;
  // Multiplying by 7919 modulo 1000 scatters the numbers so sorted inserts land all over the
  // table; the 600 values are distinct because 7919 shares no factor with 1000.
  for (int i = 0; i < 600; ++i) words.push_back("w" + std::to_string((i * 7919) % 1000));
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(d.Insert(words[i]), static_cast<int>(i));
    ASSERT_TRUE(d.SetLink(static_cast<int>(i), 1000 + static_cast<std::uint32_t>(i)));
  }
  // Strictly increasing neighbours prove byte order with no duplicate slot.
  for (std::size_t i = 0; i + 1 < d.Count(); ++i) EXPECT_LT(d.StringAt(i), d.StringAt(i + 1));
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(d.StringOf(static_cast<int>(i)), words[i]);
    std::uint32_t link = 0;
    ASSERT_TRUE(d.GetLink(static_cast<int>(i), link));
    EXPECT_EQ(link, 1000 + i);
    EXPECT_EQ(d.IdOf(words[i]), static_cast<int>(i));
  }
  std::uint32_t link = 0;
  // 600 is one past the last identifier and -1 is negative; both are refused.
  EXPECT_FALSE(d.GetLink(600, link));
  EXPECT_FALSE(d.SetLink(-1, 1));
  EXPECT_FALSE(d.StringOf(600));
  EXPECT_EQ(d.Find("w0").found, true);
  // "w00" is absent but sorts directly after "w0", since no other word starts with "w0", so Find
  // reports the insertion slot one past w0's.
  EXPECT_EQ(d.Find("w00").slot, d.Find("w0").slot + 1);
}

TEST(StringDictionary, CapacityLimits) {
  StringDictionary empty;
  ASSERT_TRUE(empty.Create());
  // On an empty dictionary Find reports not found and the insertion slot 0.
  auto const r = empty.Find("a");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.slot, 0u);
  EXPECT_EQ(empty.Insert(static_cast<char const *>(nullptr)), -1);

  struct Case {
    char const * what;
    int slots;
    std::size_t pool;
    std::size_t expected;
  };
  // Each case inserts s000000, s000001, ... until Insert returns -1. One slot is never handed out,
  // so 1024 slots hold 1023. A 4096-byte pool at 9 bytes per string holds 4095 / 9 = 455.
  Case const cases[] = {
      {"1024 slots hold 1023 strings", 1024, 65536, 1023},
      {"the parameterless form holds 255", -2, 0, 255},
      {"a full pool refuses", 1024, 4096, (4096 - 1) / 9},  // "s000000" takes 9 bytes
  };
  for (Case const & c : cases) {
    StringDictionary d;
    // -2 marks the case that uses the parameterless Create.
    ASSERT_TRUE(c.slots == -2 ? d.Create() : d.Create(c.slots, c.pool));
    std::size_t stored = 0;
    char name[16];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(name, sizeof name, "s%06d", i);
      if (d.Insert(name) < 0) break;
      ++stored;
    }
    EXPECT_EQ(stored, c.expected) << c.what;
    EXPECT_EQ(d.Count(), c.expected) << c.what;
    EXPECT_EQ(d.Insert("another"), -1) << c.what;
    // name holds the string that was refused, so it is new to the dictionary and is still refused.
    EXPECT_EQ(d.Insert(name), -1) << c.what;  // still full
  }

  // A string longer than one pool step is stored whole.
  StringDictionary big;
  ASSERT_TRUE(big.Create(16, 65536));
  std::string const longText(10000, 'L');
  int const id = big.Insert(longText);
  ASSERT_GE(id, 0);
  EXPECT_EQ(big.StringOf(id), longText);
  // The 60000-byte string is refused, and the refusal leaves the stored 10000-byte string intact.
  EXPECT_EQ(big.Insert(std::string(60000, 'M')), -1);
  EXPECT_EQ(big.StringOf(id), longText);

  // After Clear even a one-character insert is refused.
  big.Clear();
  EXPECT_EQ(big.Insert("x"), -1);
}

}  // namespace
