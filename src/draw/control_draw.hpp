#pragma once
// CControlDraw: skin controls. Plain-text skin files define controls made of parts cut from a
// bitmap and laid out on a grid, so one definition draws at any size. Tables are fixed and
// filled in file order; a full table drops what does not fit.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/draw_surface.hpp"

namespace draw {

// Path of a screen's skin file: "%sskin/default/%s_%s.txt" with backslashes turned into "/".
std::string SkinFilePath(std::string_view home, std::string_view screen, bool highResolution);

class CControlDraw {
 public:
  static constexpr int kMaxControls = 64;
  static constexpr int kMaxBitmaps = 32;
  static constexpr int kMaxParts = 512;
  static constexpr int kMaxStates = 256;
  static constexpr int kGridPoolBytes = 5120;
  static constexpr int kMaxGroups = 64;
  static constexpr int kMaxItems = 192;
  static constexpr int kPartSlots = 32;
  static constexpr int kCacheSlots = 12;

  // Part flags in word 1.
  static constexpr std::uint32_t kStoredBits = 0xFFu << 10;
  static constexpr std::uint32_t kStretchX = 1u << 18;
  static constexpr std::uint32_t kStretchY = 1u << 19;
  static constexpr std::uint32_t kRepeatX = 1u << 20;
  static constexpr std::uint32_t kRepeatY = 1u << 21;
  static constexpr std::uint32_t kEmpty = 1u << 22;
  static constexpr std::uint32_t kFill = 1u << 23;

  struct Control {
    std::array<char, 16> name{};
    std::uint32_t fileId = 0;
    int bitmap = -1;
    int firstPart = 0;
    int partCount = 0;
    int firstState = -1;
    int stateCount = 0;
  };
  struct Bitmap {
    std::array<char, 64> directory{};
    std::array<char, 24> fileName{};
    std::unique_ptr<CBitmapDraw> image;
    bool loadTried = false;
    int flag = 0;
  };
  struct Part {
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    int X() const { return word0 & 0x3FF; }
    int Y() const { return (word0 >> 10) & 0x3FF; }
    int W() const { return (word0 >> 20) & 0x3FF; }
    int H() const { return word1 & 0x3FF; }
    bool Has(std::uint32_t flag) const { return (word1 & flag) != 0; }
  };
  struct State {
    std::array<char, 16> name{};  // case-folded
    std::uint8_t gridWidth = 0;
    std::uint8_t gridHeight = 0;
    std::uint16_t gridOffset = 0;
    std::uint32_t colr = 0, col1 = 0, col2 = 0, col3 = 0;
    std::int16_t anchorX = 0, anchorY = 0;
    std::uint8_t gapLeft = 0, gapRight = 0, gapTop = 0, gapBottom = 0;
  };
  struct Group {
    std::array<char, 16> name{};
    std::array<char, 16> control{};
    int firstItem = 0;
    int itemCount = 0;  // 13 bits
  };
  struct Item {
    std::array<char, 16> name{};
    std::int16_t x = 0, y = 0;
    std::uint16_t scale = 1024;  // x 1024
    std::uint16_t percent = 100;
  };
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(Size const &) const = default;
  };

  CControlDraw();
  ~CControlDraw();
  CControlDraw(CControlDraw const &) = delete;
  CControlDraw & operator=(CControlDraw const &) = delete;

  // Reads a skin file through the file library; a file already loaded is skipped (success).
  bool LoadSkinFile(std::string_view path, int flag = 0);
  // Parses skin text as if read from `path` (the directory of `path` holds the bitmaps).
  bool LoadSkinText(std::string_view path, std::string_view text, int flag = 0);

  Size NaturalSize(std::string_view control, std::string_view state) const;
  bool Draw(int x, int y, int width, int height, std::string_view control, std::string_view state,
            int alpha, DrawSurface * target, bool useCache);

  // 0 chooses from the target size; 1, 2, 3 force 16, 11 and 6 sixteenths.
  void SetSizeMode(int mode) { m_sizeMode = mode; }
  // The scale in sixteenths that a state would be drawn with at width x height.
  int ChooseScale(std::string_view control, std::string_view state, int width, int height) const;

  int ControlCount() const { return m_controlCount; }
  int BitmapCount() const { return m_bitmapCount; }
  int PartCount() const { return m_partCount; }
  int StateCount() const { return m_stateCount; }
  int GridPoolUsed() const { return m_gridUsed; }
  int GroupCount() const { return m_groupCount; }
  int ItemCount() const { return m_itemCount; }
  Control const & ControlAt(int i) const { return m_controls[i]; }
  Part const & PartAt(int i) const { return m_parts[i]; }
  State const & StateAt(int i) const { return m_states[i]; }
  Group const & GroupAt(int i) const { return m_groups[i]; }
  Item const & ItemAt(int i) const { return m_items[i]; }
  // Grid cell (column, row) of a state as an index into its control's parts; -1 outside.
  int GridCell(int state, int column, int row) const;
  int FindControl(std::string_view name) const;
  int FindState(int control, std::string_view name) const;
  int CacheHits() const { return m_cacheHits; }
  int CacheMisses() const { return m_cacheMisses; }

 private:
  struct Parser;
  struct CacheSlot {
    int state = -1;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint64_t lastUse = 0;
    std::uint32_t uses = 0;
  };
  Size MinimumSize(Control const & c, State const & s) const;
  CBitmapDraw * Image(Control const & c);
  bool Render(Control const & c, State const & s, int width, int height, std::uint32_t * out);
  void BlitPart(CBitmapDraw const & image, Part const & p, int dx, int dy, int dw, int dh, int width,
                int height, std::uint32_t * out) const;
  static void Compose(std::uint32_t const * pixels, int width, int height, int x, int y,
                      int alpha, DrawSurface & target);
  CacheSlot & CacheFor(int state, int width, int height, bool & hit);

  std::array<Control, kMaxControls> m_controls;
  std::array<Bitmap, kMaxBitmaps> m_bitmaps;
  std::array<Part, kMaxParts> m_parts;
  std::array<State, kMaxStates> m_states;
  std::array<std::uint8_t, kGridPoolBytes> m_gridPool{};
  std::array<Group, kMaxGroups> m_groups;
  std::array<Item, kMaxItems> m_items;
  int m_controlCount = 0, m_bitmapCount = 0, m_partCount = 0, m_stateCount = 0, m_gridUsed = 0;
  int m_groupCount = 0, m_itemCount = 0;
  int m_sizeMode = 0;
  DrawSurface * m_lastTarget = nullptr;
  std::array<CacheSlot, kCacheSlots> m_cache;
  std::uint64_t m_useClock = 0;
  int m_cacheHits = 0, m_cacheMisses = 0;
  std::vector<std::uint32_t> m_scratch;  // uncached renders
};

}  // namespace draw
