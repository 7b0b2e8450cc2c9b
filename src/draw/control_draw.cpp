/*
 * Reads skin text into CControlDraw's fixed tables of bitmaps, controls, parts, states (each with
 * a grid of part indices) and groups of items, and draws a control's state onto a 16-bit RGB565
 * surface. LoadSkinText feeds each trimmed, uncommented line to the Parser, a state machine that
 * stages parts, state grids and groups and copies them into the tables when their closing tag
 * arrives. Each file is identified by the CRC-32 of its normalized path, and any control that
 * already carries that id makes the load a no-op. Draw renders a state into a 32-bit ARGB buffer:
 * Render lays out the grid cells with Shares and blits parts from the lazily loaded bitmap.
 * Compose then blends that buffer onto the target. Rendered buffers can be cached per (state,
 * width, height) with least-recently-used eviction.
 */
#include "draw/control_draw.hpp"

#include <algorithm>
#include <cstring>

#include "core/crc32.hpp"
#include "core/file_lib.hpp"
#include "core/folding.hpp"
#include "core/text.hpp"
#include "draw/color.hpp"

namespace draw {
namespace {

template <std::size_t N>
void SetName(std::array<char, N> & out, std::string_view text) {
  core::CopyText(text, out.data(), N);
}

template <std::size_t N>
std::string_view NameOf(std::array<char, N> const & name) {
  // strnlen bounds the length by N, so a name that fills the whole array with no terminator is
  // still read inside it.
  return std::string_view(name.data(), strnlen(name.data(), N));
}

// Both the stored state name in StateLine and the looked-up name in FindState pass through here,
// so they match exactly when their folded first 15 characters match.
std::string FoldedName(std::string_view text) {
  return core::FoldedCentral(text.substr(0, 15));
}

// When the key does not match, value is left untouched.
bool Prefix(std::string_view line, std::string_view key, std::string_view & value) {
  if (!line.starts_with(key)) return false;
  value = line.substr(key.size());
  return true;
}

// Rounds to nearest for positive operands, e.g. RoundDiv(10, 4) = (10 + 2) / 4 = 3. A zero divisor
// gives 0 instead of faulting.
int RoundDiv(std::int64_t a, std::int64_t b) {
  return b == 0 ? 0 : static_cast<int>((a + b / 2) / b);
}

}  // namespace

// home is joined without adding a separator, so it must end in one: home "data/", screen "menu",
// high resolution gives "data/skin/default/menu_hi.txt".
std::string SkinFilePath(std::string_view home, std::string_view screen, bool highResolution) {
  std::string path = std::string(home) + "skin/default/" + std::string(screen) + "_" +
                     (highResolution ? "hi" : "lo") + ".txt";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The reader's state machine; one per file.
struct CControlDraw::Parser {
  // Outside moves to Gui on <gui>. Gui moves to Control or Group. Control moves to Parts or State,
  // and their closing tags return to Control.
  enum class Level { Outside, Gui, Control, Parts, State, Group };
  Parser(CControlDraw & owner, std::uint32_t id, std::string dir, int loaderFlag)
      : d(owner), fileId(id), directory(std::move(dir)), flag(loaderFlag) {}
  CControlDraw & d;
  std::uint32_t fileId;
  std::string directory;
  int flag;
  Level level = Level::Outside;
  std::string controlName, bitmapName;
  int control = -1;  // the control that parts and states belong to
  std::array<Part, kPartSlots> parts{};
  // Highest slot index seen in the current <parts> block, or -1 when none was valid. It fixes how
  // many slots EndParts copies.
  int highestPart = -1;
  State state{};
  std::vector<std::uint8_t> grid;
  int gridWidth = 0, gridRows = 0;
  Group group{};
  // Neither divisor nor percentOverride is reset by <group>, so a div= or int= line applies to
  // every later item in the same file.
  int divisor = 1;
  int percentOverride = -1;

  // Lines arrive already trimmed, with "//" comments and ';' lines removed. Lines a level does not
  // recognise are ignored.
  void Line(std::string_view line) {
    std::string_view v;
    switch (level) {
      case Level::Outside:
        if (line.starts_with("<gui>")) level = Level::Gui;
        break;
      case Level::Gui:
        if (line.starts_with("<control>")) {
          level = Level::Control;
          controlName.clear();
          bitmapName.clear();
        } else if (line.starts_with("<group>")) {
          level = Level::Group;
          group = Group{};
          // The group covers every item appended from here until </group>.
          group.firstItem = d.m_itemCount;
        } else if (line.starts_with("</gui>")) {
          level = Level::Outside;
        }
        break;
      case Level::Control: ControlLine(line); break;
      case Level::Parts:
        if (Prefix(line, "part=", v))
          PartLine(v);
        else if (line.starts_with("</parts>"))
          EndParts();
        break;
      case Level::State: StateLine(line); break;
      case Level::Group: GroupLine(line); break;
    }
  }

  // name= and bitmap= may come in either order. Register runs after whichever line completes the
  // pair and then clears both, so each further pair inside the block registers another control.
  void ControlLine(std::string_view line) {
    std::string_view v;
    if (Prefix(line, "name=", v)) {
      controlName = std::string(v.substr(0, 15));
    } else if (Prefix(line, "bitmap=", v)) {
      bitmapName = std::string(v.substr(0, 23));
    } else if (line.starts_with("<parts>")) {
      level = Level::Parts;
      parts.fill(Part{});
      highestPart = -1;
    } else if (line.starts_with("<state>")) {
      level = Level::State;
      state = State{};
      grid.clear();
      gridWidth = gridRows = 0;
    } else if (line.starts_with("</control>")) {
      level = Level::Gui;
    }
    if (!controlName.empty() && !bitmapName.empty()) Register();
  }

  // Reuses a bitmap entry with the same directory and file name (the last match wins), or appends
  // one while the table has room. With the bitmap table full, the control keeps bitmap -1 and
  // Render later fails for it. With the control table full, control becomes -1 and the parts and
  // states that follow are dropped.
  void Register() {
    control = -1;
    if (d.m_controlCount < kMaxControls) {
      int bitmap = -1;
      for (int i = 0; i < d.m_bitmapCount; ++i)
        if (NameOf(d.m_bitmaps[i].directory) == directory &&
            NameOf(d.m_bitmaps[i].fileName) == bitmapName)
          bitmap = i;
      if (bitmap < 0 && d.m_bitmapCount < kMaxBitmaps) {
        bitmap = d.m_bitmapCount++;
        SetName(d.m_bitmaps[bitmap].directory, directory);
        SetName(d.m_bitmaps[bitmap].fileName, bitmapName);
        d.m_bitmaps[bitmap].flag = flag;
      }
      control = d.m_controlCount++;
      Control & c = d.m_controls[control];
      c = Control{};
      SetName(c.name, controlName);
      c.fileId = fileId;
      c.bitmap = bitmap;
      // Points at the end of the part table until EndParts sets the real range.
      c.firstPart = d.m_partCount;
    }
    controlName.clear();
    bitmapName.clear();
  }

  // Expects "[index...,a,b,c,d[,flags]". The index comes from the text after '[' and must lie in
  // 0..kPartSlots-1, and fewer than five comma fields drops the line. A repeated index overwrites
  // the earlier slot.
  void PartLine(std::string_view v) {
    if (!v.starts_with("[")) return;
    int const index = core::ParseDecimal(v.substr(1));
    if (index < 0 || index >= kPartSlots) return;
    auto const fields = core::SplitFields(v, ',');
    if (fields.size() < 5) return;
    auto number = [&](std::size_t i) {
      // Clamping to 0..1023 keeps each value within the 10 bits it is packed into.
      return static_cast<std::uint32_t>(std::clamp(core::ParseDecimal(core::TrimLine(fields[i])), 0, 1023));
    };
    std::string_view flags = fields.size() > 5 ? fields[5] : std::string_view{};
    flags = flags.substr(0, flags.find('\t'));
    // The flag tests are substring searches applied in this order, so "n" clears both stretch bits
    // wherever it appears, e.g. "sx n" gives no stretch. "t" adds repeat on both axes as well as
    // fill.
    std::uint32_t w1 = number(4) | kStoredBits;
    auto has = [&](std::string_view s) { return flags.find(s) != std::string_view::npos; };
    if (has("sx")) w1 |= kStretchX;
    if (has("sy")) w1 |= kStretchY;
    if (has("n")) w1 &= ~(kStretchX | kStretchY);
    if (has("rw")) w1 |= kRepeatX;
    if (has("rh")) w1 |= kRepeatY;
    if (has("e")) w1 |= kEmpty;
    if (has("t")) w1 |= kFill | kRepeatX | kRepeatY;
    // The first word packs fields 1, 2 and 3 at bit offsets 0, 10 and 20. Field 4 sits in the low
    // bits of the second word, beside the flag bits.
    parts[index] = Part{number(1) | number(2) << 10 | number(3) << 20, w1};
    highestPart = std::max(highestPart, index);
  }

  // Copies slots 0..highestPart contiguously, so unset slots below the highest index are stored as
  // default parts. A second <parts> block for the same control replaces its range.
  void EndParts() {
    level = Level::Control;
    int const count = highestPart + 1;
    // Uses >=, so the block is dropped when it would fill the part table exactly.
    if (control < 0 || d.m_partCount + count >= kMaxParts) return;
    Control & c = d.m_controls[control];
    c.firstPart = d.m_partCount;
    c.partCount = count;
    for (int i = 0; i < count; ++i) d.m_parts[d.m_partCount++] = parts[i];
  }

  // Colours are parsed as hex. Anchors are cast to 16 bits and gaps to 8 bits, so larger values
  // wrap.
  void StateLine(std::string_view line) {
    std::string_view v;
    if (Prefix(line, "name=", v)) {
      SetName(state.name, FoldedName(v));
    } else if (Prefix(line, "colr=", v)) {
      state.colr = core::ParseHex(v);
    } else if (Prefix(line, "col1=", v)) {
      state.col1 = core::ParseHex(v);
    } else if (Prefix(line, "col2=", v)) {
      state.col2 = core::ParseHex(v);
    } else if (Prefix(line, "col3=", v)) {
      state.col3 = core::ParseHex(v);
    } else if (Prefix(line, "ancx=", v)) {
      state.anchorX = static_cast<std::int16_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "ancy=", v)) {
      state.anchorY = static_cast<std::int16_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "gapl=", v)) {
      state.gapLeft = static_cast<std::uint8_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "gapr=", v)) {
      state.gapRight = static_cast<std::uint8_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "gapt=", v)) {
      state.gapTop = static_cast<std::uint8_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "gapb=", v)) {
      state.gapBottom = static_cast<std::uint8_t>(core::ParseDecimal(v));
    } else if (Prefix(line, "line=", v)) {
      // Each line= adds one grid row. Negative entries are skipped and values above 255 are
      // capped, e.g. "0, 1, -1, 2" appends 0, 1, 2 and counts 3. Only the first row sets
      // gridWidth.
      int count = 0;
      for (auto field : core::SplitFields(v, ',')) {
        int const index = core::ParseDecimal(core::TrimLine(field));
        if (core::TrimLine(field).starts_with("-") || index < 0) continue;
        grid.push_back(static_cast<std::uint8_t>(std::min(index, 255)));
        ++count;
      }
      if (gridRows == 0) gridWidth = count;  // rows of other lengths are stored as read
      ++gridRows;
    } else if (line.starts_with("</state>")) {
      EndState();
    }
  }

  // The state is dropped when no control is current, the state table is full, or its grid would
  // overflow the pool. The level still returns to Control.
  void EndState() {
    level = Level::Control;
    if (control < 0 || d.m_stateCount >= kMaxStates) return;
    if (d.m_gridUsed + static_cast<int>(grid.size()) > kGridPoolBytes) return;
    State s = state;
    // Width and height are capped at 15. The grid is still stored whole, and GridCell reads it as
    // rows of the capped width.
    s.gridWidth = static_cast<std::uint8_t>(std::min(gridWidth, 15));
    s.gridHeight = static_cast<std::uint8_t>(std::min(gridRows, 15));
    s.gridOffset = static_cast<std::uint16_t>(d.m_gridUsed);
    std::copy(grid.begin(), grid.end(), d.m_gridPool.begin() + d.m_gridUsed);
    d.m_gridUsed += static_cast<int>(grid.size());
    Control & c = d.m_controls[control];
    // States are appended only for the current control, so firstState and stateCount span a
    // contiguous run of m_states.
    if (c.stateCount == 0) c.firstState = d.m_stateCount;
    d.m_states[d.m_stateCount++] = s;
    ++c.stateCount;
  }

  void GroupLine(std::string_view line) {
    std::string_view v;
    if (Prefix(line, "name=", v)) {
      SetName(group.name, v.substr(0, 15));
    } else if (Prefix(line, "ctrl=", v)) {
      SetName(group.control, v.substr(0, 15));
    } else if (Prefix(line, "div=", v)) {
      // A zero divisor becomes 2. Likewise, int=0 below becomes 100.
      divisor = core::ParseDecimal(v);
      if (divisor == 0) divisor = 2;
    } else if (Prefix(line, "int=", v)) {
      percentOverride = core::ParseDecimal(v);
      if (percentOverride == 0) percentOverride = 100;
    } else if (Prefix(line, "item=", v)) {
      ItemLine(v);
    } else if (line.starts_with("</group>")) {
      level = Level::Gui;
      if (d.m_groupCount < kMaxGroups) {
        // itemCount is the number of items added since <group>, kept to 13 bits. With the group
        // table full, the group is dropped but its items stay in the item table.
        group.itemCount = (d.m_itemCount - group.firstItem) & 0x1FFF;
        d.m_groups[d.m_groupCount++] = group;
      }
    }
  }

  // Fields are name, x, y, scale and percent. x and y are divided by the current divisor using
  // integer division.
  void ItemLine(std::string_view v) {
    if (d.m_itemCount >= kMaxItems) return;
    auto const fields = core::SplitFields(v, ',');
    if (fields.size() < 5) return;
    Item item;
    SetName(item.name, core::TrimLine(fields[0]).substr(0, 15));
    item.x = static_cast<std::int16_t>(core::ParseDecimal(core::TrimLine(fields[1])) / divisor);
    item.y = static_cast<std::int16_t>(core::ParseDecimal(core::TrimLine(fields[2])) / divisor);
    double scale = 0;
    std::string const scaleText(core::TrimLine(fields[3]));
    scale = std::strtod(scaleText.c_str(), nullptr);
    // Scale is stored as a multiple of 1/1024, so "0.5" gives 512. A zero, negative or unparsable
    // scale yields 0 and is then stored as 1024.
    long const scaled = static_cast<long>(std::clamp(scale * 1024.0, 0.0, 65535.0));
    item.scale = static_cast<std::uint16_t>(scaled == 0 ? 1024 : scaled);
    int percent = percentOverride >= 0 ? percentOverride : core::ParseDecimal(core::TrimLine(fields[4]));
    // A percent (from int= or the item's field) outside 1..100, including an int=150 override,
    // becomes 100.
    if (percent < 1 || percent > 100) percent = 100;
    item.percent = static_cast<std::uint16_t>(percent);
    d.m_items[d.m_itemCount++] = item;
  }
};

