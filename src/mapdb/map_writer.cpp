/*
 * Serialises in-memory map descriptions into the byte layouts of map cells and .multi files.
 * Per-block encoders produce the text name tables, house-number bytes, the road word stream,
 * background areas and points. EncodeCell lays down a fixed header, appends each present block
 * with its payloads compressed, and patches the block offsets into the header. BuildMultiFile
 * joins finished cells and adds a two-level tile index. Every encoder writes integers low byte
 * first and returns false with a message in `error` when input exceeds its format, leaving its
 * output partly written.
 */
#include "mapdb/map_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "core/block_writer.hpp"
#include "mapdb/byte_reader.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/file.hpp"

namespace mapdb {

namespace {

void PutU8(std::vector<std::byte> & out, std::uint32_t v) { out.push_back(std::byte(v & 0xFF)); }
// Low byte first: 0x1234 becomes 0x34, 0x12.
void PutU16(std::vector<std::byte> & out, std::uint32_t v) {
  PutU8(out, v);
  PutU8(out, v >> 8);
}
void PutU32(std::vector<std::byte> & out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
// Overwrites bytes already present; `at` plus the field width must lie inside `out`.
void SetU16(std::vector<std::byte> & out, std::size_t at, std::uint32_t v) {
  detail::StoreU16(out.data() + at, static_cast<std::uint16_t>(v));
}
void SetU32(std::vector<std::byte> & out, std::size_t at, std::uint32_t v) {
  detail::StoreU32(out.data() + at, v);
}

bool Fail(std::string & error, std::string message) {
  error = std::move(message);
  return false;
}

bool FitsI8(std::int64_t v) { return v >= -128 && v <= 127; }
bool FitsI12(std::int64_t v) { return v >= -2048 && v <= 2047; }
bool FitsI16(std::int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

// ---------------------------------------------------------------- text block

bool EncodeTextData(TextBlockData const & desc, std::vector<std::byte> & header,
                    std::vector<std::byte> & data, std::string & error) {
  if (desc.companions.size() > 28) return Fail(error, "more than 28 companions");
  std::string pool;
  std::vector<std::uint32_t> words;
  // A word packs the low attributes in bits 0 to 7, the length in bits 8 to 13 and the pool offset
  // in bits 14 to 31, hence the 63-byte and 256 KiB limits. Example: "Main" at pool offset 100
  // with attributes 5 gives 5 | 4 << 8 | 100 << 14 = 0x190405.
  auto addText = [&](std::string const & text, std::uint32_t low, std::uint32_t & word) {
    if (text.size() > 63) return Fail(error, "name longer than 63 bytes: " + text);
    if (pool.size() >= (1U << 18)) return Fail(error, "string pool larger than 256 KiB");
    word = low | static_cast<std::uint32_t>(text.size()) << 8 |
           static_cast<std::uint32_t>(pool.size()) << 14;
    pool += text;
    return true;
  };
  std::array<TableRef, 4> tables{};
  TableRef labels;
  // A table reference is its entry count and the index of its first word, both 16 bits.
  auto startTable = [&](std::size_t count, TableRef & ref) {
    if (words.size() > 0xFFFF || count > 0xFFFF) return Fail(error, "name tables too large");
    ref = {static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(words.size())};
    return true;
  };
  auto addTable = [&](std::vector<NameEntryData> const & entries, TableRef & ref) {
    if (!startTable(entries.size(), ref)) return false;
    for (NameEntryData const & e : entries) {
      std::uint32_t word = 0;
      // Name class sits in bits 0 to 2, kind in 3 to 5, and link in 6 and 7.
      if (!addText(e.text, (e.nameClass & 7u) | (e.kind & 7u) << 3 | (e.link & 3u) << 6, word))
        return false;
      words.push_back(word);
    }
    return true;
  };
  // Tables 1, 2, 3, the labels, table 4, the companions, then the string pool.
  for (int t = 0; t < 3; ++t)
    if (!addTable(desc.tables[t], tables[t])) return false;
  if (!startTable(desc.labels.size(), labels)) return false;
  for (LabelData const & l : desc.labels) {
    std::uint32_t word = 0;
    if (!addText(l.text, (l.nameClass & 7u) | (l.mode & 0x1Fu) << 3, word)) return false;
    words.push_back(word);
  }
  if (!addTable(desc.tables[3], tables[3])) return false;
  TableRef companions;
  if (!startTable(desc.companions.size(), companions)) return false;
  for (CompanionData const & c : desc.companions) {
    std::uint32_t word = 0;
    if (!addText(c.text, (c.mode & 0x1Fu) << 3, word)) return false;
    words.push_back(word);
  }
  data.clear();
  for (std::uint32_t w : words) PutU32(data, w);
  // Pool offsets in the words count from the start of the pool, which follows the last word.
  for (char c : pool) PutU8(data, static_cast<unsigned char>(c));

  // Header order: data size, one byte per language, word count, a zero 16-bit field, the
  // companions' first word, then the count and first word of tables 3, 2, 1, the labels and table
  // 4.
  header.clear();
  PutU32(header, static_cast<std::uint32_t>(data.size()));
  for (std::uint8_t l : desc.languages) PutU8(header, l);
  PutU32(header, static_cast<std::uint32_t>(words.size()));
  PutU16(header, 0);
  PutU16(header, companions.wordOffset);
  for (TableRef const & r : {tables[2], tables[1], tables[0], labels, tables[3]}) {
    PutU16(header, r.count);
    PutU16(header, r.wordOffset);
  }
  return true;
}

// ---------------------------------------------------------------- house numbers

bool EncodeHouseNumbers(std::vector<HouseNumber> const & values, std::vector<std::byte> & out,
                        std::string & error) {
  // Tag 1 with number 0 marks a segment end without numbers; such values are written only as empty
  // pairs.
  auto isEmpty = [](HouseNumber h) { return h.tag == kTagNoNumbers && h.number == 0; };
  std::array<int, 6> tagCount{};
  int s = 0;
  // The first pass checks ranges, counts tags, and takes the direction from the first
  // even-positioned value whose partner is not empty, treating them as a segment's start and end.
  for (std::size_t i = 0; i < values.size(); ++i) {
    HouseNumber const h = values[i];
    if (isEmpty(h)) continue;
    if (h.tag < 2 || h.tag > 5 || h.number < 0 || h.number > 0xFFFF)
      return Fail(error, "house number out of range");
    ++tagCount[h.tag];
    if (s == 0 && i % 2 == 0 && i + 1 < values.size() && !isEmpty(values[i + 1]))
      s = values[i + 1].number < h.number ? -1 : 1;
  }
  if (s == 0) s = 1;
  // The most frequent tag of 2 to 5 becomes the default group, with the lowest tag winning ties;
  // with no numbered values it is 2.
  int const t0 = static_cast<int>(std::max_element(tagCount.begin() + 2, tagCount.end()) -
                                  tagCount.begin());
  int const g0 = t0 - 2;
  int const t = t0 >= 4 ? s : 2 * s;
  // The group sits in bits 5 and 6, so tags 4 and 5 set bit 6, which the reader takes as a pair
  // step of one. Bit 7 marks descending order.
  PutU8(out, 7u | 0x08u | static_cast<unsigned>(g0) << 5 | (s < 0 ? 0x80u : 0u));

  std::int32_t v = 0;
  int overrideLeft = 0;
  int overrideGroup = 0;
  // The tag the reader gives the next value, and what that costs of the override.
  auto nextTag = [&](int lookahead) {
    int left = overrideLeft;
    int tag = g0 + 2;
    for (int i = 0; i <= lookahead; ++i) {
      tag = left > 0 ? overrideGroup + 2 : g0 + 2;
      if (left > 0) --left;
    }
    return tag;
  };
  auto consume = [&] {
    if (overrideLeft > 0) --overrideLeft;
  };
  std::size_t i = 0;
  while (i < values.size()) {
    HouseNumber const h = values[i];
    if (isEmpty(h)) {
      // Up to 31 empty pairs share one byte, with the count in bits 3 to 7, so four empties give 2
      // << 3 | 6. An empty value not followed by another empty fails.
      std::size_t pairs = 0;
      while (i + 2 * pairs + 1 < values.size() && pairs < 31 && isEmpty(values[i + 2 * pairs]) &&
             isEmpty(values[i + 2 * pairs + 1]))
        ++pairs;
      if (pairs == 0) return Fail(error, "an empty house number must come in a pair");
      PutU8(out, static_cast<std::uint32_t>(pairs << 3 | 6));
      i += 2 * pairs;
      continue;
    }
    if (nextTag(0) != h.tag) {
      // This is a group override byte with sub-code 1; the reader applies its group to this value
      // and the next.
      PutU8(out, 7u | 1u << 3 | static_cast<unsigned>(h.tag - 2) << 5);
      overrideLeft = 2;
      overrideGroup = h.tag - 2;
    }
    // A partner shares the opcode only when it follows by exactly t (signed by the direction) and
    // would receive its own tag.
    bool const pair = i + 1 < values.size() && !isEmpty(values[i + 1]) &&
                      values[i + 1].number == h.number + t && nextTag(1) == values[i + 1].tag;
    // The delta runs in the sequence direction from the last value; a negative delta, or one of
    // 8192 or more, falls to an absolute form. Example: v 90, value 100, ascending, step 2, next
    // 102 gives d = 10 and byte 10 << 3 | 1 = 0x51, read back as 100 and 102.
    std::int64_t const d = (std::int64_t{h.number} - v) * s;
    unsigned const pairBit = pair ? 1 : 0;
    if (d >= 0 && d < 32) {
      PutU8(out, static_cast<std::uint32_t>(d << 3) | pairBit);
    } else if (d >= 0 && d < 8192) {
      PutU16(out, static_cast<std::uint32_t>(d << 3) | 2 | pairBit);
    } else {
      // Absolute forms carry no pair bit, so a partner is written on the next pass.
      if (h.number < 32) PutU8(out, static_cast<std::uint32_t>(h.number) << 3 | 4);
      else if (h.number < 8192) PutU16(out, static_cast<std::uint32_t>(h.number) << 3 | 5);
      else {
        // Numbers up to 0xFFFF use a sub-code 0 byte followed by two bytes.
        PutU8(out, 7);
        PutU16(out, static_cast<std::uint32_t>(h.number));
      }
      // Each value written uses up one override count, as in the reader.
      consume();
      v = h.number;
      ++i;
      continue;
    }
    consume();
    v = h.number;
    ++i;
    if (pair) {
      consume();
      v += t;
      ++i;
    }
  }
  return true;
}

// ---------------------------------------------------------------- road stream

namespace {

// Mirrors what the reader holds for one segment value: a base, and for `remaining` segments a
// temporary value.
struct RunState {
  int base = 0;
  int temporary = 0;
  int remaining = 0;
  int Current() const { return remaining > 0 ? temporary : base; }
  void Done() {
    if (remaining > 0) --remaining;
  }
};

// Emits the run-value word for segment `i` when its value differs from what the reader has.
bool EmitRun(std::vector<std::uint16_t> & words, RunState & state, int selector,
             std::vector<int> const & values, std::size_t i) {
  int const want = values[i];
  if (state.Current() != want) {
    // A word has 4 value bits. Selector 2, the speed, is stored in tens, so speeds run 0 to 150 in
    // steps of 10.
    if (want > 15 * (selector == 2 ? 10 : 1) || (selector == 2 && want % 10 != 0)) return false;
    int run = 0;
    std::size_t r = 1;
    while (i + r < values.size() && r < 7 && values[i + r] == want) ++r;
    // A run of 1 to 7 is used only when the values return to the base after it and no run is
    // pending; otherwise the base itself changes. Example: base 50 with speeds 70, 70, 50 gives
    // run 2 of value 7.
    if (i + r < values.size() && values[i + r] == state.base && state.remaining == 0) {
      run = static_cast<int>(r);
    }
    std::uint16_t const coded = static_cast<std::uint16_t>(selector == 2 ? want / 10 : want);
    // Layout: 0xC000 | 7 << 10, selector in bits 7 to 9, run in 4 to 6, value in 0 to 3.
    words.push_back(static_cast<std::uint16_t>(0xC000 | 7 << 10 | selector << 7 | run << 4 |
                                               (coded & 15)));
    if (run == 0) {
      state.base = want;
      state.remaining = 0;
    } else {
      state.temporary = want;
      state.remaining = run;
    }
  }
  return true;
}

// Returns the smallest factor that lets both steps fit signed bytes. For dx 300, dy -150, factors
// 1 and 2 fail and 3 fits, as 100 and -50. A result of 0 means raw 16-bit words; -1 means the step
// is too long.
int ShapeMultiplier(std::int64_t dx, std::int64_t dy) {
  if (FitsI8(dx) && FitsI8(dy)) return 1;
  for (int m = 2; m <= 7; ++m)
    if (dx % m == 0 && dy % m == 0 && FitsI8(dx / m) && FitsI8(dy / m)) return m;
  return FitsI16(dx) && FitsI16(dy) ? 0 : -1;
}

bool EncodeShape(std::vector<std::uint16_t> & words, StoredPoint from,
                 std::vector<StoredPoint> const & shape, std::string & error) {
  std::vector<std::pair<int, StoredPoint>> deltas;  // multiplier, delta
  StoredPoint prev = from;
  for (StoredPoint const & p : shape) {
    std::int64_t const dx = std::int64_t{p.x} - prev.x;
    std::int64_t const dy = std::int64_t{p.y} - prev.y;
    int const m = ShapeMultiplier(dx, dy);
    if (m < 0) return Fail(error, "shape step too long");
    deltas.push_back({m, {static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)}});
    prev = p;
  }
  std::size_t i = 0;
  while (i < deltas.size()) {
    int const m = deltas[i].first;
    std::size_t k = 1;
    while (i + k < deltas.size() && k < 1023 && deltas[i + k].first == m) ++k;
    // A group word holds the multiplier in bits 10 to 12 and the count of following steps, up to
    // 1023, in the low 10 bits; consecutive steps with an equal multiplier share it.
    words.push_back(static_cast<std::uint16_t>(0xE000 | m << 10 | k));
    for (std::size_t j = i; j < i + k; ++j) {
      StoredPoint const d = deltas[j].second;
      if (m > 0) {
        // dx goes in the low byte and dy in the high byte, both already divided.
        words.push_back(static_cast<std::uint16_t>(((d.x / m) & 0xFF) | ((d.y / m) & 0xFF) << 8));
      } else {
        words.push_back(static_cast<std::uint16_t>(d.x));
        words.push_back(static_cast<std::uint16_t>(d.y));
      }
    }
    i += k;
  }
  return true;
}

}  // namespace

bool EncodeRoadStream(RouteBlockData const & desc, bool hasText, std::vector<std::uint16_t> & words,
                      std::vector<std::byte> & houseNumbers, std::string & error) {
  words.clear();
  // The first word counts the optional items that follow; each item opens with a word holding a
  // length from bit 6 up and an identifier in the low bits.
  int const items = (desc.classSpeeds ? 1 : 0) + (desc.firstRoadOfSubTile ? 1 : 0);
  words.push_back(static_cast<std::uint16_t>(items));
  if (desc.classSpeeds) {
    words.push_back(16 << 6 | 1);
    // Two class speeds per word, the even class in the low byte.
    for (int c = 0; c < 32; c += 2)
      words.push_back(static_cast<std::uint16_t>((*desc.classSpeeds)[c] |
                                                 (*desc.classSpeeds)[c + 1] << 8));
  }
  if (desc.firstRoadOfSubTile) {
    words.push_back(64 << 6 | 2);
    for (std::int16_t f : *desc.firstRoadOfSubTile) words.push_back(static_cast<std::uint16_t>(f));
  }
  bool seenGroup2 = false;
  for (RoadData const & road : desc.roads) {
    std::size_t const n = road.nodes.size();
    if (n < 2 || n > 31 || road.segments.size() != n - 1)
      return Fail(error, "a road needs 2..31 nodes and one segment less");
    // Group 1 roads must precede group 2; EncodeCell counts both for the route header.
    if (road.group == 2) seenGroup2 = true;
    else if (seenGroup2) return Fail(error, "group 1 roads must come first");
    if (road.roadClass < 1 || road.roadClass > 31 || road.direction < 0 || road.direction > 3)
      return Fail(error, "bad road class or direction");
    // Node count goes in bits 0 to 4, direction in 5 and 6, class in 7 to 11, and bits 12 and 13
    // are set for house-number sides present.
    words.push_back(static_cast<std::uint16_t>(n | road.direction << 5 | road.roadClass << 7 |
                                               (road.left ? 0x1000 : 0) |
                                               (road.right ? 0x2000 : 0)));
    // These attribute words need the text block and are left out without it; valueX and roadWordD
    // are written either way.
    if (hasText && road.valueA != 0) words.push_back(0x8000 | (road.valueA & 0x1FFF));
    if (hasText && road.streetLabel != kNoIndex)
      words.push_back(static_cast<std::uint16_t>(0xA000 | (road.streetLabel & 0x1FFF)));
    if (hasText && road.valueB != 0)
      words.push_back(static_cast<std::uint16_t>(0xC000 | 4 << 10 | (road.valueB & 0x3FF)));
    if (road.valueX != 0)
      words.push_back(static_cast<std::uint16_t>(0xC000 | 5 << 10 | (road.valueX & 0x3FF)));
    if (road.roadWordD != 0)
      words.push_back(static_cast<std::uint16_t>(0xC000 | 6 << 10 | (road.roadWordD & 0x3FF)));

    std::vector<int> e;
    std::vector<int> f;
    std::vector<int> speed;
    // Segments without a speed use their class speed. That is also the speed run's starting base,
    // so such segments need no run word.
    int const classSpeed = desc.classSpeeds ? (*desc.classSpeeds)[road.roadClass] : 0;
    for (SegmentData const & s : road.segments) {
      e.push_back(s.e);
      f.push_back(s.f);
      int const kmh = s.speedKmh == 0 ? classSpeed : s.speedKmh;
      speed.push_back(kmh);
    }
    RunState es;
    RunState fs;
    RunState ss;
    ss.base = classSpeed;
    // Name state carries along the road, so a name word appears only where a segment's value
    // differs from the one before.
    RoadSegment state;
    bool rightSame = true;
    auto name = [&](int sub, std::uint16_t value) {
      words.push_back(static_cast<std::uint16_t>(0xC000 | sub << 10 | (value & 0x3FF)));
    };
    // Words alternate: node index, then the segment's names, run words and shape, ending with the
    // last node alone.
    for (std::size_t i = 0; i < n; ++i) {
      if (road.nodes[i] >= desc.nodes.size()) return Fail(error, "node index beyond the table");
      words.push_back(road.nodes[i]);
      if (i + 1 == n) break;
      SegmentData const & s = road.segments[i];
      if (hasText) {
        // Name sub-words hold 10 bits, so a value above 0x3FF cannot be written, and a name once
        // set cannot return to such a value.
        auto change = [&](std::uint16_t want, std::uint16_t & have, int sub) {
          if (want == have) return true;
          if (want > 0x3FF) return Fail(error, "a segment name can be set but not cleared");
          name(sub, want);
          have = want;
          return true;
        };
        if (!change(s.leftSettlement, state.leftSettlement, 0) ||
            !change(s.leftPart, state.leftPart, 0) || !change(s.leftZip, state.leftZip, 2) ||
            !change(s.rightZip, state.rightZip, 3))
          return false;
        // Value 1 on sub-code 1 switches the right side back to the left's names, which is why
        // right names start at 2.
        if (s.rightSameAsLeft) {
          if (!rightSame) name(1, 1);
          rightSame = true;
        } else {
          bool emitted = false;
          // On leaving same-as-left mode, every present right name is written, changed or not;
          // after that, only changes are written.
          for (auto [want, have] : {std::pair{s.rightSettlement, &state.rightSettlement},
                                    std::pair{s.rightPart, &state.rightPart}}) {
            if (want == *have && !rightSame) continue;
            if (want == kNoIndex) continue;
            if (want < 2 || want > 0x3FF) return Fail(error, "right-side names start at 2");
            name(1, want);
            *have = want;
            emitted = true;
          }
          // Switching to separate right names needs at least one word to show the switch.
          if (rightSame && !emitted) return Fail(error, "right-side name missing");
          rightSame = false;
        }
        if (s.roadNumber != state.roadNumber) {
          if (s.roadNumber > 0x1FFF) return Fail(error, "a road number can not be cleared");
          words.push_back(static_cast<std::uint16_t>(0xA000 | s.roadNumber));
          state.roadNumber = s.roadNumber;
        }
      }
      // Run words go in the order e, f, speed; Done then counts this segment off each pending run.
      if (!EmitRun(words, es, 1, e, i) || !EmitRun(words, fs, 4, f, i) ||
          !EmitRun(words, ss, 2, speed, i))
        return Fail(error, "a segment value the run words cannot express");
      es.Done();
      fs.Done();
      ss.Done();
      // Shape deltas start from the segment's first node.
      NodeXY const from = desc.nodes[road.nodes[i]];
      if (!EncodeShape(words, {from.x, from.y}, s.shape, error)) return false;
    }
    for (auto const * side : {&road.left, &road.right}) {
      if (!*side) continue;
      // Each segment takes a start and an end. Every side of the block goes into one shared byte
      // buffer, left before right.
      if ((*side)->size() != 2 * (n - 1))
        return Fail(error, "a house-number side needs two values per segment");
      if (!EncodeHouseNumbers(**side, houseNumbers, error)) return false;
    }
  }
  return true;
}

std::vector<std::byte> EncodeExtraRouteData(ExtraRouteData const & extra) {
  std::vector<std::byte> out;
  // Rule count sits in bits 0 to 11, capped at 4095 with further rules dropped; border nodes in 12
  // to 23; value from bit 24.
  PutU32(out, static_cast<std::uint32_t>(std::min<std::size_t>(extra.rules.size(), 0xFFF)) |
                  (extra.borderNodes & 0xFFFu) << 12 | std::uint32_t{extra.value} << 24);
  for (std::size_t i = 0; i < extra.rules.size() && i < 0xFFF; ++i) {
    PutU16(out, extra.rules[i].a);
    PutU16(out, extra.rules[i].b);
    PutU16(out, extra.rules[i].c);
  }
  return out;
}

// ---------------------------------------------------------------- background

bool EncodeBackground(std::vector<AreaData> const & areas, std::vector<std::byte> & out,
                      std::string & error) {
  if (areas.size() > kMaxBackgroundRecords) return Fail(error, "too many areas");
  // Attribute state persists across areas, so a word is written only where an area differs from
  // the one before.
  std::uint16_t cls = 0;
  std::array<std::uint16_t, 3> names{kNoIndex, kNoIndex, kNoIndex};
  std::uint16_t value = 0;
  for (AreaData const & a : areas) {
    if (a.points.empty()) return Fail(error, "an area needs a point");
    auto attr = [&](std::uint16_t want, std::uint16_t & have, unsigned code) {
      if (want == have) return true;
      if (want > 0x1FFF) return Fail(error, "area attribute beyond 13 bits");
      // The value is shifted by 3 above the code: class 0, names 1 to 3, value 4.
      PutU16(out, static_cast<std::uint32_t>(want) << 3 | code);
      have = want;
      return true;
    };
    if (!attr(a.featureClass, cls, 0) || !attr(a.names[0], names[0], 1) ||
        !attr(a.names[1], names[1], 2) || !attr(a.names[2], names[2], 3) ||
        !attr(a.value, value, 4))
      return false;
    std::vector<StoredPoint> deltas;
    for (std::size_t i = 1; i < a.points.size(); ++i) {
      StoredPoint const d{a.points[i].x - a.points[i - 1].x, a.points[i].y - a.points[i - 1].y};
      if (d.x != 0 || d.y != 0) deltas.push_back(d);
    }
    // Picks the largest shift from 3 down to 0 that divides every step by a power of two. Steps
    // (8, 16) and (24, -8) take shift 3 and become (1, 2) and (3, -1). With no steps, the shift
    // stays 3.
    int shift = 3;
    while (shift > 0 && !std::all_of(deltas.begin(), deltas.end(), [&](StoredPoint d) {
             return d.x % (1 << shift) == 0 && d.y % (1 << shift) == 0;
           }))
      --shift;
    for (StoredPoint & d : deltas) {
      d.x /= 1 << shift;
      d.y /= 1 << shift;
    }
    // Format 2 is a signed byte pair, format 1 two 12-bit values in 3 bytes, and format 0 two
    // 16-bit words.
    auto format = [](StoredPoint d) {
      if (FitsI8(d.x) && FitsI8(d.y)) return 2;
      if (FitsI12(d.x) && FitsI12(d.y)) return 1;
      if (FitsI16(d.x) && FitsI16(d.y)) return 0;
      return -1;
    };
    std::vector<std::byte> runs;
    std::size_t runCount = 0;
    std::size_t i = 0;
    while (i < deltas.size()) {
      int const fmt = format(deltas[i]);
      if (fmt < 0) return Fail(error, "area step too long");
      std::size_t k = 1;
      while (i + k < deltas.size() && k < 63 && format(deltas[i + k]) == fmt) ++k;
      // Run byte: step count up to 63 in bits 2 to 7, format in bits 0 and 1.
      PutU8(runs, static_cast<std::uint32_t>(k << 2 | fmt));
      for (std::size_t j = i; j < i + k; ++j) {
        StoredPoint const d = deltas[j];
        if (fmt == 0) {
          PutU16(runs, static_cast<std::uint16_t>(d.x));
          PutU16(runs, static_cast<std::uint16_t>(d.y));
        } else if (fmt == 1) {
          std::uint32_t const packed = (static_cast<std::uint32_t>(d.x) & 0xFFF) |
                                       (static_cast<std::uint32_t>(d.y) & 0xFFF) << 12;
          PutU8(runs, packed);
          PutU8(runs, packed >> 8);
          PutU8(runs, packed >> 16);
        } else {
          PutU8(runs, static_cast<std::uint32_t>(d.x));
          PutU8(runs, static_cast<std::uint32_t>(d.y));
        }
      }
      ++runCount;
      i += k;
    }
    if (runCount > 0x3FF) return Fail(error, "area with too many coordinate runs");
    if (!FitsI16(a.points[0].x) || !FitsI16(a.points[0].y))
      return Fail(error, "area start beyond the cell");
    // Area word: low bits 7, run count in bits 4 to 13, shift in 14 and 15, followed by the first
    // point as absolute values and then the runs.
    PutU16(out, static_cast<std::uint32_t>(7 | runCount << 4 | shift << 14));
    PutU16(out, static_cast<std::uint16_t>(a.points[0].x));
    PutU16(out, static_cast<std::uint16_t>(a.points[0].y));
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return true;
}

// ---------------------------------------------------------------- points

bool EncodePoints(std::vector<PointData> const & points, std::size_t from, std::size_t to,
                  StoredPoint & running, std::vector<std::byte> & out, std::string & error) {
  // Attribute word: low three bits 7, attribute number from bit 3, 9-bit value from bit 7.
  auto command = [&](unsigned number, std::uint16_t value) {
    if (value > 0x1FF) return Fail(error, "point value beyond 9 bits");
    PutU16(out, 1u | 3u << 1 | number << 3 | static_cast<std::uint32_t>(value) << 7);
    return true;
  };
  // Each point's attributes precede its position, which closes the point. `running` carries across
  // calls, so part 2's first delta starts from part 1's last point.
  for (std::size_t i = from; i < to; ++i) {
    PointData const & p = points[i];
    if ((p.p != 0 && !command(0, p.p)) || (p.q != 0 && !command(1, p.q))) return false;
    std::pair<unsigned, std::uint16_t> const indexed[] = {
        {2, p.settlement}, {3, p.part}, {4, p.zip}, {5, p.name1}, {6, p.name2}, {7, p.type}};
    for (auto [number, value] : indexed)
      if (value != kNoIndex && !command(number, value)) return false;
    if (p.street != kNoIndex) {
      if (p.street > 0x1FFF) return Fail(error, "street label beyond 13 bits");
      // Street label word: low bit 1, bits 1 and 2 zero, label from bit 3.
      PutU16(out, 1u | static_cast<std::uint32_t>(p.street) << 3);
    }
    for (PointTextData const & t : p.texts) {
      if (t.code < 0 || t.code > 8 || t.text.size() > 63 || t.nameClass < 0 || t.nameClass > 7)
        return Fail(error, "bad inline text");
      // Text word: code in bits 1 to 4, length in 5 to 10, class in 11 to 13, followed by the
      // bytes.
      PutU16(out, static_cast<std::uint32_t>(t.code << 1 | t.text.size() << 5 | t.nameClass << 11));
      for (char c : t.text) PutU8(out, static_cast<unsigned char>(c));
    }
    for (PhoneData const & ph : p.phones) {
      if ((ph.code != 9 && ph.code != 10) || ph.digits.size() > 31 || ph.layout < 0 ||
          ph.layout > 31 ||
          ph.digits.find_first_not_of("0123456789") != std::string::npos)
        return Fail(error, "bad packed telephone number");
      // Phone word: code, plus flag in bit 5, layout in 6 to 10, digit count in 11 to 15. Digits
      // follow two per byte, the first in the low nibble, so "12345" gives 0x21, 0x43, 0x05.
      PutU16(out, static_cast<std::uint32_t>(ph.code << 1 | (ph.plus ? 0x20 : 0) |
                                             ph.layout << 6 | ph.digits.size() << 11));
      for (std::size_t d = 0; d < ph.digits.size(); d += 2) {
        unsigned const lo = static_cast<unsigned>(ph.digits[d] - '0');
        unsigned const hi = d + 1 < ph.digits.size() ? static_cast<unsigned>(ph.digits[d + 1] - '0') : 0;
        PutU8(out, lo | hi << 4);
      }
    }
    if (p.houseNumberValue >= 0) {
      if (p.houseNumberValue > 0x7FF) return Fail(error, "house number beyond 11 bits");
      PutU16(out, static_cast<std::uint32_t>(11 << 1 | p.houseNumberValue << 5));
    }
    std::int64_t const dx = std::int64_t{p.position.x} - running.x;
    std::int64_t const dy = std::int64_t{p.position.y} - running.y;
    // Position opcodes have low bits 7 and a form from bit 3: 10 for signed byte deltas, 9 for
    // 12-bit deltas, 8 for 16-bit deltas, 11 for absolute. Moving from (100, 100) to (90, 130)
    // gives 0x57, 0xF6, 0x1E.
    if (FitsI8(dx) && FitsI8(dy)) {
      PutU8(out, 1u | 6u | 10u << 3);
      PutU8(out, static_cast<std::uint32_t>(dx));
      PutU8(out, static_cast<std::uint32_t>(dy));
    } else if (FitsI12(dx) && FitsI12(dy)) {
      std::uint32_t const packed = (static_cast<std::uint32_t>(dx) & 0xFFF) |
                                   (static_cast<std::uint32_t>(dy) & 0xFFF) << 12;
      PutU8(out, 1u | 6u | 9u << 3);
      PutU8(out, packed);
      PutU8(out, packed >> 8);
      PutU8(out, packed >> 16);
    } else {
      bool const delta = FitsI16(dx) && FitsI16(dy);
      if (!delta && !(FitsI16(p.position.x) && FitsI16(p.position.y)))
        return Fail(error, "point beyond the cell");
      std::int64_t const x = delta ? dx : p.position.x;
      std::int64_t const y = delta ? dy : p.position.y;
      PutU8(out, 1u | 6u | (delta ? 8u : 11u) << 3);
      PutU16(out, static_cast<std::uint16_t>(x));
      PutU16(out, static_cast<std::uint16_t>(y));
    }
    running = p.position;
  }
  return true;
}

// ---------------------------------------------------------------- cells

namespace {

bool AppendStream(std::vector<std::byte> & out, std::span<std::byte const> data,
                  std::string & error) {
  if (core::AppendCompressedStream(out, data)) return true;
  return Fail(error, "compression failed");
}

}  // namespace

bool EncodeCell(CellData const & desc, std::vector<std::byte> & out, std::string & error) {
  // Header offsets: text at 16, route at 20, points at 24, background at 28; an absent block
  // leaves 0. Each offset counts from the start of the cell.
  out.assign(kCellHeaderSize, std::byte{0});
  SetU32(out, 4, static_cast<std::uint32_t>(desc.centerX));
  SetU32(out, 8, static_cast<std::uint32_t>(desc.centerY));
  out[12] = std::byte{desc.halfSize};
  out[13] = std::byte{desc.step};
  SetU16(out, 14, kCellMagic);

  if (desc.text) {
    SetU32(out, 16, static_cast<std::uint32_t>(out.size()));
    std::vector<std::byte> header;
    std::vector<std::byte> data;
    if (!EncodeTextData(*desc.text, header, data, error)) return false;
    out.insert(out.end(), header.begin(), header.end());
    if (!AppendStream(out, data, error)) return false;
  }
  if (desc.route) {
    RouteBlockData const & r = *desc.route;
    if (r.nodes.size() > kMaxNodes) return Fail(error, "too many nodes");
    std::size_t const start = out.size();
    SetU32(out, 20, static_cast<std::uint32_t>(start));
    std::vector<std::uint16_t> words;
    std::vector<std::byte> house;
    // The road stream's content depends on whether a text block exists.
    if (!EncodeRoadStream(r, desc.text.has_value(), words, house, error)) return false;
    std::vector<std::byte> raw;
    // Node coordinates keep only their low 16 bits.
    for (NodeXY n : r.nodes) {
      PutU16(raw, static_cast<std::uint16_t>(n.x));
      PutU16(raw, static_cast<std::uint16_t>(n.y));
    }
    for (std::uint16_t w : words) PutU16(raw, w);
    std::vector<std::byte> extra;
    if (r.extra) extra = EncodeExtraRouteData(*r.extra);
    if (extra.size() > 0xFFFF) return Fail(error, "extra route data too large");
    // Space for the route header is reserved now and filled below, once the compressed stream
    // offsets are known.
    out.resize(start + kRouteHeaderSize);
    if (!AppendStream(out, raw, error)) return false;
    std::size_t const houseOffset = out.size() - start;
    if (!AppendStream(out, house, error)) return false;
    std::size_t const extraOffset = out.size() - start;
    if (!AppendStream(out, extra, error)) return false;
    std::uint16_t group1 = 0;
    std::uint16_t group2 = 0;
    for (RoadData const & road : r.roads) ++(road.group == 2 ? group2 : group1);
    // Offsets count from the route block start, with 0 for an empty stream. The sizes stored are
    // those before compression, the road words in bytes.
    SetU32(out, start + 0, extra.empty() ? 0 : static_cast<std::uint32_t>(extraOffset));
    SetU32(out, start + 4, house.empty() ? 0 : static_cast<std::uint32_t>(houseOffset));
    SetU32(out, start + 8, static_cast<std::uint32_t>(words.size() * 2));
    SetU32(out, start + 12, static_cast<std::uint32_t>(house.size()));
    SetU16(out, start + 16, static_cast<std::uint32_t>(extra.size()));
    SetU16(out, start + 18, static_cast<std::uint32_t>(r.nodes.size()));
    SetU16(out, start + 20, group1);
    SetU16(out, start + 22, group2);
  }
  if (desc.background) {
    std::vector<std::byte> data;
    if (!EncodeBackground(*desc.background, data, error)) return false;
    // Background block: uncompressed size, area count, then the compressed areas.
    SetU32(out, 28, static_cast<std::uint32_t>(out.size()));
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    PutU32(out, static_cast<std::uint32_t>(desc.background->size()));
    if (!AppendStream(out, data, error)) return false;
  }
  if (desc.points) {
    PointBlockData const & p = *desc.points;
    // Points before part1Count (clamped to the point count) form part 1 and the rest part 2, each
    // part at most 0x7FFF.
    std::size_t const split = std::min(p.part1Count, p.points.size());
    if (split > 0x7FFF || p.points.size() - split > 0x7FFF) return Fail(error, "too many points");
    StoredPoint running;
    std::vector<std::byte> part1;
    std::vector<std::byte> part2;
    if (!EncodePoints(p.points, 0, split, running, part1, error) ||
        !EncodePoints(p.points, split, p.points.size(), running, part2, error))
      return false;
    SetU32(out, 24, static_cast<std::uint32_t>(out.size()));
    PutU32(out, static_cast<std::uint32_t>(part1.size()));
    PutU32(out, static_cast<std::uint32_t>(part2.size()));
    PutU16(out, static_cast<std::uint32_t>(split));
    PutU16(out, static_cast<std::uint32_t>(p.points.size() - split));
    if (!AppendStream(out, part1, error) || !AppendStream(out, part2, error)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- .multi files

bool BuildMultiFile(MultiFileData const & desc, std::vector<std::byte> & out, std::string & error) {
  if (desc.firstText.size() > 63 || desc.secondText.size() > 63)
    return Fail(error, "header texts hold at most 63 bytes");
  // The texts go into 64-byte fields at 52 and 116, so the zeroed remainder ends each one.
  out.assign(kMultiHeaderSize, std::byte{0});
  SetU32(out, 20, desc.version);
  SetU32(out, 24, desc.headerValue24);
  std::memcpy(out.data() + 52, desc.secondText.data(), desc.secondText.size());
  std::memcpy(out.data() + 116, desc.firstText.data(), desc.firstText.size());
  SetU16(out, 180, desc.value180);
  out[182] = std::byte{desc.fileType};

  struct Tile {
    std::uint32_t overview = 0;
    bool hasOverview = false;
    std::array<std::uint32_t, 64> detailed{};
    bool hasDetailed = false;
  };
  std::map<std::uint16_t, Tile> tiles;
  for (MultiCellData const & c : desc.cells) {
    if (c.fineLatitude < 0 || c.fineLatitude >= 1440 || c.fineLongitude < 0 ||
        c.fineLongitude >= 2880 || (c.level != 2 && c.level != 3))
      return Fail(error, "cell outside the tile grid");
    std::size_t const offset = out.size();
    if (offset >= (1U << 30)) return Fail(error, "file larger than 1 GiB");
    // Cells are copied as given, in input order, straight after the header.
    out.insert(out.end(), c.cell.begin(), c.cell.end());
    // Tiles are 8 × 8 fine cells, 360 per tile row. Fine latitude 100 and longitude 200 give tile
    // 12 × 360 + 25 = 4345 and detailed slot 4 × 8 + 0 = 32.
    auto const tile = static_cast<std::uint16_t>((c.fineLatitude >> 3) * 360 + (c.fineLongitude >> 3));
    Tile & t = tiles[tile];
    if (c.level == 3) {
      // One overview per tile; a later one replaces the offset.
      t.overview = static_cast<std::uint32_t>(offset);
      t.hasOverview = true;
    } else {
      t.detailed[static_cast<std::size_t>((c.fineLatitude & 7) * 8 + (c.fineLongitude & 7))] =
          static_cast<std::uint32_t>(offset);
      t.hasDetailed = true;
    }
  }
  std::size_t const level2 = out.size();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> blockOf;
  std::uint16_t blocks = 0;
  // Level 2: for each tile with detailed cells, in ascending tile order, 64 offsets, with 0 for
  // empty slots.
  for (auto const & [tile, t] : tiles) {
    if (!t.hasDetailed) continue;
    // Checking before each block allows 4096 blocks, whose numbers 0 to 4095 fit 12 bits.
    if (blocks > 0xFFF) return Fail(error, "more than 4096 level-two blocks");
    for (std::uint32_t v : t.detailed) PutU32(out, v);
    blockOf.push_back({tile, blocks++});
  }
  std::size_t const level1 = out.size();
  if (tiles.size() > 0xFFFF || level1 > UINT32_MAX) return Fail(error, "index too large");
  // Level 1: a zero word, the tile count, the level-2 offset, then per tile its number, flags and
  // overview offset.
  SetU32(out, 32, static_cast<std::uint32_t>(level1));
  PutU16(out, 0);
  PutU16(out, static_cast<std::uint32_t>(tiles.size()));
  PutU32(out, static_cast<std::uint32_t>(level2));
  std::size_t b = 0;
  for (auto const & [tile, t] : tiles) {
    std::uint32_t flags = 0;
    // 0x1000 marks detailed cells, with the block number in the low 12 bits; 0x2000 marks an
    // overview.
    if (t.hasDetailed) flags |= 0x1000u | blockOf[b++].second;
    if (t.hasOverview) flags |= 0x2000u;
    PutU16(out, tile);
    PutU16(out, flags);
    PutU32(out, t.overview);
  }
  return true;
}

int WriteMultiFile(std::string_view devicePath, MultiFileData const & desc, std::string & error) {
  std::vector<std::byte> bytes;
  // Returns EINVAL on encoding failure, otherwise the platform writer's result.
  if (!BuildMultiFile(desc, bytes, error)) return EINVAL;
  return platform::WriteFileAtomically(devicePath, bytes);
}

int WriteMultiHostFile(std::string const & hostPath, MultiFileData const & desc,
                       std::string & error) {
  std::vector<std::byte> bytes;
  if (!BuildMultiFile(desc, bytes, error)) return EINVAL;
  return platform::WriteHostFileAtomically(hostPath, bytes);
}

}  // namespace mapdb
