/*
 * Tests for RecordArray, a fixed-capacity array of equal-sized records reserved up front and
 * committed as it grows, so record addresses stay valid. Append copies a source record or
 * zero-fills, DropLast shrinks the count, and Init can be called again to reinitialise. A
 * StringDictionary can be attached, and reinitialising with one still attached reports an API
 * error through a message box.
 */
#include "core/record_array.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "core/string_dictionary.hpp"
#include "platform/message_box.hpp"

namespace {

using core::RecordArray;

// The record is 64 bytes, so 1000 of them fit in the 64000 bytes that Init must report reserving.
struct Rec {
  std::uint32_t a;
  char text[60];
};

TEST(RecordArray, RecordsNeverMoveAndTheArrayStopsBeforeItsMaximum) {
  RecordArray array;
  // Init returns the number of bytes reserved for the maximum count, or 0 on failure.
  ASSERT_EQ(array.Init(1000, sizeof(Rec), true), 1000 * sizeof(Rec));
  std::vector<Rec *> addresses;
  for (std::uint32_t i = 0; i < 999; ++i) {
    Rec r{i, {}};
    std::snprintf(r.text, sizeof r.text, "record %u", i);
    auto * p = static_cast<Rec *>(array.Append(1, &r));
    ASSERT_NE(p, nullptr) << i;
    addresses.push_back(p);
  }
  // Only 999 of the 1000 slots can be appended, because an append must keep the count below the
  // maximum.
  EXPECT_EQ(array.Append(1), nullptr);  // count + 1 would reach 1000
  for (std::uint32_t i = 0; i < 999; ++i) {
    // At<Rec>(i) must still return the very address that Append gave, even after 998 more appends.
    ASSERT_EQ(array.At<Rec>(i), addresses[i]);
    EXPECT_EQ(addresses[i]->a, i);
  }
  // Get returns null for any index at or beyond the current count.
  EXPECT_EQ(array.Get(999), nullptr);

  array.DropLast(10);
  EXPECT_EQ(array.Count(), 989u);
  // The dropped slot is filled with 0xFF so the next line can show that a fresh Append clears old
  // contents.
  std::memset(addresses[989], 0xFF, sizeof(Rec));
  auto * zeroed = static_cast<Rec *>(array.Append(1));
  ASSERT_EQ(zeroed, addresses[989]);
  EXPECT_EQ(zeroed->a, 0u);  // zero-fill when no source is given
  // Dropping more records than exist clamps the count to zero instead of wrapping.
  array.DropLast(5000);
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Get(0), nullptr);
}

TEST(RecordArray, CommitsInGrowthStepsOrTheRequestedCount) {
  struct Case {
    std::size_t recordSize;
    std::size_t append;
    std::size_t committed;
  };
  // All four cases fit a commit of at least 4096 bytes of whole records, but no fewer than
  // requested: 64-byte records commit 64 at a time, 100 of them commit 100, and 4096-byte or
  // 10000-byte records commit exactly what is asked.
  Case const cases[] = {{64, 1, 64}, {64, 100, 100}, {4096, 1, 1}, {10000, 2, 2}};
  for (Case const & c : cases) {
    RecordArray array;
    ASSERT_GT(array.Init(500, c.recordSize), 0u);
    EXPECT_EQ(array.CommittedRecords(), 0u);
    auto * p = static_cast<std::byte *>(array.Append(c.append));
    ASSERT_NE(p, nullptr);
    // The last byte of the appended range is written to prove it lies in committed memory.
    p[c.append * c.recordSize - 1] = std::byte{1};  // committed memory is writable
    EXPECT_EQ(array.CommittedRecords(), c.committed) << c.recordSize << "/" << c.append;
  }
  RecordArray bad;
  EXPECT_EQ(bad.Init(0, 8), 0u);
  // A byte size that cannot be reserved makes Init fail, and an array whose Init failed refuses to
  // append.
  EXPECT_EQ(bad.Init(SIZE_MAX / 2, 8), 0u);
  EXPECT_EQ(bad.Append(1), nullptr);
}

TEST(RecordArray, AnAttachedDictionaryIsReportedAndClearedOnReinitialisation) {
  platform::MessageBoxCapture boxes;
  core::StringDictionary dictionary;
  ASSERT_TRUE(dictionary.Create());
  ASSERT_EQ(dictionary.Insert("x"), 0);
  RecordArray array;
  ASSERT_GT(array.Init(10, 8), 0u);
  array.AttachDictionary(&dictionary);
  // Reinitialising while a dictionary is attached raises one box, destroys the dictionary and
  // detaches it.
  ASSERT_GT(array.Init(10, 8), 0u);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "API error: STR inicializ\xE1l\xE1ssal foglalkozni kell");
  EXPECT_FALSE(dictionary.IsCreated());
  EXPECT_EQ(array.Dictionary(), nullptr);
  array.Release();
  // Release raises no second box because the dictionary was already detached.
  EXPECT_EQ(boxes.Count(), 1u);  // nothing attached any more
}

}  // namespace