CControlDraw::CControlDraw() = default;
CControlDraw::~CControlDraw() = default;

// Returns true without reading when the file is already loaded. The check looks only at controls'
// fileId, so a file that registered no controls is parsed again on every call.
bool CControlDraw::LoadSkinFile(std::string_view path, int flag) {
  std::string normalized(path);
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  std::uint32_t const id = core::Crc32Mpeg2(normalized);
  for (int i = 0; i < m_controlCount; ++i)
    if (m_controls[i].fileId == id) return true;
  core::FileLib reader("skin");
  if (reader.Open(normalized) < 0) return false;
  std::int64_t const size = reader.Size();
  // Files larger than 1 MiB, and short reads, fail without parsing anything.
  if (size < 0 || size > (1 << 20)) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (reader.Read(text.data(), text.size()) != text.size()) return false;
  return LoadSkinText(normalized, text, flag);
}

bool CControlDraw::LoadSkinText(std::string_view path, std::string_view text, int flag) {
  std::string normalized(path);
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  std::uint32_t const id = core::Crc32Mpeg2(normalized);
  for (int i = 0; i < m_controlCount; ++i)
    if (m_controls[i].fileId == id) return true;
  // The directory keeps its trailing '/'. With no '/' in the path, rfind gives npos, npos + 1
  // wraps to 0, and the directory is empty.
  Parser parser(*this, id, normalized.substr(0, normalized.rfind('/') + 1), flag);
  while (!text.empty()) {
    std::size_t const end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Anything after "//" on a line is dropped before trimming. Parsing never fails, so this
    // returns true once the text is consumed.
    line = line.substr(0, line.find("//"));
    line = core::TrimLine(line);
    if (line.empty() || line.front() == ';') continue;
    parser.Line(line);
  }
  return true;
}

// Compares against the first 15 characters, matching the truncation in ControlLine. The first
// control of a name wins.
int CControlDraw::FindControl(std::string_view name) const {
  for (int i = 0; i < m_controlCount; ++i)
    if (NameOf(m_controls[i].name) == name.substr(0, 15)) return i;
  return -1;
}

// Searches only this control's run of states and returns an index into the whole state table, or
// -1.
int CControlDraw::FindState(int control, std::string_view name) const {
  if (control < 0 || control >= m_controlCount) return -1;
  Control const & c = m_controls[control];
  std::string const folded = FoldedName(name);
  for (int i = 0; i < c.stateCount; ++i)
    if (NameOf(m_states[c.firstState + i].name) == folded) return c.firstState + i;
  return -1;
}

// Returns the cell's part index relative to the control's first part, or -1 when the state, cell
// or pool position is out of range.
int CControlDraw::GridCell(int state, int column, int row) const {
  if (state < 0 || state >= m_stateCount) return -1;
  State const & s = m_states[state];
  if (column < 0 || row < 0 || column >= s.gridWidth || row >= s.gridHeight) return -1;
  int const at = s.gridOffset + row * s.gridWidth + column;
  return at < m_gridUsed ? m_gridPool[at] : -1;
}

namespace {
// The part of a control a grid cell names; null when the index is outside its parts.
CControlDraw::Part const * CellPart(CControlDraw const & d, CControlDraw::Control const & c,
                                    int state, int column, int row) {
  int const index = d.GridCell(state, column, row);
  if (index < 0 || index >= c.partCount) return nullptr;
  return &d.PartAt(c.firstPart + index);
}
}  // namespace

// Width sums the parts of the first grid row and height those of the first column. Cells without a
// part add nothing, and an unknown control or state gives a default Size.
CControlDraw::Size CControlDraw::NaturalSize(std::string_view control, std::string_view state) const {
  int const ci = FindControl(control);
  int const si = FindState(ci, state);
  if (si < 0) return {};
  Control const & c = m_controls[ci];
  State const & s = m_states[si];
  Size size;
  for (int col = 0; col < s.gridWidth; ++col)
    if (auto const * p = CellPart(*this, c, si, col, 0)) size.width += p->W();
  for (int row = 0; row < s.gridHeight; ++row)
    if (auto const * p = CellPart(*this, c, si, 0, row)) size.height += p->H();
  return size;
}

// s must be an element of m_states, since its index is recovered by pointer arithmetic.
// Stretchable parts count at half size: columns 8 fixed, 20 stretch and 8 fixed give 8 + 10 + 8 =
// 26.
CControlDraw::Size CControlDraw::MinimumSize(Control const & c, State const & s) const {
  int const si = static_cast<int>(&s - m_states.data());
  Size size;
  for (int col = 0; col < s.gridWidth; ++col)
    if (auto const * p = CellPart(*this, c, si, col, 0))
      size.width += p->Has(kStretchX) ? p->W() / 2 : p->W();
  for (int row = 0; row < s.gridHeight; ++row)
    if (auto const * p = CellPart(*this, c, si, 0, row))
      size.height += p->Has(kStretchY) ? p->H() / 2 : p->H();
  return size;
}

// Modes 1 to 3 force a scale. Otherwise, with a minimum width of 26, a width of 20 gives 11 and a
// width of 12 gives 6 because 2 × 12 < 26. Shares applies the scale as size × scale / 16, so 16
// keeps fixed parts at full size.
int CControlDraw::ChooseScale(std::string_view control, std::string_view state, int width,
                              int height) const {
  if (m_sizeMode == 1) return 16;
  if (m_sizeMode == 2) return 11;
  if (m_sizeMode == 3) return 6;
  int const ci = FindControl(control);
  int const si = FindState(ci, state);
  if (si < 0) return 16;
  Size const min = MinimumSize(m_controls[ci], m_states[si]);
  if (2 * width < min.width || 2 * height < min.height) return 6;
  if (width < min.width || height < min.height) return 11;
  return 16;
}

CBitmapDraw * CControlDraw::Image(Control const & c) {
  if (c.bitmap < 0 || c.bitmap >= m_bitmapCount) return nullptr;
  Bitmap & b = m_bitmaps[c.bitmap];
  // Loading is tried once. A failure is remembered through loadTried, so later calls return null
  // without reading the file again.
  if (!b.loadTried) {
    b.loadTried = true;
    auto image = std::make_unique<CBitmapDraw>();
    std::string const path = std::string(NameOf(b.directory)) + std::string(NameOf(b.fileName));
    if (image->LoadImage(path, 32)) b.image = std::move(image);
  }
  return b.image.get();
}

namespace {
// 32-bit pixels are taken as ARGB as they stand. 16-bit ones are read as RGB565 and made opaque.
// Any other depth is ORed with opaque alpha.
std::uint32_t SourcePixel(CBitmapDraw const & image, int x, int y) {
  std::uint32_t const p = image.PixelAt(x, y);
  if (image.BitsPerPixel() == 32) return p;
  if (image.BitsPerPixel() == 16) {  // no alpha: opaque
    auto const q = static_cast<std::uint16_t>(p);
    // Each channel is widened to 8 bits, e.g. green 32 becomes 32 × 255 / 63 = 129 and red 31
    // becomes 255.
    return 0xFF000000u | (Red5(q) * 255 / 31) << 16 | (Green6(q) * 255 / 63) << 8 | Blue5(q) * 255 / 31;
  }
  return 0xFF000000u | p;
}

// Sizes of the cells along one axis: fixed parts take size x scale / 16 as a 16.16 fraction of
// the target, the rest is shared equally by the stretched ones.
std::vector<int> Shares(std::vector<std::pair<int, bool>> const & parts, int target, int scale) {
  std::vector<std::int64_t> fractions(parts.size(), 0);
  std::int64_t used = 0;
  int stretched = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].second) {
      ++stretched;
      continue;
    }
    // Example with target 100, scale 16 and columns 8 fixed, 20 stretch, 8 fixed: each fixed part
    // gives (8 << 16) / 100 = 5242, the stretched part gets 65536 − 10484 = 55052, and the sizes
    // round to 8, 84 and 8.
    fractions[i] = target <= 0 ? 0 : (static_cast<std::int64_t>(parts[i].first) * scale / 16 << 16) / target;
    used += fractions[i];
  }
  // When fixed parts exceed the target, the rest clamps to 0 and stretched parts get no space.
  // With no stretched parts, the rest is unused and the cells may not fill the target.
  std::int64_t const rest = std::max<std::int64_t>(0, 65536 - used);
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].second) fractions[i] = rest / stretched;
  std::vector<int> sizes(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    sizes[i] = static_cast<int>((fractions[i] * target + 32768) >> 16);
  return sizes;
}

// Ceiling of cell over part, reduced to 19/32 of that (at least 1) unless fill is set. A cell of
// 100 and a part of 16 give 7, then 4 tiles.
int TileCount(int cell, int part, bool fill) {
  if (part <= 0 || cell <= 0) return 1;
  int tiles = (cell + part - 1) / part;
  if (!fill) tiles = std::max(1, tiles * 19 / 32);
  return tiles;
}
}  // namespace

// Scales the part onto the dw × dh rectangle at (dx, dy) by nearest sampling, clipped to the width
// × height ARGB buffer.
void CControlDraw::BlitPart(CBitmapDraw const & image, Part const & p, int dx, int dy, int dw, int dh,
                            int width, int height, std::uint32_t * out) const {
  if (dw <= 0 || dh <= 0 || p.W() == 0 || p.H() == 0) return;
  int const x0 = std::max(dx, 0), x1 = std::min(dx + dw, width);
  int const y0 = std::max(dy, 0), y1 = std::min(dy + dh, height);
  for (int y = y0; y < y1; ++y) {
    // Integer division maps each destination row back into the part, so a tile larger than the
    // part repeats source rows.
    int const sy = p.Y() + static_cast<int>(static_cast<std::int64_t>(y - dy) * p.H() / dh);
    std::uint32_t * row = out + static_cast<std::size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
      int const sx = p.X() + static_cast<int>(static_cast<std::int64_t>(x - dx) * p.W() / dw);
      std::uint32_t const s = SourcePixel(image, sx, sy);
      unsigned const a = s >> 24;
      if (a == 0) continue;
      // Transparent source pixels leave the buffer alone. Opaque ones, or any pixel landing on a
      // still-transparent spot, are copied with their own alpha.
      if (a == 255 || (row[x] >> 24) == 0) {
        row[x] = s;
        continue;
      }
      std::uint32_t const d = row[x];
      auto mix = [&](int shift) {
        return (((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a)) / 255 << shift;
      };
      // Blends with weight a/255 and makes the result opaque, e.g. a = 128 mixes red 255 over 0
      // into 128.
      row[x] = 0xFF000000u | mix(16) | mix(8) | mix(0);
    }
  }
}

// Clears the buffer to transparent first, so a missing image returns false with an empty buffer.
bool CControlDraw::Render(Control const & c, State const & s, int width, int height,
                          std::uint32_t * out) {
  std::fill(out, out + static_cast<std::size_t>(width) * height, 0u);
  CBitmapDraw * image = Image(c);
  if (image == nullptr) return false;
  int const si = static_cast<int>(&s - m_states.data());
  Size const natural = NaturalSize(NameOf(c.name), NameOf(s.name));
  // A one-cell state drawn at its natural size skips the layout and copies its part 1:1.
  if (s.gridWidth == 1 && s.gridHeight == 1 && natural.width == width && natural.height == height) {
    if (auto const * p = CellPart(*this, c, si, 0, 0)) BlitPart(*image, *p, 0, 0, width, height, width, height, out);
    return true;
  }
  int const scale = ChooseScale(NameOf(c.name), NameOf(s.name), width, height);
  std::vector<std::pair<int, bool>> columns, rows;
  for (int col = 0; col < s.gridWidth; ++col) {
    auto const * p = CellPart(*this, c, si, col, 0);
    // Column widths come from the first grid row and row heights from the first column. A cell
    // without a part counts as zero-sized and not stretched.
    columns.emplace_back(p ? p->W() : 0, p && p->Has(kStretchX));
  }
  for (int row = 0; row < s.gridHeight; ++row) {
    auto const * p = CellPart(*this, c, si, 0, row);
    rows.emplace_back(p ? p->H() : 0, p && p->Has(kStretchY));
  }
  std::vector<int> const cw = Shares(columns, width, scale);
  std::vector<int> const ch = Shares(rows, height, scale);
  int y = 0;
  for (int row = 0; row < s.gridHeight; ++row) {
    int x = 0;
    for (int col = 0; col < s.gridWidth; ++col) {
      Part const * p = CellPart(*this, c, si, col, row);
      if (p != nullptr && !p->Has(kEmpty)) {
        // A fill part is stretched over the whole buffer, not just its cell, so it also covers
        // cells already drawn.
        if (p->Has(kFill)) {
          BlitPart(*image, *p, 0, 0, width, height, width, height, out);
        } else {
          // Repeated parts are scaled to RoundDiv(cell, tiles) per tile: a 100-pixel cell with a
          // 16-pixel part draws 4 tiles of 25.
          int const tx = p->Has(kRepeatX) ? TileCount(cw[col], p->W(), false) : 1;
          int const ty = p->Has(kRepeatY) ? TileCount(ch[row], p->H(), false) : 1;
          int const tw = RoundDiv(cw[col], tx), th = RoundDiv(ch[row], ty);
          for (int j = 0; j < ty; ++j)
            for (int i = 0; i < tx; ++i)
              BlitPart(*image, *p, x + i * tw, y + j * th, tw, th, width, height, out);
        }
      }
      x += cw[col];
    }
    y += ch[row];
  }
  return true;
}

// alpha is a percentage clamped to 0..100 that scales each source pixel's alpha. Pixels outside
// the target are skipped.
void CControlDraw::Compose(std::uint32_t const * pixels, int width, int height, int x, int y,
                           int alpha, DrawSurface & target) {
  unsigned const opacity = static_cast<unsigned>(std::clamp(alpha, 0, 100));
  for (int row = 0; row < height; ++row) {
    int const ty = y + row;
    if (ty < 0 || ty >= target.Height()) continue;
    std::uint16_t * out = target.Row16(ty);
    for (int col = 0; col < width; ++col) {
      int const tx = x + col;
      if (tx < 0 || tx >= target.Width()) continue;
      std::uint32_t const s = pixels[static_cast<std::size_t>(row) * width + col];
      // With source alpha 255 and alpha 50, a = 127 and Mix565 weights the source 127/255. Only a
      // = 255 overwrites.
      unsigned const a = (s >> 24) * opacity / 100;
      if (a == 0) continue;
      std::uint16_t const src = Rgb565(s);
      out[tx] = a >= 255 ? src : Mix565(src, out[tx], a, 255);
    }
  }
}

// An exact match on state, width and height is a hit. Otherwise the victim is the first empty
// slot, or failing that the least recently used one, with ties going to the slot with fewer uses.
// The victim is reset before being returned.
CControlDraw::CacheSlot & CControlDraw::CacheFor(int state, int width, int height, bool & hit) {
  CacheSlot * victim = nullptr;
  for (CacheSlot & slot : m_cache) {
    if (slot.state == state && slot.width == width && slot.height == height) {
      hit = true;
      return slot;
    }
    // Once an empty slot is the victim, the condition below keeps it, since occupied slots replace
    // only an occupied victim.
    if (slot.state < 0) {
      if (victim == nullptr || victim->state >= 0) victim = &slot;
      continue;
    }
    if (victim == nullptr ||
        (victim->state >= 0 && (slot.lastUse < victim->lastUse ||
                                (slot.lastUse == victim->lastUse && slot.uses < victim->uses))))
      victim = &slot;
  }
  hit = false;
  *victim = CacheSlot{};
  return *victim;
}

bool CControlDraw::Draw(int x, int y, int width, int height, std::string_view control,
                        std::string_view state, int alpha, DrawSurface * target, bool useCache) {
  // A null target reuses the last target given.
  if (target != nullptr) m_lastTarget = target;
  target = m_lastTarget;
  int const ci = FindControl(control);
  int const si = FindState(ci, state);
  if (si < 0 || target == nullptr || !target->HasPixels() || target->BitsPerPixel() != 16 ||
      target->Width() <= 0 || target->Height() <= 0)
    return false;
  // If either dimension is zero, both are replaced by the natural size.
  if (width == 0 || height == 0) {
    Size const natural = NaturalSize(control, state);
    width = natural.width;
    height = natural.height;
  }
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  Control const & c = m_controls[ci];
  State const & s = m_states[si];
  std::size_t const pixels = static_cast<std::size_t>(width) * height;
  // Without the cache, every call renders again into the shared scratch buffer.
  if (!useCache) {
    m_scratch.resize(pixels);
    if (!Render(c, s, width, height, m_scratch.data())) return false;
    Compose(m_scratch.data(), width, height, x, y, alpha, *target);
    return true;
  }
  bool hit = false;
  CacheSlot & slot = CacheFor(si, width, height, hit);
  if (!hit) {
    ++m_cacheMisses;
    slot.state = si;
    slot.width = width;
    slot.height = height;
    slot.pixels.resize(pixels);
    if (!Render(c, s, width, height, slot.pixels.data())) {
      // A failed render clears the slot so it is not later served as a hit.
      slot = CacheSlot{};
      return false;
    }
  } else {
    ++m_cacheHits;
  }
  // The state index is global across controls, so it keys the cache without the control. Position
  // and alpha only affect Compose, so one cached render serves them all.
  slot.lastUse = ++m_useClock;
  ++slot.uses;
  Compose(slot.pixels.data(), width, height, x, y, alpha, *target);
  return true;
}

}  // namespace draw
